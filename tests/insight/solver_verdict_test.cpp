// The verdict on today's readings: the simplest explanation the meter accuracy allows,
// its uncertainty, and whether the readings can tell it from another.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "insight/pattern_test_sum.h"
#include "insight/solver_fit.h"
#include "insight/solver_json.h"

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

// mt19937's output is fixed by the standard (the library's distributions are not), so the
// trials are the same everywhere; mapped to [0, 1) by hand.
struct Rng {
    std::mt19937 g;
    explicit Rng(uint32_t seed) : g(seed) {}
    double unit() { return static_cast<double>(g()) / 4294967296.0; }
    double in(double lo, double hi) { return lo + (hi - lo) * unit(); }
    int pick(int n) { return static_cast<int>(g() % static_cast<uint32_t>(n)); }
};

// A random array of `towers` towers (tower 1 the reference at the centre) with `mps`
// monitoring points spread around the compass.
ArrayState random_array(Rng& rng, int towers, int mps) {
    std::vector<TowerSpec> spec = {{1, 0, 0, 0}};
    for (int t = 2; t <= towers; ++t)
        spec.push_back({rng.in(0.5, 1.5), rng.in(-180, 180), rng.in(0, 360), rng.in(60, 300)});
    std::vector<double> az;
    double start = rng.in(0, 360);
    for (int m = 0; m < mps; ++m)
        az.push_back(std::fmod(start + 360.0 * m / mps + rng.in(0, 20), 360));
    return make_array(spec, az);
}

// RMS over the points of ln(reading / reference field), in units of the meter accuracy:
// how far the readings stand from the reference.
double departure(const ArrayState& st, const MpReadings& r, double acc_pct) {
    double s = 0.0;
    for (int m = 1; m <= st.mps; ++m) s += std::pow(std::log(*r[m] / st.mp_fld[m]), 2);
    return std::sqrt(s / st.mps) / (acc_pct / 100.0);
}

// Seeded random arrays of 2 to 6 towers, 10 points, one control drifted by 4 to 12 % or 3
// to 8 degrees (drifts the points can see: the readings stand at least 2 meter accuracies
// RMS from the reference, else NO CHANGE would be right), read exactly and with noise
// uniform within the meter accuracy (2 %). The verdict must be ONE CONTROL naming that
// control, with the drift within 2 sigma of the truth, in at least 95 % of the trials.
TEST(SolverVerdict, OneDriftedControlIsNamedWithinTwoSigmaInRandomArrays) {
    Rng rng(20261230u);
    constexpr int kTrialsPerSize = 40;  // 5 sizes x 40 trials x 2 (exact, noisy) = 400
    constexpr double kAcc = 2.0;
    int trials = 0, good = 0;
    std::string misses;
    for (int towers = 2; towers <= 6; ++towers) {
        for (int trial = 0; trial < kTrialsPerSize; ++trial) {
            ArrayState st = random_array(rng, towers, 10);
            Drift d{};
            bool phase = false;
            double truth = 0.0;
            MpReadings exact;
            do {
                d = {2 + rng.pick(towers - 1), 1.0, 0.0};
                phase = rng.pick(2) == 1;
                double sign = rng.pick(2) ? 1.0 : -1.0;
                truth = sign * (phase ? rng.in(3, 8) : rng.in(4, 12));
                if (phase)
                    d.phase = truth;
                else
                    d.factor = 1.0 + truth / 100.0;
                exact = readings_with(st, {d});
            } while (departure(st, exact, kAcc) < 2.0);
            std::vector<double> noise;
            for (int m = 0; m < st.mps; ++m) noise.push_back(kAcc / 100.0 * rng.in(-1, 1));
            for (const MpReadings& r : {exact, readings_with(st, {d}, noise)}) {
                ++trials;
                SolveResult res = solve_verdict(st, r, kAcc);
                bool ok = res.verdict == Verdict::OneControl && res.answer.towers.size() == 1 &&
                          res.answer.towers[0].tower == d.tower;
                if (ok) {
                    const TowerDrift& td = res.answer.towers[0];
                    ok = phase ? td.phase_fitted &&
                                     std::fabs(td.phase_deg - truth) <= 2.0 * td.phase_deg_sigma
                               : td.field_fitted &&
                                     std::fabs(td.field_pct - truth) <= 2.0 * td.field_pct_sigma;
                }
                good += ok;
                if (!ok)
                    misses += strprintf("\n  %d towers, TWR %d %s %+.2f: %s", towers, d.tower,
                                        phase ? "PHASE" : "FIELD", truth,
                                        verdict_line(res, "+-").c_str());
            }
        }
    }
    EXPECT_EQ(trials, 400);
    EXPECT_GE(good, 380) << good << " of " << trials << " right; missed:" << misses;
    std::printf("one control: %d of %d right%s\n", good, trials, misses.c_str());
}

