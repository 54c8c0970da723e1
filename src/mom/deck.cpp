/*
 * Turns tower places and heights in electrical degrees into wires in metres, then prints them as
 * the cards of a nec2c deck. make_geometry checks, places and segments the towers; write_deck
 * takes its Geometry and the list of runs. A wire's position in the list plus one is its tag, and
 * the runs name towers by that tag, not by tower number. write_deck checks nothing itself, so give
 * it a Geometry whose result was ok.
 */
#include "mom/deck.h"

#include <cmath>
#include <cstdio>
#include <numbers>

namespace darock::mom {

namespace {

// Ten significant figures: well beyond the five nec2c prints back, so that the deck holds
// the geometry as it was worked out.
std::string num(double v) {
    // Rounding leaves a few 1e-15 m where a tower stands on an axis: write them as 0.
    if (std::abs(v) < 1e-9) v = 0.0;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

// Comment text is the deck's first cards; nec2c reads 80 columns of it at most.
std::string comment_text(const std::string& s) {
    std::string out;
    for (char c : s) {
        // With the leading "CM " the card is at most 73 columns. A line break in the title becomes
        // a blank, as it would otherwise end the card and leave the rest to be read as a card of
        // its own.
        if (out.size() >= 70) break;
        out += (c >= 32 && c < 127) ? c : ' ';
    }
    return out;
}

}  // namespace

double wavelength_m(double freq_khz) {
    return kSpeedOfLight / (freq_khz * 1000.0);
}

int segments_for(double height_deg) {
    // A hair under the exact quotient, so that 90 degrees in 10-degree steps is 9, not 10.
    double q = height_deg / kMaxSegmentDeg;
    int s = static_cast<int>(std::ceil(q - 1e-9));
    // A height close to zero gives 0 above; make_geometry divides by this count.
    return s < 1 ? 1 : s;
}

GeometryResult make_geometry(double freq_khz, const std::vector<WireTower>& towers) {
    GeometryResult r;
    // Returns a copy of r that may already hold some wires, so look at ok before using g.
    auto refuse = [&](std::string why) {
        r.ok = false;
        r.error = std::move(why);
        return r;
    };
    if (!std::isfinite(freq_khz) || freq_khz <= 0.0)
        return refuse("no frequency: the model needs the station's frequency in kHz");
    if (towers.empty()) return refuse("no towers to model");
    Geometry& g = r.g;
    g.freq_khz = freq_khz;
    g.wavelength_m = wavelength_m(freq_khz);
    // Metres per electrical degree: at 1000 kHz 299.79 / 360 = 0.833, so a 90-degree tower is 74.9
    // m tall.
    const double per_deg = g.wavelength_m / 360.0;
    int next = 1;
    for (const WireTower& t : towers) {
        std::string name = "tower " + std::to_string(t.n);
        if (!std::isfinite(t.height_deg) || t.height_deg <= 0.0)
            return refuse(name + " has no height: give its electrical height in degrees");
        if (t.height_deg > 720.0)
            return refuse(name + ": a height of " + num(t.height_deg) +
                          " degrees is beyond what the model takes (720)");
        if (!std::isfinite(t.radius_m) || t.radius_m <= 0.0)
            return refuse(name + " has no radius: give its equivalent radius in metres");
        if (!std::isfinite(t.sp_deg) || !std::isfinite(t.az_deg) || t.sp_deg < 0.0)
            return refuse(name + " has no place in the array (spacing and azimuth)");
        Wire w;
        w.tower = t.n;
        double d = t.sp_deg * per_deg;
        double a = t.az_deg * std::numbers::pi / 180.0;
        // Azimuth runs clockwise from north, so the sine gives east (x) and the cosine north (y):
        // azimuth 90 lies on the x axis.
        w.x = d * std::sin(a);
        w.y = d * std::cos(a);
        w.h = t.height_deg * per_deg;
        w.radius = t.radius_m;
        w.segments = segments_for(t.height_deg);
        w.segment_m = w.h / w.segments;
        // The count is already the fewest allowed, so no other choice could give longer segments.
        // At 1000 kHz a 90-degree tower has 9 segments of 8.33 m and may have a radius up to 1.04
        // m.
        if (w.segment_m < kMinSegmentRadii * w.radius) {
            char buf[200];
            std::snprintf(buf, sizeof buf,
                          "%s: segments of at most %g degrees (%d of %.3g m) are shorter than "
                          "%g radii (%.3g m); the tower is too thick for a thin-wire model",
                          name.c_str(), kMaxSegmentDeg, w.segments, w.segment_m, kMinSegmentRadii,
                          kMinSegmentRadii * w.radius);
            return refuse(buf);
        }
        // Two towers of 9 segments start at 1 and 10; next ends at 19 and the total is 18.
        w.first_segment = next;
        next += w.segments;
        g.wires.push_back(w);
    }
    for (size_t i = 0; i < g.wires.size(); ++i)
        for (size_t j = i + 1; j < g.wires.size(); ++j) {
            const Wire &a = g.wires[i], &b = g.wires[j];
            double dist = std::hypot(a.x - b.x, a.y - b.y);
            // Two radii of 0.5 m need more than 2 m between the axes. Towers at the same place
            // have distance 0 and are refused here.
            if (dist <= 2.0 * (a.radius + b.radius))
                return refuse(
                    "towers " + std::to_string(a.tower) + " and " + std::to_string(b.tower) +
                    " stand too close together to be modelled apart (" + num(dist) + " m)");
        }
    g.total_segments = next - 1;
    r.ok = true;
    return r;
}

std::string write_deck(const Geometry& g, const std::vector<Excitation>& runs,
                       const std::string& title) {
    std::string d;
    d += "CM " + comment_text(title) + "\n";
    d += "CM darock: towers over perfect ground, fed at the base segment\n";
    d += "CE\n";
    for (size_t i = 0; i < g.wires.size(); ++i) {
        const Wire& w = g.wires[i];
        // The ground end comes first, which makes segment 1 the base; the LD and EX cards below
        // rely on that.
        d += "GW " + std::to_string(i + 1) + " " + std::to_string(w.segments) + " " + num(w.x) +
             " " + num(w.y) + " 0 " + num(w.x) + " " + num(w.y) + " " + num(w.h) + " " +
             num(w.radius) + "\n";
    }
    d += "GE 1\n";
    d += "GN 1\n";
    // The FR card takes MHz.
    d += "FR 0 1 0 0 " + num(g.freq_khz / 1000.0) + " 0\n";
    // Whether loads of an earlier run are still in force; they stay until replaced or cleared.
    bool loaded = false;
    for (const Excitation& e : runs) {
        if (!e.open.empty()) {
            for (int tag : e.open)
                d += "LD 0 " + std::to_string(tag) + " 1 1 " + num(kOpenOhms) + " 0 0\n";
            loaded = true;
        } else if (loaded) {
            d += "LD -1 0 0 0 0 0 0\n";
            loaded = false;
        }
        for (size_t k = 0; k < e.driven.size(); ++k) {
            // A driven tag without a voltage of its own gets 1 V.
            Complex v = k < e.volts.size() ? e.volts[k] : Complex(1.0, 0.0);
            d += "EX 0 " + std::to_string(e.driven[k]) + " 1 0 " + num(v.real()) + " " +
                 num(v.imag()) + "\n";
        }
        if (e.pattern) {
            // A 5-degree step gives 72 + 1 = 73 azimuths, the last repeating the first at 360. The
            // step must not be 0.
            int n = static_cast<int>(std::lround(360.0 / e.pattern_step_deg)) + 1;
            // Theta 90 (the horizon), phi from 0 counterclockwise from x (east).
            d += "RP 0 1 " + std::to_string(n) + " 1000 90 0 0 " + num(e.pattern_step_deg) + "\n";
        } else {
            // RP starts the computation itself; a run without a pattern needs XQ for that.
            d += "XQ\n";
        }
    }
    d += "EN\n";
    return d;
}

}  // namespace darock::mom
