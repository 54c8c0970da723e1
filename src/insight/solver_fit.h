// The fit behind the S command: which control explains today's readings.
//
// The engineer types today's reading at each complete monitoring point. A least-squares
// fit, on a log scale, of the relative fields reading / reference field against
// |E(x)| / |E(0)|, over the field factors and the phases of towers 2 to towers (tower 1 is
// the reference: its ratio and phase define the others). solve_verdict gives the verdict
// the engineer reads: the simplest explanation that the meter accuracy allows, with its
// uncertainty; solve_readings is the plain full fit without limits, nearest neutral.
#pragma once

#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// ---- the verdict ------------------------------------------------------------------------
//
// What the engineer is told: the simplest explanation of the readings that the field
// meter's accuracy allows, its uncertainty, and whether the readings can tell it from
// another. See solve_verdict.

// Today's reading at each monitoring point 1 to kMaxMps (mV/m), where one was taken.
using MpReadings = std::array<std::optional<double>, kMaxMps + 1>;

// A setting farther than this from the reference is not a drift but a fault: the
// answers are sought only within it.
inline constexpr double kDriftLimitPct = 15.0, kDriftLimitDeg = 10.0;

enum class Verdict { NoChange, OneControl, SeveralControls, Ambiguous, NotArrayAlone };

// Why a verdict is AMBIGUOUS.
enum class AmbiguousWhy {
    None,
    NoReadings,    // no complete monitoring point with a reading, or fewer than 2 towers
    TooFew,        // fewer readings than unknowns, and nothing simpler explains them
    Singular,      // some mix of the controls moves no reading (or too little to measure)
    Alternatives,  // another answer fits as well
};

// One tower's drift found: the change from the reference setting (the correction is its
// negative), with 1-sigma uncertainties at the meter accuracy. Only the fitted controls
// carry values; an unfitted one is 0 with sigma 0.
struct TowerDrift {
    int tower = 0;
    bool field_fitted = false, phase_fitted = false;
    double field_pct = 0.0, field_pct_sigma = 0.0;
    double phase_deg = 0.0, phase_deg_sigma = 0.0;
};

struct SolveAnswer {
    std::vector<TowerDrift> towers;  // the towers with a fitted control, by number
    double residual_rms_pct = 0.0;   // RMS of reading / fitted field - 1, percent
    double chi_square = 0.0;         // sum of the squared residuals over the meter accuracy
};

// One control of the fit: tower `tower`'s field or phase.
struct Control {
    int tower = 0;
    bool phase = false;
    friend bool operator==(const Control&, const Control&) = default;
};

struct SolveResult {
    Verdict verdict = Verdict::Ambiguous;
    AmbiguousWhy why = AmbiguousWhy::None;
    double meter_accuracy_pct = kDefaultMeterAccuracyPct;
    int readings = 0;  // monitoring points in the fit
    int unknowns = 0;  // 2 (towers - 1)
    // The answer of the verdict: empty towers for NO CHANGE and NOT THE ARRAY ALONE; for
    // AMBIGUOUS the best of the answers that fit (when one does). The residual is that of
    // the answer, of the reference for NO CHANGE, of the best setting found otherwise.
    SolveAnswer answer;
    int degrees_of_freedom = 0;   // readings less the controls fitted
    double chi_square_limit = 0;  // the 95 % point the answer's chi-square passed (or not)
    // Other answers that fit as well, the most different from `answer` first.
    std::vector<SolveAnswer> alternatives;
    // AMBIGUOUS: the controls the readings cannot tell apart, and where a reading would
    // help most: a monitoring point without a reading (helpful_mp), or else a bearing
    // (helpful_mp 0, helpful_bearing set); neither when none would.
    std::vector<Control> confounded;
    int helpful_mp = 0;
    std::optional<double> helpful_bearing;
    // The adjustments that reproduce the readings (towers 1 to kMaxTowers, neutral where
    // the verdict names nothing): what A applies for ONE CONTROL and SEVERAL CONTROLS.
    double delta_fld[kMaxTowers + 1] = {};
    double delta_ph[kMaxTowers + 1] = {};
};

// The verdict on today's readings. The towers 1 to st.towers must be complete (else the
// verdict is AMBIGUOUS, NoReadings); a monitoring point counts when it is complete, has a
// field above 0 and a reading above 0. The reference is the array as entered (base values,
// no adjustments), as the S command takes it. Pure: no screen, no state changed.
SolveResult solve_verdict(const ArrayState& st, const MpReadings& readings,
                          double meter_accuracy_pct = kDefaultMeterAccuracyPct);

// The readings of the state: reading[m] where have_reading[m].
MpReadings readings_of(const ArrayState& st);

// The verdict in one line, as row 15 and the report show it. `pm` is the plus-minus sign
// of the output ("\xF1" on the screen, UTF-8 in text files); `width` is the most
// columns it may take (0 for no limit): a long list of controls is then shortened.
std::string verdict_line(const SolveResult& r, std::string_view pm, size_t width = 0);

// The JSON of `darock solve --format json`: "verdict" (no_change, one_control,
// several_controls, ambiguous, not_array_alone), "controls" (per tower named: tower,
// field_pct, field_pct_sigma, phase_deg, phase_deg_sigma, fitted), "residual_rms_pct",
// "alternatives" (each {"controls", "residual_rms_pct"}), and the figures behind them.
nlohmann::json solve_json(const SolveResult& r);

// The verdict's name in the JSON.
const char* verdict_key(Verdict v);

}  // namespace darock