// The chi-square of readings r against the array with control (tower, phase) alone at v
// (percent or degrees), by the test's own field sum, at meter accuracy acc_pct.
double chi2_single(const ArrayState& st, const MpReadings& r, int tower, bool phase, double v,
                   double acc_pct) {
    ArrayState moved = st;
    if (phase)
        moved.delta_ph[tower] = v;
    else
        moved.delta_fld[tower] = 1.0 + v / 100.0;
    double s = 0.0;
    for (int m = 1; m <= st.mps; ++m) {
        double model = st.mp_fld[m] * indep_field(moved, st.mp_az[m], true) /
                       indep_field(st, st.mp_az[m], false);
        s += std::pow(std::log(*r[m] / model), 2);
    }
    return s / std::pow(acc_pct / 100.0, 2);
}

// The lowest chi-square of one control alone within the drift limits (15 % or 10
// degrees): a scan in steps of a hundredth of the range, then a golden-section search
// around the lowest step.
double best_chi2_single(const ArrayState& st, const MpReadings& r, int tower, bool phase,
                        double acc_pct) {
    const double lim = phase ? 10.0 : 15.0;
    double best_v = -lim, best = INFINITY;
    for (int i = 0; i <= 100; ++i) {
        double v = -lim + 2.0 * lim * i / 100;
        if (double c = chi2_single(st, r, tower, phase, v, acc_pct); c < best) {
            best = c;
            best_v = v;
        }
    }
    double lo = std::max(-lim, best_v - 0.02 * lim), hi = std::min(lim, best_v + 0.02 * lim);
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    for (int it = 0; it < 50; ++it) {
        double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
        if (chi2_single(st, r, tower, phase, a, acc_pct) <
            chi2_single(st, r, tower, phase, b, acc_pct))
            hi = b;
        else
            lo = a;
    }
    return std::min(best, chi2_single(st, r, tower, phase, 0.5 * (lo + hi), acc_pct));
}

