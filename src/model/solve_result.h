// The solver's verdict on a reading set, as plain data: what the S screen, the reports and
// the logbook show and what the station file keeps with each set. src/insight/solver_fit.h
// works it out; src/insight/solver_json.h writes it as JSON and reads it back.
#pragma once

#include <optional>
#include <vector>

#include "model/array_state.h"

namespace darock {

// The antenna monitor's accuracy (ratio percent, phase degrees) and the common-point
// ammeter's (percent) where the station or the command line gives none.
inline constexpr double kDefaultMonitorRatioAccPct = 1.0, kDefaultMonitorPhaseAccDeg = 0.5;
inline constexpr double kDefaultCurrentAccPct = 2.0;

enum class Verdict { NoChange, OneControl, SeveralControls, Ambiguous, NotArrayAlone };

// Why a verdict is AMBIGUOUS.
enum class AmbiguousWhy {
    None,
    NoReadings,    // no complete monitoring point with a reading, or fewer than 2 towers
    TooFew,        // fewer readings than unknowns (or none left to test), nothing simpler fits
    Singular,      // some mix of the controls moves no reading (or too little to measure)
    Alternatives,  // another answer fits as well
};

// The unknowns common to every monitoring point. Without a common-point current reading
// power and propagation move the points alike and are one scale.
enum class Common {
    None,
    Scale,        // power or propagation: every MP field together
    Power,        // every MP field and the common-point current together
    Propagation,  // every MP field, not the current: ground conductivity, season
};

// One control of the fit: tower `tower`'s field or phase, or one common unknown (tower 0).
struct Control {
    int tower = 0;
    bool phase = false;
    Common common = Common::None;
    friend bool operator==(const Control&, const Control&) = default;
};

// One tower's drift found: the change from the reference setting (the correction is its
// negative), with 1-sigma uncertainties. Only the fitted controls carry values; an unfitted
// one is 0 with sigma 0. The monitor's reference tower drifted appears as that tower.
struct TowerDrift {
    int tower = 0;
    bool field_fitted = false, phase_fitted = false;
    double field_pct = 0.0, field_pct_sigma = 0.0;
    double phase_deg = 0.0, phase_deg_sigma = 0.0;
};

// A common factor found, in percent ((factor - 1) x 100), with its 1-sigma.
struct CommonDrift {
    double pct = 0.0, pct_sigma = 0.0;
};

struct SolveAnswer {
    std::vector<TowerDrift> towers;  // the towers with a fitted control, by number
    // The MP fields' common factor, and the power and propagation parts of it; each set only
    // when that unknown is a control of the answer.
    std::optional<CommonDrift> scale, power, propagation;
    double residual_rms_pct = 0.0;  // RMS of MP reading / fitted field - 1, percent
    double chi_square = 0.0;        // every reading's squared residual over its accuracy
};

struct SolveResult {
    Verdict verdict = Verdict::Ambiguous;
    AmbiguousWhy why = AmbiguousWhy::None;
    double meter_accuracy_pct = 2.0;
    double monitor_ratio_acc_pct = 1.0, monitor_phase_acc_deg = 0.5;  // the monitor's
    double current_acc_pct = 2.0;                                     // the common-point ammeter's
    int readings = 0;           // readings in the fit: MP fields, monitor values, current
    int mp_readings = 0;        // of them, MP fields
    int monitor_readings = 0;   // of them, monitor ratios and phases
    bool common_point = false;  // the common-point current against its licensed value
    int unknowns = 0;           // 2 (towers - 1) and the common scale (or power, propagation)
    int reference_tower = 1;    // the monitor's reference: the drifts are against it
    // The answer of the verdict: empty towers for NO CHANGE and NOT THE ARRAY ALONE; for
    // AMBIGUOUS the best of the answers that fit (when one does). The residual is that of
    // the answer, of the reference for NO CHANGE, of the best setting found otherwise.
    SolveAnswer answer;
    int degrees_of_freedom = 0;   // readings less the controls fitted
    double chi_square_limit = 0;  // the 95 % point the answer's chi-square passed (or not)
    // ONE CONTROL found where the readings cannot fix every unknown: it holds only if one
    // control moved ("IF ONLY ONE CONTROL MOVED"); the helpful reading says what would tell.
    bool assumes_single_drift = false;
    // Other answers that fit as well, the most different from `answer` first.
    std::vector<SolveAnswer> alternatives;
    // AMBIGUOUS: the controls the readings cannot tell apart. For AMBIGUOUS and for an
    // answer that assumes a single drift, the reading that would help most: a monitoring
    // point without a reading (helpful_mp), the antenna monitor (helpful_monitor), or else
    // a bearing (helpful_bearing); none when none would.
    std::vector<Control> confounded;
    int helpful_mp = 0;
    bool helpful_monitor = false;
    std::optional<double> helpful_bearing;
    // The adjustments that reproduce the readings (towers 1 to kMaxTowers, neutral where
    // the verdict names nothing): what A applies for ONE CONTROL and SEVERAL CONTROLS.
    double delta_fld[kMaxTowers + 1] = {1, 1, 1, 1, 1, 1, 1};
    double delta_ph[kMaxTowers + 1] = {};
};

}  // namespace darock
