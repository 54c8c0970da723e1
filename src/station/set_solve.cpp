#include "station/set_solve.h"

#include "insight/solver_fit.h"
#include "station/station_pattern.h"

namespace darock {

std::string solve_json_of(const Pattern& p, const ReadingSet& r) {
    if (r.mps.empty()) return {};
    ArrayState st = state_of(p);
    MpReadings readings{};
    for (const MpReading& q : r.mps)
        if (q.mp >= 1 && q.mp <= kMaxMps) readings[static_cast<size_t>(q.mp)] = q.field;
    SolveResult res = solve_verdict(st, readings, kDefaultMeterAccuracyPct);
    nlohmann::json j = solve_json(res);
    // The verdict as the S command words it, so that the logbook need not solve again.
    j["line"] = verdict_line(res, "\u00b1");
    return j.dump();
}

}  // namespace darock
