/*
 * Samples the array's horizontal field round the circle, reduces it to RMS, maximum and minima,
 * and draws it as an SVG page. Fields come straight from the array state, with the adjustments
 * neutral or in force, and the samples only locate the extremes, which a search then refines. The
 * licensed picture works in mV/m at 1 km when a factor k is known and falls back to the plain
 * relative picture when it is not. In both pictures the radial scale must be settled before
 * anything is drawn, because ring labels, curves and limit bars share one Plot. The page is opened
 * by one helper and closed by the writer that called it, so the order of output matters.
 */
#include "insight/pattern.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <ostream>
#include <string>

#include "analysis/phasor.h"
#include "analysis/vector_calc.h"
#include "console/cp437.h"
#include "model/array_state.h"
#include "pattern/licensed.h"

namespace darock {

// The comparison yields a bool, which picks the overload taking a bool; the call is therefore not
// a recursion.
std::complex<double> tower_term(const ArrayState& st, int t, double bearing, Towers which) {
    return tower_term(st, t, bearing, which == Towers::Adjusted);
}

double pattern_at(const ArrayState& st, double bearing, Towers which) {
    return resultant_toward(st, bearing, which == Towers::Adjusted);
}

namespace {

// Brings any finite bearing into [0, 360): 725 gives 5, and -30 has the remainder -30 and gives
// 330.
double wrap360(double az) {
    az = std::fmod(az, 360.0);
    if (az < 0.0) az += 360.0;
    // fmod of a value just below 0 can round up to exactly 360.
    return az >= 360.0 ? 0.0 : az;
}

// The bearing within [lo, hi] where f is least, by golden-section search; f is taken to
// have one minimum there (the bracket is two sample steps around a sampled extreme).
template <typename F>
double golden_min(F f, double lo, double hi) {
    // The golden ratio's inverse, about 0.618. Since g * g = 1 - g, one of the two inner points of
    // a bracket is again an inner point of the shortened one, so each round costs a single new
    // call of f.
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    double a = lo, b = hi;
    double c = b - g * (b - a), d = a + g * (b - a);
    double fc = f(c), fd = f(d);
    // Each round keeps 0.618 of the bracket, so one that is 1 degree wide falls below 1e-10 after
    // 48 rounds. The limit of 80 ends the search even if the width never gets there.
    for (int i = 0; i < 80 && b - a > 1e-10; ++i) {
        // The least value lies in [a, d], so the old c becomes the new d together with its value.
        // From the bracket 0..1, with c = 0.382 and d = 0.618, the next one is 0..0.618 with d =
        // 0.382 and a fresh c = 0.236. The other branch is the mirror image.
        if (fc <= fd) {
            b = d;
            d = c;
            fd = fc;
            c = b - g * (b - a);
            fc = f(c);
        } else {
            a = c;
            c = d;
            fc = fd;
            d = a + g * (b - a);
            fd = f(d);
        }
    }
    return (a + b) / 2.0;
}

}  // namespace

// Works in two passes: even samples give the RMS and the rough extremes, then golden_min refines
// each extreme between its neighbouring samples. The circular test must come between the two,
// since the second pass would search rounding noise.
PatternSummary summarize_pattern(const ArrayState& st, Towers which) {
    PatternSummary s;
    const int n = kPatternSamples;
    const double step = 360.0 / n;
    std::vector<double> v(n);
    double sum_sq = 0.0;
    int imax = 0, imin = 0;
    for (int i = 0; i < n; ++i) {
        v[i] = pattern_at(st, i * step, which);
        // The pattern is periodic and smooth, so the mean over evenly spaced bearings is
        // the mean over the circle to rounding error (the sum of Bessel terms that the
        // exact RMS is made of dies out long before the 720th order).
        sum_sq += v[i] * v[i];
        if (v[i] > v[imax]) imax = i;
        if (v[i] < v[imin]) imin = i;
    }
    s.rms = std::sqrt(sum_sq / n);
    s.min = v[imin];
    // Set from the samples already here, because a circular pattern returns before the refinement
    // and still needs its maximum.
    s.max = {imax * step, v[imax]};
    // One tower, or none, gives the same field everywhere; rounding would otherwise make
    // a few hundred minima a hair deep.
    if (v[imax] <= 0.0 || v[imax] - v[imin] <= 1e-9 * v[imax]) {
        s.circular = true;
        return s;
    }

    auto field = [&](double az) { return pattern_at(st, az, which); };
    auto neg_field = [&](double az) { return -pattern_at(st, az, which); };
    // golden_min only finds minima, so the maximum is sought as the minimum of the negated field.
    // With imax = 0 the bracket starts at minus one step; the field is periodic, so this is
    // harmless and wrap360 puts the result back in range.
    double amax = golden_min(neg_field, (imax - 1) * step, (imax + 1) * step);
    s.max = {wrap360(amax), field(amax)};

    for (int i = 0; i < n; ++i) {
        // Adding n before the remainder lets sample 0 take the last sample as its predecessor
        // instead of index -1. Samples 3, 1, 1, 3 give one minimum, at the first 1: the second 1
        // has no drop into it.
        double prev = v[(i + n - 1) % n], next = v[(i + 1) % n];
        // A strict drop into the sample and no drop out of it: a flat bottom counts once.
        if (v[i] < prev && v[i] <= next) {
            double az = golden_min(field, (i - 1) * step, (i + 1) * step);
            PatternPoint p{wrap360(az), field(az)};
            // The search may end a hair above the sample it started from, for instance when the
            // sample sits exactly on a zero. The lower of the two is kept, so a refined minimum is
            // never above its sample.
            if (p.value > v[i]) p = {i * step, v[i]};
            // Depth is measured below the refined maximum, so s.max has to be final by now: half
            // the maximum is 6.02 dB down. A value within 1e-9 of the maximum counts as a zero,
            // which also keeps log10 away from 0.
            p.depth_db = p.value <= 1e-9 * s.max.value
                             ? kZeroDepthDb
                             : std::min(kZeroDepthDb, -20.0 * std::log10(p.value / s.max.value));
            s.minima.push_back(p);
            s.min = std::min(s.min, p.value);
        }
    }
    // The order found is not always the order of bearing: a minimum seen at sample 0 can refine to
    // -0.2, which wraps to 359.8 and belongs at the end.
    std::sort(s.minima.begin(), s.minima.end(),
              [](const PatternPoint& a, const PatternPoint& b) { return a.az < b.az; });
    return s;
}

// Rounds to the tenth of a degree that is displayed. The second test is needed because rounding
// can reach the full circle again: 359.97 becomes 360.0 and is shown as 0.0.
double shown_bearing(double az) {
    double r = std::round(wrap360(az) * 10.0) / 10.0;
    return r >= 360.0 ? 0.0 : r;
}

// ---- SVG ------------------------------------------------------------------------------

namespace {

// Numbers in a fixed form whatever the locale (the terminal backend sets the user's
// locale, which may write decimal commas).
// A figure that is not finite, or too long for the buffer, shows as "*over*".
std::string num(double v, int decimals = 2) {
    if (!std::isfinite(v)) return "*over*";
    // Anything that would round to zero is made a plain zero: with two decimals the bound is
    // 0.005, so -0.004 prints as "0.00".
    if (std::fabs(v) < 0.5 * std::pow(10.0, -decimals)) v = 0.0;  // no "-0.00"
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (res.ec != std::errc{}) return "*over*";
    // to_chars writes no terminating zero, so the end of the text has to come from res.ptr.
    return std::string(buf, res.ptr);
}

// Text of the array state (code page 437 bytes, from typing or from a file) as XML
// character data: the markup characters escaped, every other byte as its glyph in UTF-8,
// so that a control byte from a data file cannot make the document ill-formed.
std::string xml_text(const char* bytes, size_t max_len) {
    // The length stops at a zero byte or at max_len, so a field filled to its last byte needs no
    // terminator. Trailing blanks are dropped, and a field of blanks gives an empty string, which
    // begin_page leaves out.
    size_t len = 0;
    while (len < max_len && bytes[len] != '\0') ++len;
    while (len > 0 && bytes[len - 1] == ' ') --len;
    std::string out;
    for (size_t i = 0; i < len; ++i) {
        // Unsigned, so that bytes from 128 up keep their code page value for the glyph lookup
        // where char is signed.
        auto b = static_cast<uint8_t>(bytes[i]);
        switch (b) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                if (b >= 32 && b < 127)
                    out += static_cast<char>(b);
                else
                    out += cp437_utf8(b);
        }
    }
    return out;
}

constexpr double kPi = std::numbers::pi;

// Maps bearing and field to page coordinates. Everything drawn in one picture must use the same
// Plot, or curves and ring labels no longer agree. scale must be above zero because radius divides
// by it in linear mode.
struct Plot {
    double cx = 330.0, cy = 350.0;  // centre of the compass rose
    double r = 240.0;               // radius of the outer ring: the largest field
    double scale = 1.0;             // the field at the outer ring
    bool db = false;
    // Bearings run clockwise from north at the top, hence sine for x and cosine for y. SVG's y
    // grows downwards, so the cosine is subtracted: bearing 90 at the outer ring is (570, 350),
    // bearing 0 is (330, 110).
    double x(double az, double rr) const { return cx + rr * std::sin(az * kPi / 180.0); }
    double y(double az, double rr) const { return cy - rr * std::cos(az * kPi / 180.0); }
    double radius(double v) const { return r * (db ? db_fraction(v, scale) : v / scale); }
};

void compass_rose(const Plot& p, int ring_decimals, std::ostream& o) {
    o << "<g id=\"compass\" fill=\"none\" stroke=\"#c8c8c8\" stroke-width=\"1\">\n";
    for (int k = 1; k <= 4; ++k)
        o << "<circle cx=\"" << num(p.cx) << "\" cy=\"" << num(p.cy) << "\" r=\""
          << num(p.r * k / 4.0) << "\"" << (k == 4 ? " stroke=\"#808080\"" : "") << "/>\n";
    for (int az = 0; az < 360; az += 10) {
        bool spoke = az % 30 == 0;
        // Every 30 degrees the line runs from the centre; the bearings between get a tick 6 units
        // long at the outer ring.
        double r0 = spoke ? 0.0 : p.r - 6.0;
        o << "<line x1=\"" << num(p.x(az, r0)) << "\" y1=\"" << num(p.y(az, r0)) << "\" x2=\""
          << num(p.x(az, p.r)) << "\" y2=\"" << num(p.y(az, p.r)) << "\"/>\n";
    }
    o << "</g>\n<g id=\"bearings\" font-family=\"sans-serif\" font-size=\"12\" "
         "text-anchor=\"middle\" fill=\"#404040\">\n";
    const char* cardinal[4] = {"N", "E", "S", "W"};
    for (int az = 0; az < 360; az += 30) {
        double rr = p.r + 16.0;
        o << "<text x=\"" << num(p.x(az, rr)) << "\" y=\"" << num(p.y(az, rr) + 4.0) << "\"";
        if (az % 90 == 0)
            o << " font-size=\"16\" font-weight=\"bold\">" << cardinal[az / 90];
        else
            o << ">" << az;
        o << "</text>\n";
    }
    // The value of each ring, along the spoke at 15 degrees where no pattern label is.
    for (int k = 1; k <= 4; ++k) {
        // In decibels the outer ring is 0 dB and each ring inwards is a quarter of kDbRange lower,
        // matching db_fraction. On a linear scale of 3, ring 2 reads 1.500 with three decimals.
        std::string label = p.db ? num(-kDbRange * (4 - k) / 4.0, 0) + " dB"
                                 : num(p.scale * k / 4.0, ring_decimals);
        o << "<text x=\"" << num(p.x(15, p.r * k / 4.0) + 3.0) << "\" y=\""
          << num(p.y(15, p.r * k / 4.0)) << "\" font-size=\"10\" text-anchor=\"start\">" << label
          << "</text>\n";
    }
    o << "</g>\n";
}

// Traces the field at(az), az in degrees, at the same bearings the summary samples. A polygon
// closes itself, so the first point is not repeated at 360.
template <typename F>
void pattern_curve(const Plot& p, const char* id, const char* style, F at, std::ostream& o) {
    o << "<polygon id=\"" << id << "\" fill=\"none\" " << style << " points=\"";
    for (int i = 0; i < kPatternSamples; ++i) {
        double az = i * 360.0 / kPatternSamples;
        double rr = p.radius(at(az));
        o << (i ? " " : "") << num(p.x(az, rr)) << "," << num(p.y(az, rr));
    }
    o << "\"/>\n";
}

// Writes s as it stands, so text from the array state must go through xml_text first. extra holds
// further attributes and must begin with a space, since it follows a closing quote directly.
void text_line(std::ostream& o, double x, double y, const std::string& s, const char* extra = "") {
    o << "<text x=\"" << num(x) << "\" y=\"" << num(y) << "\"" << extra << ">" << s << "</text>\n";
}

std::string deg(double az) {
    return num(shown_bearing(az), 1) + "\xC2\xB0";
}  // U+00B0 degree sign

// A short stroke and the name of the curve it stands for.
void legend_key(std::ostream& o, double x, double y, const char* style, const std::string& name) {
    o << "<line x1=\"" << num(x) << "\" y1=\"" << num(y - 4) << "\" x2=\"" << num(x + 30)
      << "\" y2=\"" << num(y - 4) << "\" " << style << "/>\n";
    text_line(o, x + 38, y, name);
}

// Attribute text shared by each curve and its legend key, so that a change here keeps the two
// alike.
constexpr const char* kRefStyle =
    "stroke=\"#606060\" stroke-width=\"1.5\" stroke-dasharray=\"6 4\"";
constexpr const char* kAdjStyle = "stroke=\"#c00000\" stroke-width=\"2\"";
constexpr const char* kStdStyle = "stroke=\"#1f4fb4\" stroke-width=\"1.5\"";
constexpr const char* kAugStyle = "stroke=\"#108010\" stroke-width=\"1.5\"";

// The page, the location and file along the top (the whole width, so that the longest
// location of 57 characters fits), and the compass rose.
void begin_page(const ArrayState& st, const Plot& p, int ring_decimals, const char* title,
                std::ostream& o) {
    o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"920\" "
         "height=\"700\" viewBox=\"0 0 920 700\">\n"
         "<title>"
      << title
      << "</title>\n"
         "<rect x=\"0\" y=\"0\" width=\"920\" height=\"700\" fill=\"#ffffff\"/>\n";
    o << "<g id=\"heading\" font-family=\"sans-serif\" font-size=\"15\" fill=\"#000000\">\n";
    std::string loc = xml_text(st.location, sizeof st.location);
    if (!loc.empty()) text_line(o, 20, 26, loc);
    std::string file = xml_text(st.fname, sizeof st.fname);
    if (!file.empty()) text_line(o, 20, 46, "File " + file, " font-size=\"12\"");
    o << "</g>\n";
    compass_rose(p, ring_decimals, o);
}

// The monitoring points whose bearing is known, by number outside the rose.
void mp_marks(const ArrayState& st, const Plot& p, std::ostream& o) {
    o << "<g id=\"mps\" font-family=\"sans-serif\" font-size=\"12\" fill=\"#1f4fb4\">\n";
    for (int m = 1; m <= st.mps; ++m) {
        if (st.mp_dat[m] & kMissMpAz) continue;
        double az = st.mp_az[m];
        double lr = p.r + 44.0;
        double s = std::sin(az * kPi / 180.0);
        // Text right of the centre starts at its point and text left of it ends there, so labels
        // grow away from the rose. Within about 17 degrees of north or south the sine is below 0.3
        // and the label is centred.
        const char* anchor = s > 0.3 ? "start" : (s < -0.3 ? "end" : "middle");
        o << "<line x1=\"" << num(p.cx) << "\" y1=\"" << num(p.cy) << "\" x2=\""
          << num(p.x(az, p.r + 30.0)) << "\" y2=\"" << num(p.y(az, p.r + 30.0))
          << "\" stroke=\"#1f4fb4\" stroke-width=\"1\" stroke-dasharray=\"2 3\"/>\n"
          << "<circle cx=\"" << num(p.x(az, p.r + 30.0)) << "\" cy=\"" << num(p.y(az, p.r + 30.0))
          << "\" r=\"3\"/>\n";
        text_line(o, p.x(az, lr), p.y(az, lr) + 4.0, "MP " + std::to_string(m),
                  (std::string(" text-anchor=\"") + anchor + "\"").c_str());
    }
    o << "</g>\n";
}

// One legend line for a minimum. A depth at the cap kZeroDepthDb reads "zero" rather than a number
// of decibels, since the cap is not a measured depth.
std::string minimum_line(const PatternPoint& n) {
    std::string depth = n.depth_db >= kZeroDepthDb ? "zero" : num(n.depth_db, 1) + " dB down";
    return std::string(is_null(n) ? "Null " : "Minimum ") + deg(n.az) + "  " + num(n.value, 4) +
           "  " + depth;
}

}  // namespace

