// What the operating rules ask of a reading set that is not in tolerance, with the deadlines
// counted from the set's time: at variance, stop within 3 minutes unless the power is cut;
// a minor variation, every monitoring point within 24 hours and an STA within 30 days; a
// monitoring point above its limit, stop or cut the power within 3 hours and ask for an STA.
#pragma once

#include <string>
#include <vector>

#include "model/station.h"

namespace darock {

struct RuleAction {
    std::string rule;      // "73.62(b)"
    std::string what;      // the step, in words
    std::string deadline;  // "YYYY-MM-DDTHH:MM"; empty when the step has none
};

// Nothing for a set in tolerance (or one whose time is not valid).
std::vector<RuleAction> rule_actions(const ReadingSet& r);

}  // namespace darock