// With as many MP readings as tower unknowns (one fewer than all the unknowns, with the
// common scale) the readings cannot fix every unknown. Readings from one drifted control
// (4 to 12 %, 3 to 8 degrees) and from a drift of every control (4 to 10 %, 3 to 8
// degrees), with noise within 1 %:
// - ONE CONTROL says it assumes a single drift ("IF ONLY ONE CONTROL MOVED") and names a
//   reading that would help; no other control alone, found by the test's own scan, may fit
//   as well (a chi-square within 2 of the named one's);
// - never SEVERAL CONTROLS, as other mixes could fit as well unseen, nor NOT THE ARRAY ALONE,
//   as the drift is within the limits;
// - otherwise AMBIGUOUS (naming the controls), or NO CHANGE.
TEST(SolverVerdict, FewerReadingsThanUnknownsNeverGiveAnUnqualifiedAnswer) {
    Rng rng(7310u);
    int one = 0, ambiguous = 0, other = 0;
    for (int towers = 2; towers <= 6; ++towers) {
        for (int trial = 0; trial < 20; ++trial) {
            ArrayState st = random_array(rng, towers, 2 * (towers - 1));
            std::vector<Drift> drift;
            bool every = trial % 2 == 1;
            if (every) {
                for (int t = 2; t <= towers; ++t) {
                    double f = (rng.pick(2) ? 1 : -1) * rng.in(4, 10);
                    double ph = (rng.pick(2) ? 1 : -1) * rng.in(3, 8);
                    drift.push_back({t, 1.0 + f / 100.0, ph});
                }
            } else {
                int t = 2 + rng.pick(towers - 1);
                double v = (rng.pick(2) ? 1 : -1) * rng.in(3, 8);
                drift.push_back(rng.pick(2) ? Drift{t, 1.0, v}
                                            : Drift{t, 1.0 + 1.5 * v / 100.0, 0.0});
            }
            std::vector<double> noise;
            for (int m = 0; m < st.mps; ++m) noise.push_back(0.01 * rng.in(-1, 1));
            MpReadings r = readings_with(st, drift, noise);
            SolveResult res = solve_verdict(st, r, 2.0);
            std::string what =
                strprintf("%d towers, trial %d: ", towers, trial) + verdict_line(res, "+-");
            EXPECT_LT(res.readings, res.unknowns) << what;
            EXPECT_NE(res.verdict, Verdict::SeveralControls) << what;
            EXPECT_NE(res.verdict, Verdict::NotArrayAlone) << what;
            if (res.verdict == Verdict::Ambiguous) {
                ++ambiguous;
                EXPECT_FALSE(res.confounded.empty()) << what;
            } else if (res.verdict == Verdict::OneControl) {
                ++one;
                EXPECT_TRUE(res.assumes_single_drift) << what;
                EXPECT_NE(verdict_line(res, "+-").find("IF ONLY ONE CONTROL MOVED"),
                          std::string::npos)
                    << what;
                EXPECT_EQ(solve_json(res)["assumes_single_drift"], true) << what;
                EXPECT_TRUE(res.helpful_mp || res.helpful_monitor || res.helpful_bearing) << what;
                if (res.answer.towers.empty()) continue;  // every point together
                const TowerDrift& td = res.answer.towers[0];
                if (td.tower == 1) continue;  // the reference tower: all the others together
                double named = best_chi2_single(st, r, td.tower, td.phase_fitted, 2.0);
                for (int t = 2; t <= towers; ++t)
                    for (bool ph : {false, true}) {
                        if (t == td.tower && ph == td.phase_fitted) continue;
                        EXPECT_GT(best_chi2_single(st, r, t, ph, 2.0), named + 2.0)
                            << what << ": TWR " << t << (ph ? " PHASE" : " FIELD")
                            << " fits as well";
                    }
            } else {
                ++other;
            }
        }
    }
    std::printf("fewer readings than unknowns: %d one control, %d ambiguous, %d other\n", one,
                ambiguous, other);
    EXPECT_EQ(one + ambiguous + other, 100);
    EXPECT_GT(one, 0);
}

// The case that first showed the fault: 4 points, 3 towers (4 unknowns), readings from
// tower 2's field 2 % up with meter noise of 1 %. An exact full fit would "explain" the
// noise with every control; the verdict must not name controls that did not move.
TEST(SolverVerdict, NoiseIsNotFittedAwayByEveryControl) {
    Rng rng(99u);
    ArrayState st = make_array(kThree, {0, 80, 200, 290});
    int named_wrong = 0;
    for (int trial = 0; trial < 50; ++trial) {
        std::vector<double> noise;
        for (int m = 0; m < 4; ++m) noise.push_back(0.01 * rng.in(-1, 1));
        SolveResult res = solve_verdict(st, readings_with(st, {{2, 1.02, 0.0}}, noise), 2.0);
        bool wrong = res.verdict == Verdict::SeveralControls ||
                     (res.verdict == Verdict::OneControl && res.answer.towers[0].tower != 2);
        named_wrong += wrong;
        EXPECT_FALSE(wrong) << trial << ": " << verdict_line(res, "+-");
    }
    EXPECT_EQ(named_wrong, 0);
}

