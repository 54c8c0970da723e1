// The horizontal-plane pattern of the array: the field toward every bearing, its RMS, its
// maximum and its minima, and the SVG picture of it. The sum is the monitoring point
// vector's, from analysis/phasor.h.
#pragma once

#include <complex>
#include <iosfwd>
#include <string>
#include <vector>

#include "model/licence.h"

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
    // dB below the pattern's maximum (minima only); kZeroDepthDb where the field is zero.
    double depth_db = 0.0;
};

// A minimum is a null only this far below the maximum: a shallow dip between two lobes
// is not where a small change of drive moves the field most.
inline constexpr double kNullDepthDb = 20.0;
// The depth given to a minimum below 1e-9 of the maximum: a theoretical zero.
inline constexpr double kZeroDepthDb = 180.0;
inline bool is_null(const PatternPoint& p) {
    return p.depth_db >= kNullDepthDb;
}

struct PatternSummary {
    double rms = 0.0;  // root of the mean square field over 0 to 360 degrees
    PatternPoint max;  // the largest field and its bearing
    double min = 0.0;  // the smallest field anywhere
    // The local minima of the pattern, by bearing, each with its depth; those at least
    // kNullDepthDb down are its nulls. None when the pattern is circular.
    std::vector<PatternPoint> minima;
    // True when the field is the same toward every bearing (one tower, or no towers), so
    // that a maximum has no bearing of its own and there are no minima.
    bool circular = false;
};

// Bearings sampled for the RMS and for finding the extremes, evenly over 0 to 360.
inline constexpr int kPatternSamples = 720;

PatternSummary summarize_pattern(const ArrayState& st, Towers which);

// A bearing rounded to 0.1 degree for showing, within 0 to 359.9: a top refined to
// 359.97 degrees shows as 0.0, not as 360.0.
double shown_bearing(double az);

// Why no pattern of `st` can be computed: "" when every tower value is there, else the
// first tower value flagged missing ("tower 2: phase missing"), or "no towers". A flagged
// value is missing whatever number the file holds beside its flag.
std::string missing_tower_value(const ArrayState& st);

// The SVG picture: a compass rose, both patterns on one scale, the monitoring point
// bearings labelled, and the RMS, maximum and minima of each pattern written beside it.
void write_pattern_svg(const ArrayState& st, std::ostream& out);

// The licensed picture: with k known (the licence's RMS or power), the theoretical pattern
// at `el` in mV/m at 1 km, the reference under the adjusted one, the standard and the
// augmented patterns and the monitoring points with their limits, on a linear or a
// decibel scale; without k, the picture above (at 0 elevation only). "" on success, else
// why nothing was written.
struct SvgLicence {
    const Licence* lic = nullptr;
    double el = 0.0;
    bool db = false;
};
std::string write_pattern_svg(const ArrayState& st, std::ostream& out, const SvgLicence& lic);

// Monitoring point m against its licensed limit. The limit is a field at the point, not at
// 1 km: the point sees its field (mp_fld) when the array is at its reference, and a field
// that scales with the resultant, as MP FLD on the analysis screen. So `field` is what
// the point sees now (mp_fld * resultant / reference) and `limit_1km` the field toward its
// bearing at 1 km at which it would reach the limit (k * reference * limit / mp_fld).
// NaN where a value is missing, the reference is zero or there is no limit.
struct MpLimit {
    double field = kNoValue;
    double limit = kNoValue;
    double limit_1km = kNoValue;
    bool over() const { return field > limit; }  // false when either is NaN
};
MpLimit mp_limit_of(const ArrayState& st, const Licence& lic, double k, int m);

// The radius fraction (0 to 1) of a field on the decibel scale: the maximum at 1, kDbRange
// below it and anything weaker at 0.
inline constexpr double kDbRange = 40.0;
double db_fraction(double v, double scale);

}  // namespace darock
