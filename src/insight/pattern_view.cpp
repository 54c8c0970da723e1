#include "insight/pattern_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "analysis/vector_calc.h"
#include "console/keys.h"
#include "console/prompt.h"
#include "insight/pattern.h"
#include "model/app.h"
#include "pattern/licensed.h"

namespace darock {

namespace {

constexpr double kPi = std::numbers::pi;

// Which pattern lit a dot, in the order they are drawn: a later one covers an earlier one
// where both pass through the same dot. The augmented pattern is the standard one outside
// its spans, so it is drawn first and shows where it rises above it.
enum Dot : uint8_t { kNone = 0, kAug = 1, kStd = 2, kRef = 3, kAdj = 4 };

struct Canvas {
    Dot dots[kPlotDotsY][kPlotDotsX] = {};

    void set(double px, double py, Dot d) {
        // Tested before the cast: a coordinate far off (or NaN) has no int.
        if (!(px >= 0.0 && px < kPlotDotsX && py >= 0.0 && py < kPlotDotsY)) return;
        int x = static_cast<int>(std::floor(px)), y = static_cast<int>(std::floor(py));
        if (x < 0 || x >= kPlotDotsX || y < 0 || y >= kPlotDotsY) return;
        if (dots[y][x] < d) dots[y][x] = d;
    }
    // A straight run of dots, so that the curve has no gaps where it is steep.
    void line(double x0, double y0, double x1, double y1, Dot d) {
        // A run far longer than the plot (or NaN) is no curve that could be drawn, and its
        // dot count would not fit an int.
        double extent = std::max(std::fabs(x1 - x0), std::fabs(y1 - y0));
        if (!(extent < 4.0 * (kPlotDotsX + kPlotDotsY))) return;
        int n = static_cast<int>(std::ceil(2.0 * std::max(std::fabs(x1 - x0), std::fabs(y1 - y0))));
        for (int i = 0; i <= n; ++i) {
            double f = n ? static_cast<double>(i) / n : 0.0;
            set(x0 + f * (x1 - x0), y0 + f * (y1 - y0), d);
        }
    }
};

double dot_x(double az, double r) {
    return kPlotCx + r * std::sin(az * kPi / 180.0);
}
double dot_y(double az, double r) {
    return kPlotCy - r * std::cos(az * kPi / 180.0);
}

// The plot radius of a field: linear from the centre, or on the decibel scale with the
// largest field at the plot radius and kDbRange below it at the centre.
struct Scale {
    double top = 1.0;
    bool db = false;
    double radius(double v) const { return kPlotRadius * (db ? db_fraction(v, top) : v / top); }
};

void plot_curve(Canvas& cv, const std::function<double(double)>& at, const Scale& sc, Dot d) {
    const int n = kPatternSamples;
    double px = 0, py = 0;
    for (int i = 0; i <= n; ++i) {
        double az = i * 360.0 / n;
        double r = sc.radius(at(az));
        double x = dot_x(az, r), y = dot_y(az, r);
        if (i) cv.line(px, py, x, y, d);
        px = x;
        py = y;
    }
}

uint8_t colour_of(Dot d) {
    switch (d) {
        case kAdj:
            return kAdjDotAttr;
        case kRef:
            return kRefDotAttr;
        case kAug:
            return kAugDotAttr;
        default:
            return kStdDotAttr;
    }
}

// One cell from its two dots. Two different patterns in one cell: the half block shows
// the later-drawn dot in the foreground and the other as the background, which is always
// one of the dim colours since only the adjusted pattern's is bright and it is drawn last.
Cell cell_of(Dot upper, Dot lower) {
    if (upper == kNone && lower == kNone) return {' ', kNormal};
    if (lower == kNone) return {kUpperHalf, colour_of(upper)};
    if (upper == kNone) return {kLowerHalf, colour_of(lower)};
    if (upper == lower) return {kFullBlock, colour_of(upper)};
    Dot fg = std::max(upper, lower), bg = std::min(upper, lower);
    uint8_t mixed = static_cast<uint8_t>((colour_of(bg) << 4) | colour_of(fg));
    return {upper == fg ? kUpperHalf : kLowerHalf, mixed};
}

// Stores a text into cells from (x, y) with attribute a, never past column 80.
void put_text(Screen& s, int x, int y, const std::string& text, uint8_t a = kNormal) {
    for (size_t i = 0; i < text.size() && x + static_cast<int>(i) <= kCols; ++i)
        s.at(x + static_cast<int>(i), y) = {static_cast<uint8_t>(text[i]), a};
}

// A figure that is not finite, or too long for the buffer, shows as "*over*".
std::string f(const char* format, double v) {
    if (!std::isfinite(v)) return "*over*";
    return strprintf(format, v);
}

// An RMS to 4 significant figures, as licences state it.
std::string sig4(double v) {
    if (!std::isfinite(v)) return "";
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.*f", sig4_decimals(v), v);
    return buf;
}

struct ViewState {
    bool db = false;
    double el = 0.0;  // degrees; above 0 only with every tower's height
};

void cell_at(double az, double r, int& col, int& row) {
    col = static_cast<int>(std::floor(dot_x(az, r))) + 1;
    row = 2 + static_cast<int>(std::floor(dot_y(az, r))) / 2;
}

void draw_frame(Screen& s, const ArrayState& st, const std::string& heading) {
    int col, row;
    cell_at(0, 0, col, row);
    s.at(col, row) = {'+', kNormal};
    const char* cardinal = "NESW";
    for (int k = 0; k < 4; ++k) {
        cell_at(90.0 * k, kCompassRadius, col, row);
        s.at(col, row) = {static_cast<uint8_t>(cardinal[k]), kBright};
    }
    // The monitoring points by number at their bearings, just outside the largest lobe.
    for (int m = 1; m <= st.mps; ++m) {
        if (st.mp_dat[m] & kMissMpAz) continue;
        cell_at(st.mp_az[m], kMpMarkRadius, col, row);
        std::string label = std::to_string(m);
        col = std::min(col, kPlotDotsX + 1 - static_cast<int>(label.size()));
        put_text(s, col, row, label, kReverse);
    }
    std::string title = heading;
    size_t loc_len = strnlen(st.location, sizeof st.location);
    std::string loc(st.location, loc_len);
    while (!loc.empty() && loc.back() == ' ') loc.pop_back();
    title += loc;
    title.resize(kCols, ' ');
    put_text(s, 1, 1, title, kReverse);
}

void draw_canvas(Screen& s, const Canvas& cv) {
    for (int y = 0; y < kPlotDotsY; y += 2)
        for (int x = 0; x < kPlotDotsX; ++x)
            s.at(x + 1, 2 + y / 2) = cell_of(cv.dots[y][x], cv.dots[y + 1][x]);
}

// The horizontal pattern relative to the tower field ratios, as without a licence.
void draw_relative(App& app, const ViewState& vs) {
    const ArrayState& st = app.st;
    Screen& s = app.con.screen();
    PatternSummary ref = summarize_pattern(st, Towers::Reference);
    PatternSummary adj = summarize_pattern(st, Towers::Adjusted);
    Scale sc{std::max(ref.max.value, adj.max.value), vs.db};
    if (!(sc.top > 0.0) || !std::isfinite(sc.top)) sc.top = 1.0;

    Canvas cv;
    plot_curve(
        cv, [&](double az) { return pattern_at(st, az, Towers::Reference); }, sc, kRef);
    plot_curve(
        cv, [&](double az) { return pattern_at(st, az, Towers::Adjusted); }, sc, kAdj);
    draw_canvas(s, cv);
    draw_frame(s, st, vs.db ? " HORIZONTAL PATTERN DB " : " HORIZONTAL PATTERN   ");

    const int p = kPanelCol;
    put_text(s, p, 3, std::string(2, static_cast<char>(kFullBlock)), kRefDotAttr);
    put_text(s, p + 3, 3, "REFERENCE (NEUTRAL)");
    put_text(s, p, 4, std::string(2, static_cast<char>(kFullBlock)), kAdjDotAttr);
    put_text(s, p + 3, 4, "ADJUSTED (IN FORCE)");
    put_text(s, p + 10, 6, " REFERENCE  ADJUSTED");
    put_text(s, p, 7, "RMS");
    put_text(s, p + 10, 7, f("%10.4f", ref.rms));
    put_text(s, p + 20, 7, f("%10.4f", adj.rms));
    put_text(s, p, 8, "MAX");
    put_text(s, p + 10, 8, f("%10.4f", ref.max.value));
    put_text(s, p + 20, 8, f("%10.4f", adj.max.value));
    put_text(s, p, 9, " AT DEG");
    put_text(s, p + 10, 9, ref.circular ? "       ALL" : f("%10.1f", shown_bearing(ref.max.az)));
    put_text(s, p + 20, 9, adj.circular ? "       ALL" : f("%10.1f", shown_bearing(adj.max.az)));
    if (ref.rms > 0.0) {
        put_text(s, p, 10, "RMS CHANGE");
        put_text(s, p + 20, 10, f("%8.2f %%", 100.0 * (adj.rms / ref.rms - 1.0)));
    }

    put_text(s, p, 12, "REF. NULLS");
    put_text(s, p + 16, 12, "ADJ. NULLS");
    put_text(s, p, 13, "  DEG   FIELD");
    put_text(s, p + 16, 13, "  DEG   FIELD");
    constexpr int kFirstNullRow = 14, kLastNullRow = 23;
    // Nulls only: a minimum less than kNullDepthDb below the maximum is a dip between
    // lobes, not a null.
    auto list = [&](const PatternSummary& ps, int x) {
        if (ps.circular) {
            put_text(s, x, kFirstNullRow, "CIRCULAR");
            return;
        }
        std::vector<PatternPoint> nulls;
        for (const PatternPoint& n : ps.minima)
            if (is_null(n)) nulls.push_back(n);
        if (nulls.empty()) {
            put_text(s, x, kFirstNullRow, "NONE");
            return;
        }
        int r = kFirstNullRow;
        for (size_t i = 0; i < nulls.size(); ++i, ++r) {
            if (r == kLastNullRow && i + 1 < nulls.size()) {
                put_text(s, x, r, "+" + std::to_string(nulls.size() - i) + " MORE");
                break;
            }
            put_text(s, x, r, f("%5.1f", shown_bearing(nulls[i].az)) + f(" %7.4f", nulls[i].value));
        }
    };
    list(ref, p);
    list(adj, p + 16);
    put_text(s, p, 24, vs.db ? "D: LINEAR SCALE" : "D: DB SCALE");
}

// The licensed patterns in mV/m at 1 km at the view's elevation.
void draw_licensed(App& app, const LicensedPattern& lp, const ViewState& vs) {
    const ArrayState& st = app.st;
    const Licence& lic = *app.licence;
    Screen& s = app.con.screen();
    PatternInput adj_in = pattern_input(st, lic, true);
    // The adjusted pattern keeps the licence's k: an adjustment shows as a change of field.
    auto adjusted = [&](double az) { return lp.k * relative_field(adj_in, az, vs.el); };
    auto fields = [&](double az) { return fields_at(lp, az, vs.el); };
    bool have_std = std::isfinite(lp.q0), have_aug = !lp.augs.empty();

    Scale sc{0.0, vs.db};
    for (int i = 0; i < kPatternSamples; ++i) {
        double az = i * 360.0 / kPatternSamples;
        Fields fl = fields(az);
        sc.top = std::max({sc.top, fl.th, adjusted(az)});
        if (have_std) sc.top = std::max(sc.top, fl.std);
        if (have_aug) sc.top = std::max(sc.top, fl.aug);
    }
    // The limits stand on the ground: marked on the horizontal pattern only.
    std::vector<MpLimit> limits(st.mps + 1);
    for (int m = 1; m <= st.mps; ++m) {
        limits[m] = mp_limit_of(st, lic, lp.k, m);
        if (vs.el == 0.0 && std::isfinite(limits[m].limit_1km))
            sc.top = std::max(sc.top, limits[m].limit_1km);
    }
    if (!(sc.top > 0.0) || !std::isfinite(sc.top)) sc.top = 1.0;

    // The adjusted curve only where it is not the reference, which then stays in sight.
    bool adjusted_differs = false;
    for (int t = 1; t <= st.towers; ++t)
        if (st.delta_fld[t] != 1.0 || st.delta_ph[t] != 0.0) adjusted_differs = true;
    auto std_at = [&](double az) { return fields(az).std; };
    auto aug_at = [&](double az) { return fields(az).aug; };
    auto th_at = [&](double az) { return fields(az).th; };
    Canvas cv;
    if (have_aug) plot_curve(cv, aug_at, sc, kAug);
    if (have_std) plot_curve(cv, std_at, sc, kStd);
    plot_curve(cv, th_at, sc, kRef);
    if (adjusted_differs) plot_curve(cv, adjusted, sc, kAdj);
    draw_canvas(s, cv);
    // Each MP's limit where its bearing crosses it.
    for (int m = 1; m <= st.mps; ++m) {
        if (vs.el != 0.0 || !std::isfinite(limits[m].limit_1km)) continue;
        int col, row;
        cell_at(st.mp_az[m], sc.radius(limits[m].limit_1km), col, row);
        if (col >= 1 && col <= kPlotDotsX && row >= 2 && row <= 24)
            s.at(col, row) = {kLimitMark, kBright};
    }
    draw_frame(s, st, f(" mV/m AT 1 KM  EL %2.0f  ", vs.el));

    const int p = kPanelCol;
    auto key = [&](int x, int y, uint8_t attr, const char* name) {
        put_text(s, x, y, std::string(2, static_cast<char>(kFullBlock)), attr);
        put_text(s, x + 3, y, name);
    };
    key(p, 3, kRefDotAttr, "REFERENCE (NEUTRAL)");
    key(p, 4, kAdjDotAttr, "ADJUSTED (IN FORCE)");
    if (have_std) key(p, 5, kStdDotAttr, "STANDARD");
    if (have_aug) key(p + 14, 5, kAugDotAttr, "AUGMENTED");
    put_text(s, p, 6, std::string(1, static_cast<char>(kLimitMark)), kBright);
    put_text(s, p + 3, 6, "MP LIMIT");

    Tabulation ref_t = tabulate(lp, vs.el, 360.0);
    double adj_sq = 0.0;
    for (int m = 0; m < 360; ++m) adj_sq += std::pow(adjusted(m), 2);
    put_text(s, p, 8,
             "K " + f("%.4f", lp.k) + (lp.k_from == KFrom::Rms ? " FROM RMS" : " FROM POWER"));
    put_text(s, p, 9, "RMS REF. " + sig4(ref_t.rms_th) + "  ADJ. " + sig4(std::sqrt(adj_sq / 360)));
    if (have_std) {
        put_text(s, p, 10,
                 "RSS " + f("%.2f", lp.rss) + "  Q " + f("%.2f", g_factor(lp, vs.el) * lp.q0));
        put_text(s, p, 11,
                 "RMS STD. " + sig4(ref_t.rms_std) +
                     (have_aug ? "  AUG. " + sig4(ref_t.rms_aug) : std::string()));
    } else {
        put_text(s, p, 10, "RSS " + f("%.2f", lp.rss) + "  NO POWER: NO Q");
    }
    put_text(s, p, 12, vs.db ? f("DB SCALE, 0 DB = %.2f", sc.top) : "LINEAR SCALE, mV/m");

    // Each point's field now (MP FLD of the analysis screen) against its limit, in
    // reverse video when above it.
    put_text(s, p, 14, " MP   DEG    FIELD    LIMIT");
    int r = 15;
    for (int m = 1; m <= st.mps && r <= 23; ++m, ++r) {
        std::string line = f("%3.0f", m);
        if (st.mp_dat[m] & kMissMpAz) {
            put_text(s, p, r, line);
            continue;
        }
        const MpLimit& ml = limits[m];
        line += f(" %5.1f", shown_bearing(st.mp_az[m]));
        line += std::isfinite(ml.field) ? f(" %8.2f", ml.field) : "         ";
        line += std::isfinite(ml.limit) ? f(" %8.2f", ml.limit) : "         ";
        put_text(s, p, r, line, ml.over() ? kReverse : kNormal);
    }
    put_text(s, p, 24, vs.db ? "D: LINEAR  " : "D: DB      ");
    put_text(s, p + 11, 24, lp.heights ? "UP/DOWN: ELEVATION" : "");
}

void draw(App& app, const ViewState& vs, const LicensedPattern* lp) {
    Console& con = app.con;
    con.textattr(kNormal);
    con.clrscr();
    if (lp)
        draw_licensed(app, *lp, vs);
    else
        draw_relative(app, vs);
    con.gotoxy(1, kCmdRow);
    con.rev_printf(kPatternPrompt);
    con.puts("\b\b");
}

}  // namespace

void pattern_view(App& app) {
    Console& con = app.con;
    ArrayState& st = app.st;
    if (int t = first_incomplete_tower(st)) {
        test_twr(app, t);  // its message and pause on the message row
        return;
    }
    if (st.towers == 0) {
        error_pause(con, kPatternNoTowersMsg);
        return;
    }
    // With a licence whose k is known, the licensed patterns; else (or when the licence is
    // refused) the relative one.
    LicResult lr;
    if (app.licence) lr = make_licensed(pattern_input(st, *app.licence, false));
    const LicensedPattern* lp = lr.ok && lr.p.k_from != KFrom::None ? &lr.p : nullptr;
    ViewState vs;
    con.push_scrn();
    draw(app, vs, lp);
    int key_x = con.wherex();
    for (;;) {
        con.gotoxy(key_x, kCmdRow);
        con.clr_kybrd();
        uint8_t ch = con.getch();
        if (ch == kEsc) break;
        if (ch == 'd' || ch == 'D') {
            vs.db = !vs.db;
        } else if (ch == kExtended && con.kbhit()) {
            uint8_t code = con.getch();
            double el = vs.el + (code == kUp     ? kElevationStep
                                 : code == kDown ? -kElevationStep
                                                 : 0.0);
            if (!lp || !lp->heights || el == vs.el || el < 0.0 || el > kMaxViewElevation) {
                con.beep();
                continue;
            }
            vs.el = el;
        } else {
            con.beep();
            continue;
        }
        draw(app, vs, lp);
        key_x = con.wherex();
    }
    con.textattr(kNormal);
    con.pop_scrn();
}

}  // namespace darock