TEST(SolverVerdict, ReadingsAtTheReferenceAreNoChangeAndReadingsNoSettingGivesAreNotTheArray) {
    ArrayState st = make_array(kThree, kSixMps);
    // Readings equal to the reference, and within 1 % of it (half the meter accuracy).
    for (double wobble : {0.0, 0.01}) {
        MpReadings r;
        for (int m = 1; m <= st.mps; ++m) r[m] = st.mp_fld[m] * (1.0 + (m % 2 ? wobble : -wobble));
        SolveResult res = solve_verdict(st, r, 2.0);
        EXPECT_EQ(res.verdict, Verdict::NoChange) << wobble;
        EXPECT_TRUE(res.answer.towers.empty());
        EXPECT_EQ(solve_json(res)["verdict"], "no_change");
        EXPECT_EQ(verdict_line(res, "+-").rfind("NO CHANGE", 0), 0u);
        for (int t = 1; t <= 3; ++t) EXPECT_EQ(res.delta_fld[t], 1.0);
    }
    // Every other point 50 % high and the rest 40 % low: far beyond what 15 % and 10
    // degrees on two towers can give.
    MpReadings wild;
    for (int m = 1; m <= st.mps; ++m) wild[m] = st.mp_fld[m] * (m % 2 ? 1.5 : 0.6);
    SolveResult res = solve_verdict(st, wild, 2.0);
    EXPECT_EQ(res.verdict, Verdict::NotArrayAlone);
    EXPECT_GT(res.answer.residual_rms_pct, 10.0);
    nlohmann::json j = solve_json(res);
    EXPECT_EQ(j["verdict"], "not_array_alone");
    EXPECT_TRUE(j["controls"].empty());
    // A drift beyond the limits (tower 3 phase 25 degrees) is no drift either.
    SolveResult far = solve_verdict(st, readings_with(st, {{3, 1.0, 25.0}}), 2.0);
    EXPECT_EQ(far.verdict, Verdict::NotArrayAlone) << verdict_line(far, "+-");
}

TEST(SolverVerdict, TooFewReadingsAndReadingsThatCannotTellControlsApartAreAmbiguous) {
    struct Case {
        std::string name;
        std::vector<TowerSpec> towers;
        std::vector<double> mp_az;
        std::vector<Drift> drift;
        AmbiguousWhy why;
        double acc = 2.0;
    };
    const Case cases[] = {
        // One reading for five unknowns: every answer explains it with no degree of
        // freedom left to test it.
        {"too few", kThree, {130}, {{2, 1.06, 5.0}, {3, 0.94, -6.0}}, AmbiguousWhy::TooFew},
        // All three readings on one bearing, where tower 2's field and phase move the
        // field alike (d ln E / d ln f = 0.452, d ln E / d phase = 0.449 per radian): one
        // equation, and the field +3 % or the phase +1.7 degrees explain it equally (the
        // meter at 0.5 %, so that the drift shows).
        {"one bearing",
         {{1, 0, 0, 0}, {0.9, -110, 60, 100}},
         {135, 135, 135},
         {{2, 1.03, 0.0}},
         AmbiguousWhy::Alternatives,
         0.5},
    };
    for (const auto& c : cases) {
        ArrayState st = make_array(c.towers, c.mp_az);
        SolveResult res = solve_verdict(st, readings_with(st, c.drift), c.acc);
        EXPECT_EQ(res.verdict, Verdict::Ambiguous) << c.name << ": " << verdict_line(res, "+-");
        EXPECT_EQ(res.why, c.why) << c.name << ": " << verdict_line(res, "+-");
        EXPECT_FALSE(res.confounded.empty()) << c.name;
        EXPECT_EQ(solve_json(res)["verdict"], "ambiguous");
        EXPECT_EQ(verdict_line(res, "+-").rfind("AMBIGUOUS: ", 0), 0u) << c.name;
    }
}

