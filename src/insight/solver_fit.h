// The fit behind the S command: which control explains today's readings.
//
// The engineer types today's reading at each complete monitoring point; the solver finds
// the tower adjustments that best explain them: a least-squares fit, on a log scale, of
// the relative fields reading / reference field against |E(x)| / e_fld, over the field
// factors and the phases of towers 2 to towers (tower 1 is the reference: its ratio and
// phase define the others). It also fits every control alone and shows the best one.
#pragma once

#include "model/array_state.h"

namespace darock {

// Readings accepted, as for the monitoring point field: above 0.1, at most 9999.9 mV/m.
inline constexpr double kReadingMin = 0.1, kReadingMax = 9999.9;

enum class FitStatus {
    Ok,          // the full fit is determined
    NoReadings,  // no complete monitoring point with a reading and a reference
    TooFew,      // fewer readings than unknowns
    Singular,    // enough readings, but some combination of controls does not show in them
};

// One control: tower `tower`'s field factor (value is the factor, 1.0 neutral) or its
// phase (value in degrees, 0.0 neutral).
struct ControlFit {
    int tower = 0;
    bool phase = false;
    double value = 0.0;
    double rms = 0.0;  // RMS of the log residuals, a fraction (0.0002 is 0.02 %)
};

struct SolverResult {
    FitStatus status = FitStatus::NoReadings;
    int readings = 0;          // monitoring points in the fit
    int unknowns = 0;          // 2 (towers - 1)
    double rms_neutral = 0.0;  // the residuals' RMS with every adjustment neutral
    // The full fit as adjustments of towers 1 to towers (tower 1 neutral); the phases are
    // within -180 to 180 degrees. Neutral unless status is Ok.
    double delta_fld[kMaxTowers + 1] = {};
    double delta_ph[kMaxTowers + 1] = {};
    double rms = 0.0;
    // The best single control; valid when have_best. `ties`: other single controls whose
    // RMS is as good to 0.005 %, so that the readings cannot choose between them.
    bool have_best = false;
    ControlFit best;
    int ties = 0;
};

// The fit over monitoring points 1 to mps that are complete, have a reading
// (have_reading) and a reference vector above 0, using reading, mp_fld and e_fld. The
// towers 1 to towers are taken as complete. Pure: the state is not changed.
SolverResult solve_readings(const ArrayState& st);

}  // namespace darock
