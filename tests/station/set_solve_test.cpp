// The solver's verdict of a reading set read whole: the set's MP fields, monitor readings
// and common-point current against the pattern's licence, as a set is added and as the
// logbook shows it.
#include "station/set_solve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/vector_calc.h"
#include "insight/solver_json.h"
#include "station/logbook_view.h"
#include "station/station_db.h"
#include "station/station_pattern.h"
#include "station/verdict.h"

namespace darock {
namespace {

// The example station the build makes beside the program: the 73.150(c) array with its
// licence, a month of sets in which tower 2's phase drifts from its licensed 128.5 degrees
// on the monitor to 131.7, is set back by an adjustment on 20 December and drifts again to
// 129.6; one slip on 25 December is voided.
std::string example_path() {
    std::string bin = DAROCK_BINARY;
    return bin.substr(0, bin.rfind('/') + 1) + "KDAR-example.darock";
}

TEST(SetSolve, TheExampleStationsDriftedSetsReadOneControlTowerTwoPhaseInTheLogbook) {
    StationDb::Status status{};
    std::string why;
    auto db = StationDb::open(example_path(), status, why);
    ASSERT_TRUE(db) << example_path();
    std::vector<ReadingSet> sets;
    ASSERT_TRUE(db->load_readings("DAY", "", "", sets));
    ASSERT_EQ(sets.size(), 31u);
    int drifted = 0;
    for (const ReadingSet& r : sets) {
        if (!r.live()) continue;  // the voided slip
        double dev = 0.0;
        for (const MonitorReading& w : r.towers)
            if (w.tower == 2 && w.phase) dev = *w.phase - 128.5;
        const std::optional<SolveResult>& v = r.solve;
        ASSERT_TRUE(v) << r.time;
        // A drift of 2 monitor sigmas (0.5 degrees each) and more, read with the MP fields,
        // must show.
        if (dev < 1.0) continue;
        ++drifted;
        std::string text = reading_set_text(r);
        EXPECT_NE(text.find("Solver: ONE CONTROL: TWR 2 PHASE +"), std::string::npos)
            << r.time << "\n"
            << text;
        ASSERT_EQ(v->verdict, Verdict::OneControl) << r.time;
        const TowerDrift& td = v->answer.towers.at(0);
        EXPECT_EQ(td.tower, 2);
        EXPECT_LE(std::fabs(td.phase_deg - dev), 2.0 * td.phase_deg_sigma) << r.time;
        EXPECT_EQ(v->monitor_readings, 4) << r.time << ": towers 2 and 3, ratio and phase";
    }
    EXPECT_EQ(drifted, 17) << "the sets of 7 to 20 and of 28 to 30 December";
}
// The example array as a pattern with a licence: monitor values against tower 1, the
// licensed common-point current 4.47 A, the monitor's reference named.
Pattern example_pattern() {
    Pattern p;
    p.name = "DAY";
    const double f[] = {1.0, 1.89, 1.0}, ph[] = {-128.5, 0.0, 128.5}, az[] = {0, 285, 285},
                 sp[] = {0, 110, 220}, ratio[] = {1.0, 1.89, 1.0}, mon[] = {0.0, 128.5, -103.0};
    for (int t = 0; t < 3; ++t) {
        StationTower w;
        w.n = t + 1;
        w.fld = f[t];
        w.ph = ph[t];
        w.az = az[t];
        w.sp = sp[t];
        w.monitor_ratio = ratio[t];
        w.monitor_phase = mon[t];
        p.towers.push_back(w);
    }
    const double bearing[] = {5, 225, 350, 190, 245}, ref[] = {8.2, 4.3, 4.1, 12.6, 6.1};
    for (int m = 0; m < 5; ++m) p.mps.push_back({m + 1, bearing[m], ref[m], 0, "", {}});
    p.licensed_current_a = 4.47;
    return p;
}

TEST(SetSolve, TheSetsMonitorAndCurrentAreReadAgainstTheLicenceAtTheStationsAccuracies) {
    Pattern p = example_pattern();
    Station s;
    s.meter_accuracy_pct = 3.0;
    s.monitor_ratio_acc_pct = 2.0;
    s.monitor_phase_acc_deg = 0.25;
    ReadingSet r;
    r.mps = {{1, 9.02}, {2, 4.73}, {3, 4.51}, {4, 13.86}, {5, 6.71}};  // every MP 10 % up
    r.towers = {{1, 1.0, 0.0}, {2, 1.89, 128.5}, {3, 1.0, -103.0}};
    r.common_point_a = 4.47;
    SetObservations o = set_observations(p, r, s);
    EXPECT_EQ(o.meter_accuracy_pct, 3.0);
    EXPECT_EQ(o.monitor_ratio_acc_pct, 2.0);
    EXPECT_EQ(o.monitor_phase_acc_deg, 0.25);
    EXPECT_EQ(o.licensed_monitor[2].phase, 128.5);
    EXPECT_EQ(o.monitor[3].phase, -103.0);
    EXPECT_EQ(o.licensed_current_a, 4.47);
    EXPECT_EQ(o.current_a, 4.47);
    EXPECT_EQ(o.reference_tower, 0);
    // The current as licensed, the fields 10 % up: the ground or the season.
    std::optional<SolveResult> v = solve_set(p, r, s);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->verdict, Verdict::OneControl) << verdict_line(*v, "+-");
    EXPECT_TRUE(v->answer.propagation) << verdict_line(*v, "+-");
    EXPECT_TRUE(v->common_point);
    // Stored and read back, the verdict says the same.
    std::optional<SolveResult> back = solve_result_from_json(solve_json(*v));
    ASSERT_TRUE(back);
    EXPECT_EQ(verdict_line(*back, "+-"), verdict_line(*v, "+-"));
    EXPECT_EQ(back->answer.propagation->pct, v->answer.propagation->pct);

    // Tower 2 the monitor's reference (licensed values against it), tower 1 drifted.
    p.monitor_reference = 2;
    p.towers[0].monitor_ratio = 1.0 / 1.89;
    p.towers[0].monitor_phase = -128.5;
    p.towers[1].monitor_ratio = 1.0;
    p.towers[1].monitor_phase = 0.0;
    p.towers[2].monitor_ratio = 1.0 / 1.89;
    p.towers[2].monitor_phase = 128.5;
    r.towers = {{1, 1.0 / 1.89, -124.3}, {3, 1.0 / 1.89, 128.5}};
    r.mps.clear();
    ArrayState st = state_of(p);
    ArrayState moved = st;
    moved.delta_ph[1] = 4.2;
    for (int m = 1; m <= 5; ++m)
        r.mps.push_back({m, st.mp_fld[m] * resultant(moved, m) / resultant(st, m)});
    v = solve_set(p, r, s);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->reference_tower, 2);
    ASSERT_EQ(v->verdict, Verdict::OneControl) << verdict_line(*v, "+-");
    EXPECT_EQ(v->answer.towers.at(0).tower, 1) << verdict_line(*v, "+-");
    EXPECT_NEAR(v->answer.towers.at(0).phase_deg, 4.2, 0.3);
    // No MP reading, no verdict.
    r.mps.clear();
    EXPECT_FALSE(solve_set(p, r, s));
}

}  // namespace
}  // namespace darock