// What the station file or a script may hand over: readings that are no field (NaN,
// infinite, 0, negative), points that are incomplete or beyond the count, towers missing.
TEST(SolverVerdict, OnlyUsableReadingsOfCompletePointsCount) {
    ArrayState st = make_array(kThree, kSixMps);
    MpReadings r = readings_with(st, {});
    r[1] = std::nan("");
    r[2] = INFINITY;
    r[3] = 0.0;
    r[4] = -5.0;
    st.mp_dat[5] = kMissMpFld;
    r[7] = 100.0;  // beyond the array's 6 points
    SolveResult res = solve_verdict(st, r, 2.0);
    EXPECT_EQ(res.readings, 1);  // MP 6 alone
    EXPECT_EQ(res.verdict, Verdict::NoChange);

    MpReadings none;
    res = solve_verdict(st, none, 2.0);
    EXPECT_EQ(res.verdict, Verdict::Ambiguous);
    EXPECT_EQ(res.why, AmbiguousWhy::NoReadings);
    EXPECT_EQ(solve_json(res)["reason"], "no_readings");

    ArrayState incomplete = make_array(kThree, kSixMps);
    incomplete.da_dat[3] = kMissFld;
    res = solve_verdict(incomplete, readings_with(st, {{2, 1.05, 0.0}}), 2.0);
    EXPECT_EQ(res.why, AmbiguousWhy::NoReadings);
    EXPECT_EQ(res.readings, 0);
}

// Three readings on one bearing are one equation: whatever two controls drifted, a whole
// family of settings fits them, so no answer may be given with confidence, not even one
// control at its limit. Tower 2's field or phase 9 (% or degrees) either way and tower
// 3's phase 9 degrees either way, the meter at 0.5 %.
TEST(SolverVerdict, ReadingsOnOneBearingNeverGiveAConfidentAnswer) {
    ArrayState st = make_array(kThree, {75, 75, 75});
    for (bool field : {false, true})
        for (double v2 : {-9.0, 9.0})
            for (double v3 : {-9.0, 9.0}) {
                Drift d2 = field ? Drift{2, 1.0 + v2 / 100.0, 0.0} : Drift{2, 1.0, v2};
                SolveResult res = solve_verdict(st, readings_with(st, {d2, {3, 1.0, v3}}), 0.5);
                EXPECT_EQ(res.verdict, Verdict::Ambiguous)
                    << (field ? "field " : "phase ") << v2 << ", " << v3 << ": "
                    << verdict_line(res, "+-");
                // Every point is read already: a new bearing, or the monitor.
                EXPECT_TRUE(res.helpful_bearing.has_value() || res.helpful_monitor);
            }
}

// A point not read that would tell the answers apart: the verdict names that point. The
// two-tower array above, a reading at 135 degrees only (too few: no answer can be tested);
// MP 2 at 250 degrees, where the phase moves the field 77 times as much as the field ratio
// does (2.01 against 0.026), is complete but not read. The meter at 0.2 %.
TEST(SolverVerdict, AmbiguousNamesThePointWhoseReadingWouldHelp) {
    ArrayState st = make_array({{1, 0, 0, 0}, {0.9, -110, 60, 100}}, {135, 250});
    MpReadings r = readings_with(st, {{2, 1.03, 0.0}});
    r[2].reset();
    SolveResult res = solve_verdict(st, r, 0.2);
    ASSERT_EQ(res.verdict, Verdict::Ambiguous) << verdict_line(res, "+-");
    EXPECT_EQ(res.helpful_mp, 2);
    EXPECT_NE(verdict_line(res, "+-").find("READ MP 2"), std::string::npos);
    // With it read, the field alone is found; two readings still cannot fix the three
    // unknowns (the field, the phase and the common scale), so it holds if only one moved.
    SolveResult both = solve_verdict(st, readings_with(st, {{2, 1.03, 0.0}}), 0.2);
    ASSERT_EQ(both.verdict, Verdict::OneControl) << verdict_line(both, "+-");
    EXPECT_FALSE(both.answer.towers[0].phase_fitted);
    EXPECT_TRUE(both.assumes_single_drift);
    EXPECT_NE(verdict_line(both, "+-").find("IF ONLY ONE CONTROL MOVED"), std::string::npos);
}