// The share of the plot radius for v on a decibel scale: 1 at scale or above, 0 at kDbRange or
// more below it. A tenth of scale is -20 dB and gives 1 - 20 / kDbRange. The negated tests also
// send NaN to the centre.
double db_fraction(double v, double scale) {
    if (!(v > 0.0) || !(scale > 0.0)) return 0.0;
    double db = 20.0 * std::log10(v / scale);
    return std::clamp(1.0 + db / kDbRange, 0.0, 1.0);
}

// Compares a monitoring point with its limit, and carries that limit to 1 km so it can be drawn on
// the pattern. When no ratio to the reference can be formed, only the limit itself is filled in.
MpLimit mp_limit_of(const ArrayState& st, const Licence& lic, double k, int m) {
    MpLimit r;
    r.limit = lic.mp_limit[m];
    // A reference below 1e-9 of the pattern's largest field is a zero: no ratio to it.
    double ref = st.e_fld[m];
    // The order matters: summarize_pattern samples the whole circle, so it comes last and runs
    // only when the point and all towers are complete.
    bool usable = st.mp_dat[m] == 0 && ref > 0.0 && st.mp_fld[m] > 0.0 &&
                  first_incomplete_tower(st) == 0 &&
                  ref > 1e-9 * summarize_pattern(st, Towers::Reference).max.value;
    if (!usable) return r;
    // The point's field grows in step with the array's resultant there: 12 mV/m with a reference
    // of 0.8 and a resultant of 1.0 now gives 15.
    r.field = st.mp_fld[m] * resultant(st, m) / ref;
    // k * ref is the reference field at 1 km, and limit / mp_fld is how far the point's field may
    // rise. With k = 100, ref = 0.8, a limit of 18 and a field of 12, this is 80 * 1.5 = 120.
    if (std::isfinite(r.limit)) r.limit_1km = k * ref * r.limit / st.mp_fld[m];
    return r;
}

