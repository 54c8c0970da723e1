// The solver's verdict as JSON: what `darock solve --format json` prints and what the station
// file keeps with each reading set. Only the output and storage edges include this.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "model/solve_result.h"

namespace darock {

// "verdict" (no_change, one_control, several_controls, ambiguous, not_array_alone), "text",
// "controls" (per tower named: tower, field_pct, field_pct_sigma, phase_deg,
// phase_deg_sigma, fitted), "scale_pct"/"scale_pct_sigma", "power_pct"/"power_pct_sigma",
// "propagation_pct"/"propagation_pct_sigma" (each null when not in the answer),
// "evidence" (of "mp", "monitor", "common_point"), "assumes_single_drift",
// "reference_tower", "residual_rms_pct", "alternatives" (each {"controls", the common
// factors, "residual_rms_pct"}), and the figures behind them; for AMBIGUOUS "reason",
// "confounded" and the helpful reading.
nlohmann::json solve_json(const SolveResult& r);

// The verdict back from solve_json's JSON (as the station file keeps it); keys missing in
// what older files kept are read as their defaults. Nothing when it is not such an object.
std::optional<SolveResult> solve_result_from_json(const nlohmann::json& j);
std::optional<SolveResult> solve_result_from_text(const std::string& text);

}  // namespace darock
