// The horizontal-plane pattern of the array: the field toward every bearing, its RMS, its
// maximum and its nulls, and the SVG picture of it. The sum is the monitoring point
// vector's, from analysis/phasor.h.
#pragma once

#include <complex>
#include <iosfwd>
#include <vector>

namespace darock {

struct ArrayState;

// Which set of tower values a pattern uses: the base values (every adjustment neutral,
// as the reference vectors are taken) or the effective values in force now.
enum class Towers { Reference, Adjusted };

// Tower t's term toward `bearing` (degrees from true north).
std::complex<double> tower_term(const ArrayState& st, int t, double bearing, Towers which);

// |sum of the terms of towers 1 to st.towers| toward `bearing`. The flags are not looked
// at: callers make sure the towers are complete.
double pattern_at(const ArrayState& st, double bearing, Towers which);

struct PatternPoint {
    double az = 0.0;     // degrees, 0 to below 360
    double value = 0.0;  // same unit as the tower field ratios
};

struct PatternSummary {
    double rms = 0.0;  // root of the mean square field over 0 to 360 degrees
    PatternPoint max;  // the largest field and its bearing
    double min = 0.0;  // the smallest field anywhere
    // The local minima of the pattern, by bearing. None when the pattern is circular.
    std::vector<PatternPoint> nulls;
    // True when the field is the same toward every bearing (one tower, or no towers), so
    // that a maximum has no bearing of its own and there are no nulls.
    bool circular = false;
};

// Bearings sampled for the RMS and for finding the extremes, evenly over 0 to 360.
inline constexpr int kPatternSamples = 720;

PatternSummary summarize_pattern(const ArrayState& st, Towers which);

// A bearing rounded to 0.1 degree for showing, within 0 to 359.9: a top refined to
// 359.97 degrees shows as 0.0, not as 360.0.
double shown_bearing(double az);

// The SVG picture: a compass rose, both patterns on one scale, the monitoring point
// bearings labelled, and the RMS, maximum and nulls of each pattern written beside it.
void write_pattern_svg(const ArrayState& st, std::ostream& out);

}  // namespace darock