// Names the first gap only, by tower and then in the table's order, such as "tower 3: phase
// missing". An empty string means that every tower is complete.
std::string missing_tower_value(const ArrayState& st) {
    if (st.towers <= 0) return "no towers";
    struct Bit {
        uint8_t bit;
        const char* name;
    } bits[] = {
        {kMissFld, "field ratio"}, {kMissPh, "phase"}, {kMissAz, "azimuth"}, {kMissSp, "spacing"}};
    for (int t = 1; t <= st.towers; ++t)
        for (const Bit& b : bits)
            if (st.da_dat[t] & b.bit)
                return "tower " + std::to_string(t) + ": " + b.name + " missing";
    return "";
}

// Draws reference and adjusted patterns as relative fields, without a licence. It does not check
// for missing tower values; the licensed overload does that before calling it.
void write_pattern_svg(const ArrayState& st, std::ostream& o) {
    PatternSummary ref = summarize_pattern(st, Towers::Reference);
    PatternSummary adj = summarize_pattern(st, Towers::Adjusted);
    // One scale for both curves, so that their sizes can be compared on the page.
    double scale = std::max(ref.max.value, adj.max.value);
    bool empty = !(scale > 0.0) || !std::isfinite(scale);
    // Without a usable field the scale becomes 1, which keeps the ring labels finite; no curve is
    // drawn then.
    if (empty) scale = 1.0;
    Plot p;
    p.scale = scale;

    begin_page(st, p, 3, "Horizontal pattern", o);
    // SVG paints in the order written, so the curves that follow lie on top of the rose and the
    // marks.
    mp_marks(st, p, o);
    if (!empty) {
        pattern_curve(
            p, "reference", kRefStyle,
            [&](double az) { return pattern_at(st, az, Towers::Reference); }, o);
        pattern_curve(
            p, "adjusted", kAdjStyle,
            [&](double az) { return pattern_at(st, az, Towers::Adjusted); }, o);
    }

    // The figures beside the plot.
    o << "<g id=\"legend\" font-family=\"sans-serif\" font-size=\"13\" fill=\"#000000\">\n";
    // y is the legend's running baseline: each entry moves it down before or after writing, so an
    // added line shifts all that follow.
    double x = 650.0, y = 40.0;
    text_line(o, x, y, "Horizontal pattern", " font-size=\"18\" font-weight=\"bold\"");
    y += 38.0;
    if (empty) {
        text_line(o, x, y, "No tower data");
    } else {
        legend_key(o, x, y, kRefStyle, "Reference (adjustments neutral)");
        legend_key(o, x, y += 20.0, kAdjStyle, "Adjusted (adjustments in force)");
    }
    struct Column {
        const char* name;
        const PatternSummary* s;
    };
    for (const Column& c : {Column{"Reference", &ref}, Column{"Adjusted", &adj}}) {
        y += 32.0;
        text_line(o, x, y, c.name, " font-weight=\"bold\"");
        text_line(o, x, y += 18.0, "RMS " + num(c.s->rms, 4));
        if (c.s->circular)
            text_line(o, x, y += 18.0, "Circular: " + num(c.s->max.value, 4) + " everywhere");
        else
            text_line(o, x, y += 18.0,
                      "Maximum " + num(c.s->max.value, 4) + " at " + deg(c.s->max.az));
        size_t shown = 0;
        for (const PatternPoint& n : c.s->minima) {
            // Six minima are listed at most: with nine, six lines are followed by "and 3 more
            // minima".
            if (shown == 6) {
                text_line(o, x, y += 18.0,
                          "and " + std::to_string(c.s->minima.size() - shown) + " more minima");
                break;
            }
            text_line(o, x, y += 18.0, minimum_line(n));
            ++shown;
        }
    }
    if (!empty && ref.rms > 0.0) {
        y += 28.0;
        // An adjusted RMS of 1.02 against a reference of 1.00 reads 2.00 %.
        text_line(o, x, y, "RMS change " + num(100.0 * (adj.rms / ref.rms - 1.0), 2) + " %");
    }
    bool any_mp = false;
    for (int m = 1; m <= st.mps; ++m) {
        if (st.mp_dat[m] & kMissMpAz) continue;
        if (!any_mp)
            text_line(o, x, y += 30.0, "Monitoring points: ref / adj", " font-weight=\"bold\"");
        any_mp = true;
        text_line(o, x, y += 18.0,
                  "MP " + std::to_string(m) + "  " + deg(st.mp_az[m]) + "  " +
                      num(pattern_at(st, st.mp_az[m], Towers::Reference), 4) + " / " +
                      num(pattern_at(st, st.mp_az[m], Towers::Adjusted), 4));
    }
    o << "</g>\n</svg>\n";
}

