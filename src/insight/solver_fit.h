// The fit behind the S command and `darock solve`: which control explains a reading set.
//
// The observations, each with its own 1-sigma:
// - each monitoring point's field as read against its reference field, on a log scale:
//   ln(reading / reference) = ln(|E(x)| / |E(0)|) + S, sigma = the field meter's accuracy;
// - each tower's antenna-monitor ratio and phase as read against the licensed monitor
//   values: ln(ratio / licensed ratio) = x_field(t), phase - licensed phase = x_phase(t),
//   sigma = the monitor's accuracy (a ratio percent and a phase in degrees);
// - the common-point current as read against its licensed value, where both are known:
//   ln(current / licensed current) = P, sigma = its own accuracy.
// The unknowns: each tower's drift x (ln of its field factor, its phase) relative to the
// monitor's reference tower, which cannot drift against itself; and the common factor of
// the MP fields, S. With a current reading S = P + Q: power P (the fields go as the current)
// and propagation Q (ground, season: the fields but not the current). Without one, S is one
// unknown, the scale. E(x) is the array's field with each tower's term times
// exp(x_field(t) + j x_phase(t)).
// The monitor sees each tower's drift as the same deviation of that tower's field: no
// coupling between towers is modelled (a drifted tower's current does not change the
// others'). It sees neither common unknown. The reference tower's own drift shows as every
// other tower's monitor ratio or phase moving together; it is a candidate control of its
// own, named as that tower.
//
// solve_verdict gives the verdict the engineer reads: the simplest explanation that the
// accuracies allow, with its uncertainty, and whether the readings can tell it from another.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "model/array_state.h"
#include "model/solve_result.h"

namespace darock {

// Readings accepted, as for the monitoring point field: above 0.1, at most 9999.9 mV/m.
inline constexpr double kReadingMin = 0.1, kReadingMax = 9999.9;

// Today's reading at each monitoring point 1 to kMaxMps (mV/m), where one was taken.
using MpReadings = std::array<std::optional<double>, kMaxMps + 1>;

// The antenna monitor's accuracy (ratio percent, phase degrees) and the common-point
// ammeter's (percent) where the station or the command line gives none are in
// model/solve_result.h. Monitor and ammeter accuracies accepted: percent, degrees.
inline constexpr double kMonitorAccuracyMin = 0.01, kMonitorRatioAccMax = 25.0;
inline constexpr double kMonitorPhaseAccMax = 10.0;
// A setting farther than this from the reference is not a drift but a fault: the
// answers are sought only within it (the common factors too).
inline constexpr double kDriftLimitPct = 15.0, kDriftLimitDeg = 10.0;

// One tower's antenna-monitor reading as read; either part may be missing.
struct MonitorValue {
    std::optional<double> ratio, phase;
};

// Everything of a reading set the solver looks at, with the licence values it is read
// against. Unset licensed monitor values are the array's own field ratio and phase
// against the reference tower.
struct SetObservations {
    MpReadings mp{};
    double meter_accuracy_pct = kDefaultMeterAccuracyPct;
    std::array<MonitorValue, kMaxTowers + 1> monitor{};           // by tower, as read
    std::array<MonitorValue, kMaxTowers + 1> licensed_monitor{};  // by tower, licensed
    int reference_tower = 0;  // the monitor's reference; 0: reference_tower_of decides
    double monitor_ratio_acc_pct = kDefaultMonitorRatioAccPct;
    double monitor_phase_acc_deg = kDefaultMonitorPhaseAccDeg;
    std::optional<double> current_a, licensed_current_a;  // common-point current, amperes
    double current_acc_pct = kDefaultCurrentAccPct;
};

// The monitor's reference tower: the one obs names when it is a tower of the array, else
// the lowest-numbered tower whose licensed monitor values are ratio 1 and phase 0 (the
// array's own values where the licence gives none), else tower 1.
int reference_tower_of(const ArrayState& st, const SetObservations& obs);

// The verdict on a reading set. The towers 1 to st.towers must be complete (else the
// verdict is AMBIGUOUS, NoReadings); a monitoring point counts when it is complete, has a
// field above 0 and a reading above 0; a monitor value counts when its licensed value is
// known (a ratio above 0); the current when both it and its licensed value are above 0.
// The reference is the array as entered (base values, no adjustments), as the S command
// takes it. Pure: no screen, no state changed.
SolveResult solve_verdict(const ArrayState& st, const SetObservations& obs);

// The verdict on the MP readings alone.
SolveResult solve_verdict(const ArrayState& st, const MpReadings& readings,
                          double meter_accuracy_pct = kDefaultMeterAccuracyPct);

// The readings of the state: reading[m] where have_reading[m].
MpReadings readings_of(const ArrayState& st);

// The verdict in one line, as row 15 and the report show it. `pm` is the plus-minus sign
// of the output ("\xF1" on the screen, UTF-8 in text files); `width` is the most
// columns it may take (0 for no limit): a long list of controls is then shortened.
std::string verdict_line(const SolveResult& r, std::string_view pm, size_t width = 0);

// The verdict's name in the JSON: no_change, one_control, several_controls, ambiguous,
// not_array_alone.
const char* verdict_key(Verdict v);

// "TWR 2 PHASE", "POWER", "GROUND OR SEASON" or "POWER OR GROUND".
std::string control_text(const Control& c);

// The evidence the verdict read, in words: "MP", "MP, MONITOR, COMMON POINT".
std::string evidence_text(const SolveResult& r);

}  // namespace darock
