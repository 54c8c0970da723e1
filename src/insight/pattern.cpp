#include "insight/pattern.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <ostream>
#include <string>

#include "analysis/phasor.h"
#include "console/cp437.h"
#include "model/array_state.h"

namespace darock {

std::complex<double> tower_term(const ArrayState& st, int t, double bearing, Towers which) {
    return tower_term(st, t, bearing, which == Towers::Adjusted);
}

double pattern_at(const ArrayState& st, double bearing, Towers which) {
    return resultant_toward(st, bearing, which == Towers::Adjusted);
}

namespace {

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
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    double a = lo, b = hi;
    double c = b - g * (b - a), d = a + g * (b - a);
    double fc = f(c), fd = f(d);
    for (int i = 0; i < 80 && b - a > 1e-10; ++i) {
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
    s.max = {imax * step, v[imax]};
    // One tower, or none, gives the same field everywhere; rounding would otherwise make
    // a few hundred "nulls" a hair deep.
    if (v[imax] <= 0.0 || v[imax] - v[imin] <= 1e-9 * v[imax]) {
        s.circular = true;
        return s;
    }

    auto field = [&](double az) { return pattern_at(st, az, which); };
    auto neg_field = [&](double az) { return -pattern_at(st, az, which); };
    double amax = golden_min(neg_field, (imax - 1) * step, (imax + 1) * step);
    s.max = {wrap360(amax), field(amax)};

    for (int i = 0; i < n; ++i) {
        double prev = v[(i + n - 1) % n], next = v[(i + 1) % n];
        // A strict drop into the sample and no drop out of it: a flat bottom counts once.
        if (v[i] < prev && v[i] <= next) {
            double az = golden_min(field, (i - 1) * step, (i + 1) * step);
            PatternPoint p{wrap360(az), field(az)};
            if (p.value > v[i]) p = {i * step, v[i]};
            s.nulls.push_back(p);
            s.min = std::min(s.min, p.value);
        }
    }
    std::sort(s.nulls.begin(), s.nulls.end(),
              [](const PatternPoint& a, const PatternPoint& b) { return a.az < b.az; });
    return s;
}

double shown_bearing(double az) {
    double r = std::round(wrap360(az) * 10.0) / 10.0;
    return r >= 360.0 ? 0.0 : r;
}

// ---- SVG ------------------------------------------------------------------------------

namespace {

// Numbers in a fixed form whatever the locale (the terminal backend sets the user's
// locale, which may write decimal commas).
std::string num(double v, int decimals = 2) {
    if (!std::isfinite(v)) v = 0.0;
    if (std::fabs(v) < 0.5 * std::pow(10.0, -decimals)) v = 0.0;  // no "-0.00"
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return std::string(buf, res.ptr);
}

// Text of the array state (code page 437 bytes, from typing or from a file) as XML
// character data: the markup characters escaped, every other byte as its glyph in UTF-8,
// so that a control byte from a data file cannot make the document ill-formed.
std::string xml_text(const char* bytes, size_t max_len) {
    size_t len = 0;
    while (len < max_len && bytes[len] != '\0') ++len;
    while (len > 0 && bytes[len - 1] == ' ') --len;
    std::string out;
    for (size_t i = 0; i < len; ++i) {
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

struct Plot {
    double cx = 330.0, cy = 350.0;  // centre of the compass rose
    double r = 240.0;               // radius of the outer ring: the larger maximum
    double x(double az, double rr) const { return cx + rr * std::sin(az * kPi / 180.0); }
    double y(double az, double rr) const { return cy - rr * std::cos(az * kPi / 180.0); }
};

void compass_rose(const Plot& p, double scale, std::ostream& o) {
    o << "<g id=\"compass\" fill=\"none\" stroke=\"#c8c8c8\" stroke-width=\"1\">\n";
    for (int k = 1; k <= 4; ++k)
        o << "<circle cx=\"" << num(p.cx) << "\" cy=\"" << num(p.cy) << "\" r=\""
          << num(p.r * k / 4.0) << "\"" << (k == 4 ? " stroke=\"#808080\"" : "") << "/>\n";
    for (int az = 0; az < 360; az += 10) {
        bool spoke = az % 30 == 0;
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
    for (int k = 1; k <= 4; ++k)
        o << "<text x=\"" << num(p.x(15, p.r * k / 4.0) + 3.0) << "\" y=\""
          << num(p.y(15, p.r * k / 4.0)) << "\" font-size=\"10\" text-anchor=\"start\">"
          << num(scale * k / 4.0, 3) << "</text>\n";
    o << "</g>\n";
}

void pattern_curve(const ArrayState& st, Towers which, const Plot& p, double scale, const char* id,
                   const char* style, std::ostream& o) {
    o << "<polygon id=\"" << id << "\" fill=\"none\" " << style << " points=\"";
    for (int i = 0; i < kPatternSamples; ++i) {
        double az = i * 360.0 / kPatternSamples;
        double rr = p.r * pattern_at(st, az, which) / scale;
        o << (i ? " " : "") << num(p.x(az, rr)) << "," << num(p.y(az, rr));
    }
    o << "\"/>\n";
}

void text_line(std::ostream& o, double x, double y, const std::string& s, const char* extra = "") {
    o << "<text x=\"" << num(x) << "\" y=\"" << num(y) << "\"" << extra << ">" << s << "</text>\n";
}

std::string deg(double az) {
    return num(shown_bearing(az), 1) + "\xC2\xB0";
}  // U+00B0 degree sign

}  // namespace

void write_pattern_svg(const ArrayState& st, std::ostream& o) {
    PatternSummary ref = summarize_pattern(st, Towers::Reference);
    PatternSummary adj = summarize_pattern(st, Towers::Adjusted);
    double scale = std::max(ref.max.value, adj.max.value);
    bool empty = !(scale > 0.0) || !std::isfinite(scale);
    if (empty) scale = 1.0;
    Plot p;

    o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"920\" "
         "height=\"700\" viewBox=\"0 0 920 700\">\n"
         "<title>Horizontal pattern</title>\n"
         "<rect x=\"0\" y=\"0\" width=\"920\" height=\"700\" fill=\"#ffffff\"/>\n";
    compass_rose(p, scale, o);

    // Monitoring points: every point whose bearing is known.
    o << "<g id=\"mps\" font-family=\"sans-serif\" font-size=\"12\" fill=\"#1f4fb4\">\n";
    for (int m = 1; m <= st.mps; ++m) {
        if (st.mp_dat[m] & kMissMpAz) continue;
        double az = st.mp_az[m];
        double lr = p.r + 44.0;
        double s = std::sin(az * kPi / 180.0);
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

    if (!empty) {
        pattern_curve(st, Towers::Reference, p, scale, "reference",
                      "stroke=\"#606060\" stroke-width=\"1.5\" stroke-dasharray=\"6 4\"", o);
        pattern_curve(st, Towers::Adjusted, p, scale, "adjusted",
                      "stroke=\"#c00000\" stroke-width=\"2\"", o);
    }

    // The figures beside the plot.
    o << "<g id=\"legend\" font-family=\"sans-serif\" font-size=\"13\" fill=\"#000000\">\n";
    double x = 650.0, y = 40.0;
    text_line(o, x, y, "Horizontal pattern", " font-size=\"18\" font-weight=\"bold\"");
    std::string loc = xml_text(st.location, sizeof st.location);
    if (!loc.empty()) text_line(o, x, y += 20.0, loc);
    std::string file = xml_text(st.fname, sizeof st.fname);
    if (!file.empty()) text_line(o, x, y += 18.0, "File " + file);
    y += 30.0;
    if (empty) {
        text_line(o, x, y, "No tower data");
    } else {
        o << "<line x1=\"" << num(x) << "\" y1=\"" << num(y - 4) << "\" x2=\"" << num(x + 30)
          << "\" y2=\"" << num(y - 4)
          << "\" stroke=\"#606060\" stroke-width=\"1.5\" stroke-dasharray=\"6 4\"/>\n";
        text_line(o, x + 38, y, "Reference (adjustments neutral)");
        y += 20.0;
        o << "<line x1=\"" << num(x) << "\" y1=\"" << num(y - 4) << "\" x2=\"" << num(x + 30)
          << "\" y2=\"" << num(y - 4) << "\" stroke=\"#c00000\" stroke-width=\"2\"/>\n";
        text_line(o, x + 38, y, "Adjusted (adjustments in force)");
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
        for (const PatternPoint& n : c.s->nulls) {
            if (shown == 6) {
                text_line(o, x, y += 18.0,
                          "and " + std::to_string(c.s->nulls.size() - shown) + " more nulls");
                break;
            }
            text_line(o, x, y += 18.0, "Null " + deg(n.az) + "  " + num(n.value, 4));
            ++shown;
        }
    }
    if (!empty && ref.rms > 0.0) {
        y += 28.0;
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

}  // namespace darock
