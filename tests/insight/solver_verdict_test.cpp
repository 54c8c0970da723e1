// The verdict on today's readings: the simplest explanation the meter accuracy allows,
// its uncertainty, and whether the readings can tell it from another.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "insight/pattern_test_sum.h"
#include "insight/solver_fit.h"

namespace darock {
namespace {

using testing::indep_field;
using testing::make_array;
using testing::TowerSpec;

struct Drift {
    int tower;
    double factor;  // field adjustment factor
    double phase;   // degrees
};

// The readings the meter would show with the towers drifted, by the test's own sum, each
// scaled by (1 + noise[m]) when noise is given.
MpReadings readings_with(const ArrayState& st, const std::vector<Drift>& drift,
                         const std::vector<double>& noise = {}) {
    ArrayState moved = st;
    for (const auto& d : drift) {
        moved.delta_fld[d.tower] = d.factor;
        moved.delta_ph[d.tower] = d.phase;
    }
    MpReadings r;
    for (int m = 1; m <= st.mps; ++m) {
        double v = st.mp_fld[m] * indep_field(moved, st.mp_az[m], true) /
                   indep_field(st, st.mp_az[m], false);
        if (!noise.empty()) v *= 1.0 + noise[m - 1];
        r[m] = v;
    }
    return r;
}

const std::vector<TowerSpec> kThree = {{1, 0, 0, 0}, {1.4, -95, 20, 90}, {0.7, 170, 20, 180}};
const std::vector<double> kSixMps = {0, 40, 80, 130, 200, 290};

TEST(SolverVerdict, Scratch) {
    ArrayState st = make_array(kThree, kSixMps);
    for (auto d :
         std::vector<Drift>{{3, 1.0, 4.0}, {2, 1.08, 0.0}, {2, 1.0, 0.0}, {2, 1.05, 3.0}}) {
        SolveResult r = solve_verdict(st, readings_with(st, {d}));
        std::printf("%s\n%s\n", verdict_line(r, "+-").c_str(), solve_json(r).dump().c_str());
    }
    MpReadings wild;
    for (int m = 1; m <= 6; ++m) wild[m] = m % 2 ? 150.0 : 60.0;
    SolveResult r = solve_verdict(st, wild);
    std::printf("%s\n", verdict_line(r, "+-").c_str());
}

}  // namespace
}  // namespace darock