// A standard normal deviate by Box-Muller, from the generator above.
double gauss(Rng& rng) {
    double u = 1.0 - rng.unit(), v = rng.unit();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * 3.14159265358979323846 * v);
}

// The 1-sigma the verdict states, against the spread of a Monte Carlo: noise of the meter
// accuracy (Gaussian, sigma 2 % on each reading) added 3000 times, and each time the one
// drifted control fitted here, by a golden-section search of the summed squared log
// residuals with the test's own field sum, not the solver's code.
TEST(SolverVerdict, UncertaintyMatchesAMonteCarloOfTheMeterNoise) {
    struct Case {
        std::string name;
        Drift drift;
        bool phase;
    };
    const Case cases[] = {{"TWR 3 PHASE +5", {3, 1.0, 5.0}, true},
                          {"TWR 2 FIELD -6 %", {2, 0.94, 0.0}, false}};
    for (const auto& c : cases) {
        ArrayState st = make_array(kThree, kSixMps);
        MpReadings exact = readings_with(st, {c.drift});
        SolveResult res = solve_verdict(st, exact, 2.0);
        ASSERT_EQ(res.verdict, Verdict::OneControl) << c.name;
        const TowerDrift& td = res.answer.towers[0];
        double stated = c.phase ? td.phase_deg_sigma : td.field_pct_sigma;

        // Sum of squared log residuals with the control at value v (degrees or percent).
        auto cost = [&](const std::vector<double>& logr, double v) {
            ArrayState moved = st;
            if (c.phase)
                moved.delta_ph[c.drift.tower] = v;
            else
                moved.delta_fld[c.drift.tower] = 1.0 + v / 100.0;
            double s = 0.0;
            for (int m = 1; m <= st.mps; ++m) {
                double model = st.mp_fld[m] * indep_field(moved, st.mp_az[m], true) /
                               indep_field(st, st.mp_az[m], false);
                s += std::pow(logr[m - 1] - std::log(model), 2);
            }
            return s;
        };
        Rng rng(424242u);
        const int kTrials = 3000;
        double sum = 0.0, sum2 = 0.0;
        for (int trial = 0; trial < kTrials; ++trial) {
            std::vector<double> logr;
            for (int m = 1; m <= st.mps; ++m)
                logr.push_back(std::log(*exact[m]) + 0.02 * gauss(rng));
            double lo = -15.0, hi = 15.0;
            const double g = (std::sqrt(5.0) - 1.0) / 2.0;
            for (int it = 0; it < 60; ++it) {
                double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
                if (cost(logr, a) < cost(logr, b))
                    hi = b;
                else
                    lo = a;
            }
            double v = 0.5 * (lo + hi);
            sum += v;
            sum2 += v * v;
        }
        double mean = sum / kTrials;
        double spread = std::sqrt(sum2 / kTrials - mean * mean);
        // 3000 trials give the spread to about 1.3 % (1 / sqrt(2 x 3000)); the stated
        // sigma is the linearised one, within 10 % of the spread.
        EXPECT_NEAR(stated / spread, 1.0, 0.10)
            << c.name << ": stated " << stated << ", spread " << spread;
        std::printf("%s: stated %.4f, Monte Carlo %.4f\n", c.name.c_str(), stated, spread);
    }
}

}  // namespace
}  // namespace darock
