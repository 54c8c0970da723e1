#include "insight/solver_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "insight/pattern_test_sum.h"

namespace darock {
namespace {

using testing::indep_field;
using testing::make_array;
using testing::TowerSpec;

struct Perturb {
    int tower;
    double factor;  // field adjustment factor
    double phase;   // degrees
};

// The recovery of known drifts by the verdict: exact readings of arrays of 2 to 6 towers
// with several controls moved, the drift found checked against the perturbation and the
// readings it gives checked by the test's own field sum.

// Today's readings as the field meter would show them: each point's reference field
// scaled by how the perturbed array's field there compares with the reference array's,
// both by the test's own complex sum.
void take_readings(ArrayState& st, const std::vector<Perturb>& p) {
    ArrayState moved = st;
    for (const auto& q : p) {
        moved.delta_fld[q.tower] = q.factor;
        moved.delta_ph[q.tower] = q.phase;
    }
    for (int m = 1; m <= st.mps; ++m) {
        st.reading[m] = st.mp_fld[m] * indep_field(moved, st.mp_az[m], true) /
                        indep_field(st, st.mp_az[m], false);
        st.have_reading[m] = true;
    }
}

struct RecoverCase {
    std::string name;
    std::vector<TowerSpec> towers;
    std::vector<double> mp_az;
    std::vector<Perturb> perturb;         // towers 2 and up; the others stay neutral
    std::vector<int> monitor_phase = {};  // towers whose monitor phase is read too
};

const std::vector<RecoverCase> kRecover = {
    {"2 towers, 4 MPs", {{1, 0, 0, 0}, {0.9, -110, 60, 100}}, {10, 95, 180, 300}, {{2, 1.05, 4.0}}},
    {"2 towers, 2 MPs", {{1, 0, 0, 0}, {1.0, -90, 0, 90}}, {40, 120}, {{2, 0.96, -6.0}}},
    {"3 towers, 6 MPs",
     {{1, 0, 0, 0}, {1.4, -95, 20, 90}, {0.7, 170, 20, 180}},
     {0, 40, 80, 130, 200, 290},
     {{2, 0.97, -3.0}, {3, 1.06, 5.0}}},
    {"4 towers, 8 MPs",
     {{1, 0, 0, 0}, {1.8, -100, 110, 90}, {1.3, -190, 60, 180}, {0.6, 80, 150, 200}},
     {5, 50, 95, 140, 185, 230, 275, 320},
     {{2, 1.03, 2.5}, {3, 0.95, -4.0}, {4, 1.08, 7.0}}},
    {"5 towers, 9 MPs",
     {{1, 0, 0, 0},
      {1.2, 95, 45, 90},
      {0.9, -170, 45, 180},
      {1.1, 60, 135, 110},
      {0.5, -80, 225, 140}},
     {0, 35, 70, 110, 150, 190, 230, 275, 320},
     {{2, 1.02, -1.5}, {4, 0.94, 3.0}, {5, 1.10, -8.0}}},
    {"6 towers, 10 MPs",
     {{1, 0, 0, 0},
      {1.5, -100, 0, 90},
      {1.0, 160, 0, 180},
      {0.8, 20, 90, 120},
      {1.2, -60, 90, 210},
      {0.6, 110, 90, 300}},
     {3, 38, 72, 109, 145, 181, 218, 254, 289, 326},
     {{2, 1.04, 3.0}, {3, 0.98, -2.0}, {4, 1.05, 1.0}, {5, 0.97, 4.0}, {6, 1.02, -3.0}},
     {2, 3}},
};

// The monitor as it would read the perturbed towers against tower 1 (the array's own ratios
// and phases, as for an array data file): every tower's ratio, and the phase of `phases`.
// With the MP readings alone, a tower's field and the common scale of the points are often
// near enough alike that the readings cannot choose between them (rightly AMBIGUOUS); the
// monitor's ratios tell them apart, and the phases are left to the MP readings.
void read_monitor(const ArrayState& st, const std::vector<Perturb>& p,
                  const std::vector<int>& phases, SetObservations& obs) {
    auto drift = [&](int t) {
        for (const auto& q : p)
            if (q.tower == t) return q;
        return Perturb{t, 1.0, 0.0};
    };
    for (int t = 2; t <= st.towers; ++t)
        obs.monitor[t].ratio = st.fld[t] / st.fld[1] * drift(t).factor;
    for (int t : phases) obs.monitor[t].phase = st.ph[t] - st.ph[1] + drift(t).phase;
}

// The RMS over the points of ln(reading / field of the array with the verdict's
// adjustments), by the test's own sum.
double rms_misfit(const ArrayState& st, const SolveResult& r) {
    ArrayState fitted = st;
    for (int t = 1; t <= st.towers; ++t) {
        fitted.delta_fld[t] = r.delta_fld[t];
        fitted.delta_ph[t] = r.delta_ph[t];
    }
    double s = 0.0;
    for (int m = 1; m <= st.mps; ++m) {
        double want = st.reading[m] / st.mp_fld[m] * st.e_fld[m];
        double l = std::log(indep_field(fitted, st.mp_az[m], true) / want);
        s += l * l;
    }
    return std::sqrt(s / st.mps);
}

// Exact readings at the finest meter accuracy accepted (0.1 %).
SetObservations observations(const ArrayState& st) {
    SetObservations obs;
    obs.mp = readings_of(st);
    obs.meter_accuracy_pct = kMeterAccuracyMin;
    return obs;
}

TEST(SolverFit, RecoversAKnownPerturbationOfArraysOfTwoToSixTowers) {
    for (const auto& c : kRecover) {
        ArrayState st = make_array(c.towers, c.mp_az);
        take_readings(st, c.perturb);
        SetObservations obs = observations(st);
        read_monitor(st, c.perturb, c.monitor_phase, obs);
        SolveResult r = solve_verdict(st, obs);
        ASSERT_EQ(r.verdict, Verdict::SeveralControls) << c.name << ": " << verdict_line(r, "+-");
        EXPECT_EQ(r.mp_readings, static_cast<int>(c.mp_az.size())) << c.name;
        EXPECT_EQ(r.unknowns, 2 * (st.towers - 1) + 1) << c.name;
        EXPECT_FALSE(r.assumes_single_drift) << c.name;
        EXPECT_FALSE(r.answer.scale) << c.name << ": no common factor moved";
        EXPECT_LT(rms_misfit(st, r), 1e-6) << c.name;
        for (int t = 1; t <= st.towers; ++t) {
            double factor = 1.0, phase = 0.0;
            for (const auto& q : c.perturb)
                if (q.tower == t) {
                    factor = q.factor;
                    phase = q.phase;
                }
            // 0.1 % of the field and 0.1 degree, as an engineer would set them.
            EXPECT_NEAR(r.delta_fld[t], factor, 0.001) << c.name << " tower " << t;
            EXPECT_NEAR(r.delta_ph[t], phase, 0.1) << c.name << " tower " << t;
        }
    }
}

// Random perturbations of every tower 2 and up within the drift limits: field factor
// 1 +/- 8 % and phase +/- 8 degrees, uniform, read exactly. The generator is mt19937 (its
// output is fixed by the standard, unlike the library's distributions), mapped to -1 .. 1
// by hand. Three towers in line with 6 points, and six towers with 10 points and the
// monitor's phase of towers 2 and 3 besides every ratio.
TEST(SolverFit, RandomPerturbationsOfEveryTowerAreFound) {
    struct TrialSet {
        std::string name;
        std::vector<TowerSpec> towers;
        std::vector<double> mp_az;
        std::vector<int> monitor;
        int trials;
    };
    const TrialSet sets[] = {
        {"3 towers in line",
         {{1, 0, 0, 0}, {1.4, -95, 20, 90}, {0.7, 170, 20, 180}},
         {0, 40, 80, 130, 200, 290},
         {},
         40},
        {"6 towers",
         {{1, 0, 0, 0},
          {1.5, -100, 0, 90},
          {1.0, 160, 0, 180},
          {0.8, 20, 90, 120},
          {1.2, -60, 90, 210},
          {0.6, 110, 90, 300}},
         {3, 38, 72, 109, 145, 181, 218, 254, 289, 326},
         {2, 3},
         10},
    };
    std::mt19937 rng(20240611u);
    auto uniform = [&rng] { return 2.0 * (static_cast<double>(rng()) / 4294967296.0) - 1.0; };
    for (const auto& set : sets) {
        for (int trial = 0; trial < set.trials; ++trial) {
            ArrayState st = make_array(set.towers, set.mp_az);
            std::vector<Perturb> perturb;
            for (int t = 2; t <= st.towers; ++t) {
                double f = 1.0 + 0.08 * uniform();
                perturb.push_back({t, f, 8.0 * uniform()});
            }
            take_readings(st, perturb);
            SetObservations obs = observations(st);
            read_monitor(st, perturb, set.monitor, obs);
            SolveResult r = solve_verdict(st, obs);
            std::string what =
                set.name + ", trial " + std::to_string(trial) + ": " + verdict_line(r, "+-");
            ASSERT_EQ(r.verdict, Verdict::SeveralControls) << what;
            EXPECT_LT(rms_misfit(st, r), 1e-6) << what;
            for (const auto& q : perturb) {
                EXPECT_NEAR(r.delta_fld[q.tower], q.factor, 0.001) << what << " tower " << q.tower;
                EXPECT_NEAR(r.delta_ph[q.tower], q.phase, 0.1) << what << " tower " << q.tower;
            }
        }
    }
}

// An in-line array on the north line, and points in mirror pairs about it: each pair sees
// the same geometry, so six readings are only three equations and cannot place four tower
// unknowns; and with all three points on one bearing, one equation.
TEST(SolverFit, ReadingsThatCannotTellControlsApartAreNeverAConfidentAnswer) {
    struct Case {
        std::string name;
        std::vector<TowerSpec> towers;
        std::vector<double> mp_az;
    };
    const Case cases[] = {
        {"one bearing", {{1, 0, 0, 0}, {0.9, -110, 60, 100}}, {75, 75, 75}},
        {"mirror pairs",
         {{1, 0, 0, 0}, {1.4, -95, 0, 90}, {0.7, 170, 0, 180}},
         {30, 330, 100, 260, 150, 210}},
    };
    for (const auto& c : cases) {
        ArrayState st = make_array(c.towers, c.mp_az);
        take_readings(st, {{2, 1.04, 2.0}});
        SolveResult r = solve_verdict(st, observations(st));
        std::string what = c.name + ": " + verdict_line(r, "+-");
        EXPECT_TRUE(r.verdict == Verdict::Ambiguous ||
                    (r.verdict == Verdict::OneControl && r.assumes_single_drift))
            << what;
        EXPECT_NE(r.verdict, Verdict::SeveralControls) << what;
    }
}

}  // namespace
}  // namespace darock
