#include "station/set_solve.h"

#include "insight/solver_fit.h"
#include "insight/solver_json.h"
#include "station/station_pattern.h"

namespace darock {

std::string solve_json_of(const Pattern& p, const ReadingSet& r, double meter_accuracy_pct) {
    if (r.mps.empty()) return {};
    ArrayState st = state_of(p);
    MpReadings readings{};
    for (const MpReading& q : r.mps)
        if (q.mp >= 1 && q.mp <= kMaxMps) readings[static_cast<size_t>(q.mp)] = q.field;
    SolveResult res = solve_verdict(st, readings, meter_accuracy_pct);
    // Its "text" is the verdict as the S command words it: the logbook shows it as stored.
    return solve_json(res).dump();
}

}  // namespace darock
