/*
 * Turns a reading set and its pattern's licence into the solver's input and asks it for a verdict.
 * Readings are placed by their own MP or tower number, so slot 1 holds number 1, and numbers out
 * of range are dropped. The last stored set can be turned into the same input.
 */
#include "station/set_solve.h"

#include <vector>

#include "station/station_pattern.h"
#include "station/station_session.h"

namespace darock {

SetObservations set_observations(const Pattern& p, const ReadingSet& r, const Station& s) {
    SetObservations obs;
    for (const MpReading& q : r.mps)
        if (q.mp >= 1 && q.mp <= kMaxMps) obs.mp[static_cast<size_t>(q.mp)] = q.field;
    obs.meter_accuracy_pct = s.meter_accuracy_pct;
    obs.monitor_ratio_acc_pct = s.monitor_ratio_acc_pct;
    obs.monitor_phase_acc_deg = s.monitor_phase_acc_deg;
    for (const StationTower& t : p.towers)
        if (t.n >= 1 && t.n <= kMaxTowers)
            obs.licensed_monitor[static_cast<size_t>(t.n)] = {t.monitor_ratio, t.monitor_phase};
    for (const MonitorReading& w : r.towers)
        if (w.tower >= 1 && w.tower <= kMaxTowers)
            obs.monitor[static_cast<size_t>(w.tower)] = {w.ratio, w.phase};
    // 0, which is no tower's number, stands for a pattern that names no reference.
    obs.reference_tower = p.monitor_reference.value_or(0);
    obs.current_a = r.common_point_a;
    obs.licensed_current_a = p.licensed_current_a;
    return obs;
}

std::optional<SolveResult> solve_set(const Pattern& p, const ReadingSet& r, const Station& s) {
    // Monitor or current readings alone are not solved: without an MP field there is no verdict.
    if (r.mps.empty()) return std::nullopt;
    return solve_verdict(state_of(p), set_observations(p, r, s));
}

std::optional<SetObservations> latest_set_observations(StationSession& session) {
    if (!session.db) return std::nullopt;
    std::vector<ReadingSet> sets;
    if (!session.db->load_readings(session.pattern.name, "", "", sets) || sets.empty())
        return std::nullopt;
    // The sets come in time order: the last is the latest.
    return set_observations(session.pattern, sets.back(), session.station);
}

}  // namespace darock
