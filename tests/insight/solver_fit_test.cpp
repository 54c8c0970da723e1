#include "insight/solver_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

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
    std::vector<Perturb> perturb;  // towers 2 and up; the others stay neutral
};

const std::vector<RecoverCase> kRecover = {
    {"2 towers, 4 MPs", {{1, 0, 0, 0}, {0.9, -110, 60, 100}}, {10, 95, 180, 300}, {{2, 1.05, 4.0}}},
    {"2 towers, exactly 2 MPs", {{1, 0, 0, 0}, {1.0, -90, 0, 90}}, {40, 120}, {{2, 0.96, -6.0}}},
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
     {{2, 1.04, 3.0}, {3, 0.98, -2.0}, {4, 1.05, 1.0}, {5, 0.97, 4.0}, {6, 1.02, -3.0}}},
};

TEST(SolverFit, RecoversAKnownPerturbationOfArraysOfTwoToSixTowers) {
    for (const auto& c : kRecover) {
        ArrayState st = make_array(c.towers, c.mp_az);
        take_readings(st, c.perturb);
        SolverResult r = solve_readings(st);
        ASSERT_EQ(r.status, FitStatus::Ok) << c.name;
        EXPECT_EQ(r.readings, static_cast<int>(c.mp_az.size())) << c.name;
        EXPECT_EQ(r.unknowns, 2 * (st.towers - 1)) << c.name;
        EXPECT_LT(r.rms, 1e-6) << c.name;
        EXPECT_GT(r.rms_neutral, 1e-3) << c.name;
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

// Random perturbations of every tower 2 and up: field factor 1 +/- amp % and phase
// +/- amp degrees, uniform. The generator is mt19937 (its output is fixed by the
// standard, unlike the library's distributions), mapped to -1 .. 1 by hand.
struct TrialSet {
    std::string name;
    std::vector<TowerSpec> towers;
    std::vector<double> mp_az;
    double amp;  // percent and degrees
    // With as many readings as unknowns (6 towers, 10 points: 10 of each) the readings
    // are 10 equations in 10 unknowns, and such a system has in general several exact
    // answers: the perturbation is one of them, but another may be nearer neutral, and
    // then the solver rightly takes that one. There every trial must instead find an
    // answer that reproduces the readings to 0.01 % RMS and that is no farther from
    // neutral than the perturbation itself. With more readings than unknowns (3 towers,
    // 6 points) the answer is unique and must be the perturbation.
    bool square;
};

const std::vector<TowerSpec> kThreeInLine = {{1, 0, 0, 0}, {1.4, -95, 20, 90}, {0.7, 170, 20, 180}};
const std::vector<double> kThreeMps = {0, 40, 80, 130, 200, 290};
const std::vector<TowerSpec> kSix = {{1, 0, 0, 0},       {1.5, -100, 0, 90},  {1.0, 160, 0, 180},
                                     {0.8, 20, 90, 120}, {1.2, -60, 90, 210}, {0.6, 110, 90, 300}};
const std::vector<double> kSixMps = {3, 38, 72, 109, 145, 181, 218, 254, 289, 326};

// ln factor and radians, squared and summed over towers 2 and up: how far an answer
// is from neutral.
double distance_from_neutral(const double* factor, const double* phase, int towers) {
    const double d2r = 3.14159265358979323846 / 180.0;
    double s = 0.0;
    for (int t = 2; t <= towers; ++t)
        s += std::log(factor[t]) * std::log(factor[t]) + (phase[t] * d2r) * (phase[t] * d2r);
    return s;
}

TEST(SolverFit, RandomPerturbationsAreFoundFromEveryStart) {
    const TrialSet sets[] = {
        {"3 towers in line, +/-10", kThreeInLine, kThreeMps, 10.0, false},
        {"3 towers in line, +/-25", kThreeInLine, kThreeMps, 25.0, false},
        {"6 towers, +/-10", kSix, kSixMps, 10.0, true},
        {"6 towers, +/-25", kSix, kSixMps, 25.0, true},
    };
    std::mt19937 rng(20240611u);
    auto uniform = [&rng] { return 2.0 * (static_cast<double>(rng()) / 4294967296.0) - 1.0; };
    for (const auto& set : sets) {
        for (int trial = 0; trial < 100; ++trial) {
            ArrayState st = make_array(set.towers, set.mp_az);
            std::vector<Perturb> perturb;
            for (int t = 2; t <= st.towers; ++t) {
                double f = 1.0 + set.amp / 100.0 * uniform();
                perturb.push_back({t, f, set.amp * uniform()});
            }
            take_readings(st, perturb);
            std::string what = set.name + ", trial " + std::to_string(trial) + ":";
            for (const auto& q : perturb)
                what += " " + std::to_string(q.factor) + "/" + std::to_string(q.phase);
            SolverResult r = solve_readings(st);
            ASSERT_EQ(r.status, FitStatus::Ok) << what;
            if (!set.square) {
                EXPECT_LT(r.rms, 1e-6) << what;
                for (const auto& q : perturb) {
                    EXPECT_NEAR(r.delta_fld[q.tower], q.factor, 0.001)
                        << what << " tower " << q.tower;
                    EXPECT_NEAR(r.delta_ph[q.tower], q.phase, 0.1) << what << " tower " << q.tower;
                }
                continue;
            }
            // The fitted adjustments set on the array must give today's readings, by the
            // test's own sum: the log of reading / fitted field, RMS over the points.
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
            EXPECT_LT(std::sqrt(s / st.mps), 1e-4) << what;
            double truth_f[kMaxTowers + 1], truth_p[kMaxTowers + 1];
            for (const auto& q : perturb) {
                truth_f[q.tower] = q.factor;
                truth_p[q.tower] = q.phase;
            }
            EXPECT_LE(distance_from_neutral(r.delta_fld, r.delta_ph, st.towers),
                      distance_from_neutral(truth_f, truth_p, st.towers) + 1e-6)
                << what;
        }
    }
}

TEST(SolverFit, OneMovedControlIsTheBestSingleControlAndNoOtherTies) {
    struct Case {
        int tower;
        bool phase;
        double value;
    };
    const Case cases[] = {{3, true, 3.0}, {2, false, 0.93}, {3, false, 1.12}, {2, true, -7.5}};
    for (const auto& c : cases) {
        ArrayState st = make_array({{1, 0, 0, 0}, {1.4, -95, 20, 90}, {0.7, 170, 20, 180}},
                                   {0, 40, 80, 130, 200, 290});
        take_readings(st, {{c.tower, c.phase ? 1.0 : c.value, c.phase ? c.value : 0.0}});
        SolverResult r = solve_readings(st);
        ASSERT_TRUE(r.have_best);
        EXPECT_EQ(r.best.tower, c.tower) << c.tower << (c.phase ? " phase " : " field ") << c.value;
        EXPECT_EQ(r.best.phase, c.phase) << c.tower << " " << c.value;
        EXPECT_NEAR(r.best.value, c.value, c.phase ? 0.1 : 0.001) << c.tower << " " << c.value;
        EXPECT_LT(r.best.rms, 1e-6);
        EXPECT_EQ(r.ties, 0) << c.tower << " " << c.value;
        ASSERT_EQ(r.status, FitStatus::Ok);
    }
}

TEST(SolverFit, ReadingsEqualToTheReferenceGiveNeutralAdjustments) {
    ArrayState st = make_array({{1, 0, 0, 0}, {1.4, -95, 20, 90}, {0.7, 170, 20, 180}},
                               {0, 40, 80, 130, 200, 290});
    take_readings(st, {});
    SolverResult r = solve_readings(st);
    ASSERT_EQ(r.status, FitStatus::Ok);
    EXPECT_LT(r.rms_neutral, 1e-9);
    for (int t = 1; t <= 3; ++t) {
        EXPECT_NEAR(r.delta_fld[t], 1.0, 1e-6) << t;
        EXPECT_NEAR(r.delta_ph[t], 0.0, 1e-5) << t;
    }
}

TEST(SolverFit, FewerReadingsThanUnknownsIsTooFewButStillNamesASingleControl) {
    // Three towers have four unknowns; three readings cannot fix them.
    ArrayState st =
        make_array({{1, 0, 0, 0}, {1.4, -95, 20, 90}, {0.7, 170, 20, 180}}, {0, 80, 200});
    take_readings(st, {{3, 1.0, 4.0}});
    SolverResult r = solve_readings(st);
    EXPECT_EQ(r.status, FitStatus::TooFew);
    EXPECT_EQ(r.readings, 3);
    EXPECT_EQ(r.unknowns, 4);
    EXPECT_TRUE(r.have_best);
    for (int t = 1; t <= 3; ++t) {
        EXPECT_EQ(r.delta_fld[t], 1.0);
        EXPECT_EQ(r.delta_ph[t], 0.0);
    }
    // One reading of a two-tower array: the field or the phase of tower 2 alone each
    // explain it exactly, so the two tie.
    ArrayState one = make_array({{1, 0, 0, 0}, {0.9, -110, 60, 100}}, {95});
    take_readings(one, {{2, 1.05, 0.0}});
    SolverResult r1 = solve_readings(one);
    EXPECT_EQ(r1.status, FitStatus::TooFew);
    EXPECT_TRUE(r1.have_best);
    EXPECT_LT(r1.best.rms, 1e-6);
    EXPECT_EQ(r1.ties, 1);
}

TEST(SolverFit, ReadingsThatCannotTellControlsApartAreSingular) {
    struct Case {
        std::string name;
        std::vector<TowerSpec> towers;
        std::vector<double> mp_az;
    };
    const Case cases[] = {
        // Three readings, all on one bearing: one equation, two unknowns.
        {"one bearing", {{1, 0, 0, 0}, {0.9, -110, 60, 100}}, {75, 75, 75}},
        // An in-line array on the north line, and points in mirror pairs about it: each
        // pair sees the same geometry, so six readings are only three equations.
        {"mirror pairs",
         {{1, 0, 0, 0}, {1.4, -95, 0, 90}, {0.7, 170, 0, 180}},
         {30, 330, 100, 260, 150, 210}},
    };
    for (const auto& c : cases) {
        ArrayState st = make_array(c.towers, c.mp_az);
        take_readings(st, {{2, 1.04, 2.0}});
        SolverResult r = solve_readings(st);
        EXPECT_EQ(r.status, FitStatus::Singular) << c.name;
        EXPECT_GE(r.readings, r.unknowns) << c.name;
        for (int t = 1; t <= st.towers; ++t) {
            EXPECT_EQ(r.delta_fld[t], 1.0) << c.name;
            EXPECT_EQ(r.delta_ph[t], 0.0) << c.name;
        }
    }
}

TEST(SolverFit, OnlyCompletePointsWithAReadingAndAReferenceCount) {
    ArrayState st = make_array({{1, 0, 0, 0}, {0.9, -110, 60, 100}}, {10, 95, 180, 300, 45});
    take_readings(st, {{2, 1.05, 4.0}});
    st.mp_dat[2] = kMissMpFld;   // incomplete
    st.have_reading[3] = false;  // not read today
    st.e_fld[4] = 0.0;           // no reference
    st.reading[5] = 500.0;       // read, but beyond the array's count
    st.mps = 4;
    SolverResult r = solve_readings(st);
    EXPECT_EQ(r.readings, 1);
    EXPECT_EQ(r.status, FitStatus::TooFew);

    ArrayState none = make_array({{1, 0, 0, 0}, {0.9, -110, 60, 100}}, {10, 95});
    SolverResult r0 = solve_readings(none);
    EXPECT_EQ(r0.status, FitStatus::NoReadings);
    EXPECT_FALSE(r0.have_best);
}

}  // namespace
}  // namespace darock