// Returns an empty string on success and otherwise the reason. Every refusal comes before the
// first write, so on failure o is untouched. sl.lic must not be null.
std::string write_pattern_svg(const ArrayState& st, std::ostream& o, const SvgLicence& sl) {
    if (std::string why = missing_tower_value(st); !why.empty()) return why;
    LicResult r = make_licensed(pattern_input(st, *sl.lic, false));
    if (!r.ok) return r.error;
    const LicensedPattern& lp = r.p;
    // Without k there is no absolute field, so only the plain picture remains. It is horizontal
    // and linear, so a request for an elevation or decibels is refused rather than ignored.
    if (lp.k_from == KFrom::None) {
        if (sl.el != 0.0 || sl.db)
            return "a picture at an elevation or in dB needs k: give --rms MV or --power KW";
        write_pattern_svg(st, o);
        return "";
    }
    if (std::string why = elevation_error(lp, sl.el); !why.empty()) return why;
    const double el = sl.el;
    // The adjusted pattern keeps the licence's k: an adjustment shows as a change of field.
    PatternInput adj_in = pattern_input(st, *sl.lic, true);
    auto adjusted = [&](double az) { return lp.k * relative_field(adj_in, az, el); };
    auto fields = [&](double az) { return fields_at(lp, az, el); };
    // 1.0 and 0.0 are the neutral adjustments. When every tower has them, the adjusted curve would
    // hide the theoretical one, so it and its legend key are left out.
    bool adjusted_differs = false;
    for (int t = 1; t <= st.towers; ++t)
        if (st.delta_fld[t] != 1.0 || st.delta_ph[t] != 0.0) adjusted_differs = true;
    // Both flags guard the scale, the curves and the legend alike, so a pattern that does not
    // exist leaves no trace in any of them.
    bool have_std = std::isfinite(lp.q0), have_aug = !lp.augs.empty();

    Plot p;
    p.db = sl.db;
    // The scale is the largest of all that will be drawn, limits included; a limit above every
    // curve would otherwise put its bar outside the rose.
    double scale = 0.0;
    for (int i = 0; i < kPatternSamples; ++i) {
        double az = i * 360.0 / kPatternSamples;
        Fields f = fields(az);
        scale = std::max({scale, f.th, adjusted(az)});
        if (have_std) scale = std::max(scale, f.std);
        if (have_aug) scale = std::max(scale, f.aug);
    }
    // The limits stand on the ground: drawn on the horizontal pattern only.
    std::vector<MpLimit> limits(st.mps + 1);
    for (int m = 1; m <= st.mps; ++m) {
        limits[m] = mp_limit_of(st, *sl.lic, lp.k, m);
        if (el == 0.0 && std::isfinite(limits[m].limit_1km))
            scale = std::max(scale, limits[m].limit_1km);
    }
    p.scale = scale > 0.0 ? scale : 1.0;

    begin_page(st, p, 1, "Pattern in mV/m at 1 km", o);
    mp_marks(st, p, o);
    if (have_std)
        pattern_curve(
            p, "standard", kStdStyle, [&](double az) { return fields(az).std; }, o);
    if (have_aug)
        pattern_curve(
            p, "augmented", kAugStyle, [&](double az) { return fields(az).aug; }, o);
    pattern_curve(
        p, "reference", kRefStyle, [&](double az) { return fields(az).th; }, o);
    if (adjusted_differs) pattern_curve(p, "adjusted", kAdjStyle, adjusted, o);
    // Each limit as a bar across its monitoring point's bearing.
    o << "<g id=\"limits\" stroke=\"#000000\" stroke-width=\"2\">\n";
    for (int m = 1; m <= st.mps; ++m) {
        if (el != 0.0 || !std::isfinite(limits[m].limit_1km)) continue;
        double az = st.mp_az[m], rr = p.radius(limits[m].limit_1km);
        // The bar is at right angles to the bearing: (cos, sin) is perpendicular to the radial
        // direction (sin, -cos). It reaches 7 units to each side; at bearing 0 it is level.
        double dx = 7.0 * std::cos(az * kPi / 180.0), dy = 7.0 * std::sin(az * kPi / 180.0);
        o << "<line x1=\"" << num(p.x(az, rr) - dx) << "\" y1=\"" << num(p.y(az, rr) - dy)
          << "\" x2=\"" << num(p.x(az, rr) + dx) << "\" y2=\"" << num(p.y(az, rr) + dy) << "\"/>\n";
    }
    o << "</g>\n";

    o << "<g id=\"legend\" font-family=\"sans-serif\" font-size=\"13\" fill=\"#000000\">\n";
    double x = 650.0, y = 40.0;
    text_line(o, x, y, "Pattern at 1 km", " font-size=\"18\" font-weight=\"bold\"");
    text_line(o, x, y += 20.0, "Elevation " + num(el, 1) + "\xC2\xB0, mV/m");
    if (sl.db) text_line(o, x, y += 18.0, "Decibel scale, 0 dB = " + num(p.scale, 2));
    y += 30.0;
    legend_key(o, x, y, kRefStyle, adjusted_differs ? "Theoretical (reference)" : "Theoretical");
    if (adjusted_differs) legend_key(o, x, y += 20.0, kAdjStyle, "Theoretical (adjusted)");
    if (have_std) legend_key(o, x, y += 20.0, kStdStyle, "Standard");
    if (have_aug) legend_key(o, x, y += 20.0, kAugStyle, "Augmented");
    y += 30.0;
    text_line(
        o, x, y,
        "k " + num(lp.k, 4) + (lp.k_from == KFrom::Rms ? " (from the RMS)" : " (from power)"));
    // Only the RMS figures of the table are used here, taken at the picture's elevation.
    Tabulation t = tabulate(lp, el, 360.0);
    auto sig4 = [](double v) { return num(v, sig4_decimals(v)); };
    text_line(o, x, y += 18.0, "Theoretical RMS " + sig4(t.rms_th));
    text_line(o, x, y += 18.0, "RSS " + num(lp.rss, 2));
    if (have_std) {
        // Q is shown for the picture's elevation, so q0 is multiplied by g_factor at that angle.
        text_line(o, x, y += 18.0, "Q " + num(g_factor(lp, el) * lp.q0, 2));
        text_line(o, x, y += 18.0, "Standard RMS " + sig4(t.rms_std));
    }
    if (have_aug) text_line(o, x, y += 18.0, "Augmented RMS " + sig4(t.rms_aug));
    bool any_mp = false;
    for (int m = 1; m <= st.mps; ++m) {
        if (st.mp_dat[m] & kMissMpAz) continue;
        if (!any_mp) text_line(o, x, y += 30.0, "MP: field / limit, mV/m", " font-weight=\"bold\"");
        any_mp = true;
        // Field and limit in this list are those at the monitoring point itself, whereas the bars
        // on the plot show the limit carried to 1 km. A field that could not be worked out shows
        // as "-", an absent limit as "none".
        const MpLimit& ml = limits[m];
        text_line(o, x, y += 18.0,
                  "MP " + std::to_string(m) + " " + deg(st.mp_az[m]) + " " +
                      (std::isfinite(ml.field) ? num(ml.field, 2) : std::string("-")) + " / " +
                      (std::isfinite(ml.limit) ? num(ml.limit, 2) : std::string("none")) +
                      (ml.over() ? "  OVER" : ""),
                  ml.over() ? " fill=\"#c00000\"" : "");
    }
    o << "</g>\n</svg>\n";
    return "";
}

}  // namespace darock
