// The tolerance envelope: the lowest and highest field each monitoring point can see while
// every tower's field ratio and phase stay within a tolerance of their base values at once.
#pragma once

#include <vector>

#include "insight/sensitivity.h"

namespace darock {

struct ArrayState;

inline constexpr double kEnvFldTol = 0.05;  // each field ratio within +/- 5 % of its base
inline constexpr double kEnvPhTol = 3.0;    // each phase within +/- 3 degrees of its base

struct FieldRange {
    double lo = 0.0;
    double hi = 0.0;
};

// The least and greatest |E| at monitoring point m over towers 1..towers when tower t's
// field ratio lies anywhere in fld[t] * [1 - fld_tol, 1 + fld_tol] and its phase in
// ph[t] +/- ph_tol degrees, all towers at the same time. The increment-mode adjustments
// play no part: the box is centred on the base values.
FieldRange field_extremes(const ArrayState& st, int m, double fld_tol = kEnvFldTol,
                          double ph_tol = kEnvPhTol);

struct EnvPoint {
    int mp = 0;
    double ref = 0.0;     // |E| with every adjustment neutral
    FieldRange field;     // the extremes of |E|
    double lo_pct = 0.0;  // the extremes in percent of ref; NaN when ref is 0.0
    double hi_pct = 0.0;
    bool have_reading = false;
    // Today's reading in percent of the point's field (mp_fld, the field that belongs to
    // the reference); NaN without a reading or without a usable field.
    double reading_pct = 0.0;
    // The reading lies outside [lo_pct, hi_pct]: the array alone cannot give it.
    bool outside = false;
};

struct Envelope {
    DataCheck data;
    double fld_tol = kEnvFldTol;
    double ph_tol = kEnvPhTol;
    std::vector<EnvPoint> points;  // one per point of data.mps
};

Envelope tol_envelope(const ArrayState& st, double fld_tol = kEnvFldTol, double ph_tol = kEnvPhTol);

}  // namespace darock
