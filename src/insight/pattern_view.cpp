#include "insight/pattern_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "analysis/vector_calc.h"
#include "console/keys.h"
#include "insight/pattern.h"
#include "model/app.h"

namespace darock {

namespace {

constexpr double kPi = std::numbers::pi;

// Which pattern lit a dot: none, the reference, or the adjusted (drawn last, on top).
enum Dot : uint8_t { kNone = 0, kRef = 1, kAdj = 2 };

struct Canvas {
    Dot dots[kPlotDotsY][kPlotDotsX] = {};

    void set(double px, double py, Dot d) {
        int x = static_cast<int>(std::floor(px)), y = static_cast<int>(std::floor(py));
        if (x < 0 || x >= kPlotDotsX || y < 0 || y >= kPlotDotsY) return;
        if (dots[y][x] != kAdj) dots[y][x] = d;
    }
    // A straight run of dots, so that the curve has no gaps where it is steep.
    void line(double x0, double y0, double x1, double y1, Dot d) {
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

void plot_pattern(Canvas& cv, const ArrayState& st, Towers which, double scale, Dot d) {
    const int n = kPatternSamples;
    double px = 0, py = 0;
    for (int i = 0; i <= n; ++i) {
        double az = i * 360.0 / n;
        double r = kPlotRadius * pattern_at(st, az, which) / scale;
        double x = dot_x(az, r), y = dot_y(az, r);
        if (i) cv.line(px, py, x, y, d);
        px = x;
        py = y;
    }
}

// One cell from its two dots. Two different patterns in one cell: the half block shows
// the adjusted dot in the foreground and the reference dot as the background.
Cell cell_of(Dot upper, Dot lower) {
    auto colour = [](Dot d) { return d == kAdj ? kAdjDotAttr : kRefDotAttr; };
    if (upper == kNone && lower == kNone) return {' ', kNormal};
    if (lower == kNone) return {kUpperHalf, colour(upper)};
    if (upper == kNone) return {kLowerHalf, colour(lower)};
    if (upper == lower) return {kFullBlock, colour(upper)};
    uint8_t mixed = static_cast<uint8_t>((kRefDotAttr << 4) | kAdjDotAttr);
    return {upper == kAdj ? kUpperHalf : kLowerHalf, mixed};
}

// Stores a text into cells from (x, y) with attribute a, never past column 80.
void put_text(Screen& s, int x, int y, const std::string& text, uint8_t a = kNormal) {
    for (size_t i = 0; i < text.size() && x + static_cast<int>(i) <= kCols; ++i)
        s.at(x + static_cast<int>(i), y) = {static_cast<uint8_t>(text[i]), a};
}

std::string f(const char* format, double v) {
    return strprintf(format, v);
}

void draw(App& app) {
    Console& con = app.con;
    const ArrayState& st = app.st;
    Screen& s = con.screen();
    con.textattr(kNormal);
    con.clrscr();

    PatternSummary ref = summarize_pattern(st, Towers::Reference);
    PatternSummary adj = summarize_pattern(st, Towers::Adjusted);
    double scale = std::max(ref.max.value, adj.max.value);
    if (!(scale > 0.0) || !std::isfinite(scale)) scale = 1.0;

    Canvas cv;
    plot_pattern(cv, st, Towers::Reference, scale, kRef);
    plot_pattern(cv, st, Towers::Adjusted, scale, kAdj);
    for (int y = 0; y < kPlotDotsY; y += 2)
        for (int x = 0; x < kPlotDotsX; ++x)
            s.at(x + 1, 2 + y / 2) = cell_of(cv.dots[y][x], cv.dots[y + 1][x]);

    auto cell_at = [](double az, double r, int& col, int& row) {
        col = static_cast<int>(std::floor(dot_x(az, r))) + 1;
        row = 2 + static_cast<int>(std::floor(dot_y(az, r))) / 2;
    };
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

    std::string title = " HORIZONTAL PATTERN   ";
    size_t loc_len = strnlen(st.location, sizeof st.location);
    std::string loc(st.location, loc_len);
    while (!loc.empty() && loc.back() == ' ') loc.pop_back();
    title += loc;
    title.resize(kCols, ' ');
    put_text(s, 1, 1, title, kReverse);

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
    auto list = [&](const PatternSummary& ps, int x) {
        if (ps.circular) {
            put_text(s, x, kFirstNullRow, "CIRCULAR");
            return;
        }
        if (ps.nulls.empty()) {
            put_text(s, x, kFirstNullRow, "NONE");
            return;
        }
        int r = kFirstNullRow;
        for (size_t i = 0; i < ps.nulls.size(); ++i, ++r) {
            if (r == kLastNullRow && i + 1 < ps.nulls.size()) {
                put_text(s, x, r, "+" + std::to_string(ps.nulls.size() - i) + " MORE");
                break;
            }
            put_text(s, x, r,
                     f("%5.1f", shown_bearing(ps.nulls[i].az)) + f(" %7.4f", ps.nulls[i].value));
        }
    };
    list(ref, p);
    list(adj, p + 16);
    put_text(s, p, 24, "NUMBERS MARK THE MP BEARINGS");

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
        con.clr_cmd_line();
        con.beep();
        con.message_pause(kPatternNoTowersMsg);
        return;
    }
    con.push_scrn();
    draw(app);
    int key_x = con.wherex();
    wait_for_keys(con, key_x, "\x1b");
    con.textattr(kNormal);
    con.pop_scrn();
}

}  // namespace darock
