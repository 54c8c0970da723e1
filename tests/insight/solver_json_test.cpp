// The verdict as the station file keeps it: written as JSON and read back to the same
// verdict, and the JSON of files written before the monitor was read still read.
#include "insight/solver_json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "insight/pattern_test_sum.h"
#include "insight/solver_fit.h"

namespace darock {
namespace {

using testing::indep_field;
using testing::make_array;

TEST(SolverJson, EveryVerdictReadsBackAsWritten) {
    ArrayState st = make_array({{1.0, -128.5, 0, 0}, {1.89, 0.0, 285, 110}, {1.0, 128.5, 285, 220}},
                               {5, 225, 350, 190, 245});
    auto set_with = [&](double phase2, double scale, bool monitor, std::optional<double> current) {
        ArrayState moved = st;
        moved.delta_ph[2] = phase2;
        SetObservations o;
        for (int m = 1; m <= st.mps; ++m)
            o.mp[m] = scale * st.mp_fld[m] * indep_field(moved, st.mp_az[m], true) /
                      indep_field(st, st.mp_az[m], false);
        if (monitor) {
            o.monitor[2] = {1.89, 128.5 + phase2};
            o.monitor[3] = {1.0, -103.0};
        }
        o.current_a = current;
        o.licensed_current_a = 4.0;
        o.meter_accuracy_pct = 0.5;
        return solve_verdict(st, o);
    };
    const std::vector<SolveResult> verdicts = {
        set_with(0.0, 1.0, true, std::nullopt),   // no change
        set_with(2.0, 1.0, true, std::nullopt),   // one control
        set_with(2.0, 1.0, false, std::nullopt),  // ambiguous: the mirror pair
        set_with(0.0, 1.1, true, 4.0),            // the propagation
        set_with(0.0, 1.4, true, 4.0),            // not the array alone
    };
    for (const SolveResult& r : verdicts) {
        nlohmann::json j = solve_json(r);
        std::optional<SolveResult> back = solve_result_from_json(j);
        ASSERT_TRUE(back) << j.dump();
        EXPECT_EQ(solve_json(*back).dump(), j.dump());
        EXPECT_EQ(verdict_line(*back, "+-", 80), verdict_line(r, "+-", 80));
    }
}

// A set stored by the darock before the monitor was read: its words are what it showed.
TEST(SolverJson, AVerdictOfAnOlderFileIsReadWithItsWords) {
    const std::string old = R"({"verdict":"one_control",
        "text":"ONE CONTROL: TWR 2 PHASE +4.0 DEG \u00b10.3 DRIFTED - CORRECT BY -4.0 DEG",
        "controls":[{"tower":2,"field_pct":0.0,"field_pct_sigma":0.0,"phase_deg":4.0,
                     "phase_deg_sigma":0.3,"fitted":["phase"]}],
        "residual_rms_pct":0.1,"chi_square":0.5,"degrees_of_freedom":5,"chi_square_limit":11.07,
        "meter_accuracy_pct":2.0,"readings":6,"unknowns":4,"alternatives":[]})";
    std::optional<SolveResult> r = solve_result_from_text(old);
    ASSERT_TRUE(r);
    EXPECT_EQ(verdict_line(*r, "\u00b1"),
              "ONE CONTROL: TWR 2 PHASE +4.0 DEG \u00b10.3 DRIFTED - CORRECT BY -4.0 DEG");
    EXPECT_EQ(r->mp_readings, 6);
    EXPECT_EQ(r->monitor_readings, 0);
    const std::string ambiguous = R"({"verdict":"ambiguous","reason":"alternatives",
        "controls":[],"alternatives":[{"controls":[],"residual_rms_pct":0.2}],
        "confounded":[{"tower":2,"control":"field"},{"tower":2,"control":"phase"}],
        "helpful_mp":3,"helpful_bearing_deg":null,"readings":4,"unknowns":2})";
    r = solve_result_from_text(ambiguous);
    ASSERT_TRUE(r);
    EXPECT_EQ(verdict_line(*r, "+-"),
              "AMBIGUOUS: 2 ANSWERS FIT AS WELL - TWR 2 FIELD, TWR 2 PHASE - READ MP 3");
    for (const char* bad : {"", "null", "[]", "{}", R"({"verdict":"maybe"})", "{not json"})
        EXPECT_FALSE(solve_result_from_text(bad)) << bad;
}

}  // namespace
}  // namespace darock
