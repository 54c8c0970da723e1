// The solver's verdict of a reading set: its MP readings, its antenna-monitor readings and
// its common-point current against the pattern's licence, at the station's accuracies.
#pragma once

#include <optional>
#include <string>

#include "insight/solver_fit.h"
#include "model/station.h"

namespace darock {

struct StationSession;

// What the solver reads of set r: the MP fields, each tower's monitor ratio and phase against
// its licensed monitor values (the array's own where the licence gives none), the current
// against the pattern's licensed current, the monitor reference the pattern names.
SetObservations set_observations(const Pattern& p, const ReadingSet& r, const Station& s);

// The verdict of set r against pattern p (its reference fields as the array state takes them);
// none when the set holds no MP reading.
std::optional<SolveResult> solve_set(const Pattern& p, const ReadingSet& r, const Station& s);

// The latest reading set of the session's pattern, as observations for the S command; none
// when the pattern has no set yet (or the file cannot be read).
std::optional<SetObservations> latest_set_observations(StationSession& session);

}  // namespace darock
