// The verdict on the whole reading set: the MP fields with the antenna monitor's ratios and
// phases and the common-point current, against the monitor's reference tower.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <tuple>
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

// mt19937's output is fixed by the standard (the library's distributions are not), so the
// trials are the same everywhere; Gaussian deviates by Box-Muller, by hand.
struct Rng {
    std::mt19937 g;
    explicit Rng(uint32_t seed) : g(seed) {}
    double unit() { return static_cast<double>(g()) / 4294967296.0; }
    double in(double lo, double hi) { return lo + (hi - lo) * unit(); }
    int pick(int n) { return static_cast<int>(g() % static_cast<uint32_t>(n)); }
    double gauss() {
        double u = 1.0 - unit(), v = unit();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * 3.14159265358979323846 * v);
    }
};

// The example station's day pattern: three towers in line, tower 2 in the middle with the
// end towers at +-128.5 degrees, so that the field at every bearing is the same for tower
// 2's phase at +d and at -d.
const std::vector<TowerSpec> kExample = {
    {1.0, -128.5, 0, 0}, {1.89, 0.0, 285, 110}, {1.0, 128.5, 285, 220}};
const std::vector<double> kExampleMps = {5, 225, 350, 190, 245};

ArrayState moved(const ArrayState& st, const std::vector<Drift>& drift) {
    ArrayState m = st;
    for (const Drift& d : drift) {
        m.delta_fld[d.tower] = d.factor;
        m.delta_ph[d.tower] = d.phase;
    }
    return m;
}

// A reading set of the array with the towers drifted and every MP field times `scale`, by
// the test's own field sum: the MP fields, and (when `monitor`) each tower's monitor ratio
// and phase against tower `ref` as the licence gives them (the array's own). `noise` adds
// Gaussian noise of each accuracy.
SetObservations set_of(const ArrayState& st, const std::vector<Drift>& drift, double scale,
                       bool monitor, int ref = 1, Rng* noise = nullptr) {
    SetObservations o;
    o.meter_accuracy_pct = 2.0;
    ArrayState m = moved(st, drift);
    auto g = [&] { return noise ? noise->gauss() : 0.0; };
    for (int p = 1; p <= st.mps; ++p)
        o.mp[p] = st.mp_fld[p] * scale * indep_field(m, st.mp_az[p], true) /
                  indep_field(st, st.mp_az[p], false) * (1.0 + 0.02 * g());
    o.reference_tower = ref;
    for (int t = 1; t <= st.towers; ++t) {
        o.licensed_monitor[t].ratio = st.fld[t] / st.fld[ref];
        o.licensed_monitor[t].phase = st.ph[t] - st.ph[ref];
        if (!monitor || t == ref) continue;
        o.monitor[t].ratio =
            *o.licensed_monitor[t].ratio * m.delta_fld[t] / m.delta_fld[ref] * (1.0 + 0.01 * g());
        o.monitor[t].phase =
            *o.licensed_monitor[t].phase + m.delta_ph[t] - m.delta_ph[ref] + 0.5 * g();
    }
    return o;
}

TEST(SolverMonitor, TheExampleArraysMirrorDriftIsAmbiguousAloneAndOneControlWithTheMonitor) {
    ArrayState st = make_array(kExample, kExampleMps);
    // The MP readings alone: tower 2's phase +1.7 and -1.7 degrees give every reading alike.
    SetObservations alone = set_of(st, {{2, 1.0, 1.7}}, 1.0, false);
    alone.meter_accuracy_pct = 0.5;  // so that the drift shows in the fields
    SolveResult a = solve_verdict(st, alone);
    std::string what = verdict_line(a, "+-");
    ASSERT_EQ(a.verdict, Verdict::Ambiguous) << what;
    EXPECT_NE(std::find(a.confounded.begin(), a.confounded.end(), Control{2, true}),
              a.confounded.end())
        << what;
    std::vector<double> phases;
    for (const SolveAnswer* ans :
         {&a.answer, a.alternatives.empty() ? nullptr : &a.alternatives[0]})
        if (ans && ans->towers.size() == 1 && ans->towers[0].tower == 2)
            phases.push_back(ans->towers[0].phase_deg);
    ASSERT_EQ(phases.size(), 2u) << what;
    EXPECT_NEAR(phases[0], -phases[1], 0.05) << what << ": the mirror pair";
    EXPECT_NEAR(std::fabs(phases[0]), 1.7, 0.05) << what;
    // No MP reading can separate them; the monitor can.
    EXPECT_EQ(a.helpful_mp, 0) << what;
    EXPECT_TRUE(a.helpful_monitor) << what;
    EXPECT_NE(what.find("READ THE ANTENNA MONITOR"), std::string::npos) << what;

    // With the monitor read (noise of each accuracy, seeded), in both directions.
    Rng rng(1230u);
    for (double d : {1.7, -1.7, 4.0}) {
        SetObservations with = set_of(st, {{2, 1.0, d}}, 1.0, true, 1, &rng);
        SolveResult r = solve_verdict(st, with);
        std::string w = verdict_line(r, "+-");
        ASSERT_EQ(r.verdict, Verdict::OneControl) << d << ": " << w;
        ASSERT_EQ(r.answer.towers.size(), 1u) << w;
        const TowerDrift& td = r.answer.towers[0];
        EXPECT_EQ(td.tower, 2) << w;
        ASSERT_TRUE(td.phase_fitted) << w;
        EXPECT_LE(std::fabs(td.phase_deg - d), 2.0 * td.phase_deg_sigma) << w;
        EXPECT_FALSE(r.assumes_single_drift) << w;
        EXPECT_EQ(w.rfind("ONE CONTROL: TWR 2 PHASE", 0), 0u) << w;
        nlohmann::json j = solve_json(r);
        EXPECT_EQ(j["evidence"], nlohmann::json({"mp", "monitor"}));
        EXPECT_EQ(j["reference_tower"], 1);
    }
}

// The monitor's reference is tower 2; tower 1's phase drifted +4.2 degrees. The drift is one
// control, TWR 1, and the correction its negative: not tower 3 against tower 1.
TEST(SolverMonitor, ADriftOfTowerOneAgainstReferenceTowerTwoIsTowerOne) {
    const std::vector<TowerSpec> three = {{1.2, -95, 0, 0}, {1.0, 0, 20, 90}, {0.7, 170, 20, 180}};
    ArrayState st = make_array(three, {0, 40, 80, 130, 200, 290});
    for (bool with_monitor : {true, false}) {
        SetObservations o = set_of(st, {{1, 1.0, 4.2}}, 1.0, with_monitor, 2);
        SolveResult r = solve_verdict(st, o);
        std::string w = verdict_line(r, "+-");
        EXPECT_EQ(r.reference_tower, 2);
        ASSERT_EQ(r.verdict, Verdict::OneControl) << w;
        ASSERT_EQ(r.answer.towers.size(), 1u) << w;
        EXPECT_EQ(r.answer.towers[0].tower, 1) << w;
        EXPECT_TRUE(r.answer.towers[0].phase_fitted) << w;
        EXPECT_NEAR(r.answer.towers[0].phase_deg, 4.2, 0.05) << w;
        EXPECT_NE(w.find("CORRECT BY -4.2 DEG"), std::string::npos) << w;
        EXPECT_NEAR(r.delta_ph[1], 4.2, 0.05);
        EXPECT_EQ(r.delta_ph[2], 0.0) << "the reference stays";
    }
    // Without naming it: tower 2 is the lowest-numbered tower licensed at ratio 1, phase 0.
    SetObservations o = set_of(st, {{1, 1.0, 4.2}}, 1.0, true, 2);
    o.reference_tower = 0;
    EXPECT_EQ(reference_tower_of(st, o), 2);
    EXPECT_EQ(solve_verdict(st, o).answer.towers.at(0).tower, 1);
    // Without licensed values, the array's own: tower 2 is at 1 / 0 there too; moved off
    // it, no tower is, and tower 1 is the reference.
    for (auto& lic : o.licensed_monitor) lic = {};
    EXPECT_EQ(reference_tower_of(st, o), 2);
    ArrayState off = st;
    off.ph[2] = 5.0;
    EXPECT_EQ(reference_tower_of(off, o), 1);
}

// A drift of the reference tower itself moves every other tower's monitor reading together:
// it is one control, named as that tower.
TEST(SolverMonitor, TheReferenceTowersOwnDriftIsOneControl) {
    const std::vector<TowerSpec> three = {{1.0, 0, 0, 0}, {1.4, -95, 20, 90}, {0.7, 170, 20, 180}};
    ArrayState st = make_array(three, {0, 40, 80, 130, 200, 290});
    SolveResult r = solve_verdict(st, set_of(st, {{1, 1.0, -5.0}}, 1.0, true));
    std::string w = verdict_line(r, "+-");
    ASSERT_EQ(r.verdict, Verdict::OneControl) << w;
    ASSERT_EQ(r.answer.towers.size(), 1u) << w;
    EXPECT_EQ(r.answer.towers[0].tower, 1) << w;
    EXPECT_NEAR(r.answer.towers[0].phase_deg, -5.0, 0.05) << w;
    EXPECT_NEAR(r.delta_ph[1], -5.0, 0.05);
    EXPECT_NEAR(r.delta_ph[2], 0.0, 1e-6);
    EXPECT_NEAR(r.delta_ph[3], 0.0, 1e-6);
}

// Every MP 10 % high, the monitor on its licensed values. Without a current reading: one
// scale, +10 %; with the current 10 % high too: the power; with the current on its licensed
// value: the propagation.
TEST(SolverMonitor, AllPointsTenPercentHighAreTheScalePowerOrPropagation) {
    ArrayState st = make_array(kExample, kExampleMps);
    struct Case {
        std::string name;
        std::optional<double> current;
        const char* words;
        bool power, propagation;
    };
    const Case cases[] = {
        {"no current", std::nullopt, "- POWER OR GROUND", false, false},
        {"current 10 % high", 4.4, "- POWER", true, false},
        {"current as licensed", 4.0, "- GROUND OR SEASON", false, true},
    };
    for (const Case& c : cases) {
        SetObservations o = set_of(st, {}, 1.10, true);
        o.current_a = c.current;
        o.licensed_current_a = 4.0;
        SolveResult r = solve_verdict(st, o);
        std::string w = verdict_line(r, "+-");
        ASSERT_EQ(r.verdict, Verdict::OneControl) << c.name << ": " << w;
        EXPECT_TRUE(r.answer.towers.empty()) << w;
        ASSERT_TRUE(r.answer.scale) << w;
        EXPECT_LE(std::fabs(r.answer.scale->pct - 10.0), 2.0 * r.answer.scale->pct_sigma) << w;
        EXPECT_EQ(r.answer.power.has_value(), c.power) << w;
        EXPECT_EQ(r.answer.propagation.has_value(), c.propagation) << w;
        EXPECT_EQ(w.rfind("ONE CONTROL: ALL POINTS +10.0 % +-", 0), 0u) << w;
        EXPECT_NE(w.find(std::string(c.words) + " - NOT A TOWER"), std::string::npos) << w;
        nlohmann::json j = solve_json(r);
        EXPECT_TRUE(j["controls"].empty());
        EXPECT_NEAR(j["scale_pct"].get<double>(), 10.0, 0.01);
        EXPECT_EQ(j["power_pct"].is_null(), !c.power);
        EXPECT_EQ(j["propagation_pct"].is_null(), !c.propagation);
        EXPECT_EQ(j["evidence"].size(), c.current ? 3u : 2u);
        EXPECT_EQ(r.unknowns, c.current ? 6 : 5);
        // Nothing on a tower to apply.
        for (int t = 1; t <= 3; ++t) EXPECT_EQ(r.delta_fld[t], 1.0);
    }
    // NO CHANGE carries no common factor.
    nlohmann::json j = solve_json(solve_verdict(st, set_of(st, {}, 1.0, true)));
    EXPECT_EQ(j["verdict"], "no_change");
    EXPECT_TRUE(j["scale_pct"].is_null());
    EXPECT_TRUE(j["scale_pct_sigma"].is_null());
}

// The largest k with P(X < k) <= 1 % for X binomial (n, p): the count of successes below
// which a true coverage of p is rejected at 99 %.
int binomial_lower_bound(int n, double p) {
    int best = 0;
    double cdf = 0.0;
    for (int k = 0; k <= n; ++k) {
        if (cdf <= 0.01) best = k;
        cdf += std::exp(std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0) +
                        k * std::log(p) + (n - k) * std::log1p(-p));
    }
    return best;
}

// Seeded random arrays of 2 to 6 towers, 10 points, the monitor on every tower and the
// common-point current read, one control drifted (a tower's field 4 to 12 % or phase 3 to 8
// degrees, or the power or the propagation 4 to 12 %), every reading with Gaussian noise of
// its accuracy (MP 2 %, monitor 1 % and 0.5 degrees, current 2 %), 300 trials.
// - Coverage: wherever the verdict gives the drifted control a value (ONE CONTROL, or SEVERAL
//   CONTROLS where the 95 % test refused it alone), the truth lies within 2 sigma of it in
//   at least the binomial 99 % lower bound of 95 % for that count (for 300 trials, 276: a
//   count below it happens with a chance of 1 % or less at a true 95 %).
// - The verdict is ONE CONTROL naming it in 85 % of the trials at least (the 95 % test
//   alone refuses 5 % of the true answers).
TEST(SolverMonitor, CoverageOfTheTruthWithinTwoSigmaWithEveryReading) {
    constexpr int kTrials = 300;
    EXPECT_EQ(binomial_lower_bound(300, 0.95), 276);
    Rng rng(20261231u);
    int named = 0, covered = 0, one = 0;
    std::string misses;
    for (int trial = 0; trial < kTrials; ++trial) {
        int towers = 2 + trial % 5;
        std::vector<TowerSpec> spec = {{1, 0, 0, 0}};
        for (int t = 2; t <= towers; ++t)
            spec.push_back({rng.in(0.5, 1.5), rng.in(-180, 180), rng.in(0, 360), rng.in(60, 300)});
        std::vector<double> az;
        double start = rng.in(0, 360);
        for (int m = 0; m < 10; ++m) az.push_back(std::fmod(start + 36.0 * m + rng.in(0, 20), 360));
        ArrayState st = make_array(spec, az);
        int kind = rng.pick(4);  // 0 field, 1 phase, 2 power, 3 propagation
        double sign = rng.pick(2) ? 1.0 : -1.0;
        double truth = sign * (kind == 1 ? rng.in(3, 8) : rng.in(4, 12));
        int tower = 2 + rng.pick(towers - 1);
        std::vector<Drift> drift;
        double scale = 1.0, current = 4.0;
        if (kind == 0) drift.push_back({tower, 1.0 + truth / 100.0, 0.0});
        if (kind == 1) drift.push_back({tower, 1.0, truth});
        if (kind >= 2) scale = 1.0 + truth / 100.0;
        if (kind == 2) current *= scale;
        SetObservations o = set_of(st, drift, scale, true, 1, &rng);
        o.licensed_current_a = 4.0;
        o.current_a = current * (1.0 + 0.02 * rng.gauss());
        SolveResult r = solve_verdict(st, o);
        // The value the verdict gives the drifted control, and its sigma.
        std::optional<std::pair<double, double>> value;
        if (r.verdict == Verdict::OneControl || r.verdict == Verdict::SeveralControls) {
            for (const TowerDrift& td : r.answer.towers)
                if (td.tower == tower && kind == 0 && td.field_fitted)
                    value = {td.field_pct, td.field_pct_sigma};
                else if (td.tower == tower && kind == 1 && td.phase_fitted)
                    value = {td.phase_deg, td.phase_deg_sigma};
            const std::optional<CommonDrift>& c = kind == 2 ? r.answer.power : r.answer.propagation;
            if (kind >= 2 && c) value = {c->pct, c->pct_sigma};
        }
        bool right_one = r.verdict == Verdict::OneControl && value &&
                         r.answer.towers.size() == (kind <= 1 ? 1u : 0u);
        one += right_one;
        bool in = value && std::fabs(value->first - truth) <= 2.0 * value->second;
        named += value.has_value();
        covered += in;
        if (!in || !right_one)
            misses += strprintf("\n  %d towers, kind %d TWR %d %+.2f: %s", towers, kind, tower,
                                truth, verdict_line(r, "+-").c_str());
    }
    const int bound = binomial_lower_bound(named, 0.95);
    EXPECT_GE(covered, bound) << covered << " of " << named << " within 2 sigma;" << misses;
    EXPECT_GE(one, kTrials * 85 / 100) << one << " of " << kTrials << " ONE CONTROL;" << misses;
    std::printf("whole set: %d of %d named within 2 sigma (bound %d), %d of %d ONE CONTROL%s\n",
                covered, named, bound, one, kTrials, misses.c_str());
}

// Fewer MP readings than unknowns, but the monitor read: every tower's drift is seen by the
// monitor, so the answer is identified and carries no caveat.
TEST(SolverMonitor, FewerMpReadingsThanUnknownsWithTheMonitorAreIdentifiable) {
    const std::vector<TowerSpec> three = {{1, 0, 0, 0}, {1.4, -95, 20, 90}, {0.7, 170, 20, 180}};
    ArrayState st = make_array(three, {40, 200});
    SolveResult alone = solve_verdict(st, set_of(st, {{3, 1.0, 5.0}}, 1.0, false));
    EXPECT_LT(alone.readings, alone.unknowns);
    EXPECT_FALSE(alone.verdict == Verdict::OneControl && !alone.assumes_single_drift)
        << verdict_line(alone, "+-");
    EXPECT_NE(alone.verdict, Verdict::SeveralControls) << verdict_line(alone, "+-");
    SolveResult r = solve_verdict(st, set_of(st, {{3, 1.0, 5.0}}, 1.0, true));
    std::string w = verdict_line(r, "+-");
    EXPECT_EQ(r.mp_readings, 2);
    EXPECT_EQ(r.unknowns, 5);
    ASSERT_EQ(r.verdict, Verdict::OneControl) << w;
    EXPECT_FALSE(r.assumes_single_drift) << w;
    EXPECT_EQ(w.find("IF ONLY"), std::string::npos) << w;
    EXPECT_EQ(solve_json(r)["assumes_single_drift"], false);
    EXPECT_EQ(r.answer.towers.at(0).tower, 3);
}

// An answer with no degree of freedom left cannot be tested: never the confident answer.
// Two towers, two readings, the field and the phase of tower 2 both moved: the pair explains
// the readings exactly, with nothing left to test it.
TEST(SolverMonitor, NoDegreeOfFreedomIsNeverTheConfidentAnswer) {
    ArrayState st = make_array({{1, 0, 0, 0}, {0.9, -110, 60, 100}}, {40, 250});
    SetObservations o = set_of(st, {{2, 1.08, 6.0}}, 1.0, false);
    o.meter_accuracy_pct = 0.5;
    SolveResult r = solve_verdict(st, o);
    std::string w = verdict_line(r, "+-");
    EXPECT_EQ(r.verdict, Verdict::Ambiguous) << w;
    EXPECT_EQ(r.why, AmbiguousWhy::TooFew) << w;
    EXPECT_NE(r.chi_square_limit, 3.841) << "no test is made with no degree of freedom";
    // One reading, one control: the same.
    ArrayState one = make_array({{1, 0, 0, 0}, {0.9, -110, 60, 100}}, {250});
    SetObservations o1 = set_of(one, {{2, 1.0, 6.0}}, 1.0, false);
    o1.meter_accuracy_pct = 0.5;
    SolveResult r1 = solve_verdict(one, o1);
    EXPECT_EQ(r1.verdict, Verdict::Ambiguous) << verdict_line(r1, "+-");
    // The monitor's phase and ratio give the two rows that make it testable.
    SolveResult rm = solve_verdict(one, set_of(one, {{2, 1.0, 6.0}}, 1.0, true));
    EXPECT_EQ(rm.verdict, Verdict::OneControl) << verdict_line(rm, "+-");
}

// Answers pinned on the search limits are no drift: NOT THE ARRAY ALONE, not SEVERAL
// CONTROLS. Tower 2's field 30 % high, every point 25 % high with the monitor on its values.
TEST(SolverMonitor, AnAnswerOnTheLimitsIsNotTheArrayAlone) {
    const std::vector<TowerSpec> three = {{1, 0, 0, 0}, {1.4, -95, 20, 90}, {0.7, 170, 20, 180}};
    ArrayState st = make_array(three, {0, 36, 72, 108, 144, 180, 216, 252, 288, 324});
    for (auto [name, drift, scale, monitor] :
         {std::tuple{"tower 2 field +30 %", std::vector<Drift>{{2, 1.30, 0.0}}, 1.0, false},
          std::tuple{"every point +25 %", std::vector<Drift>{}, 1.25, true}}) {
        SolveResult r = solve_verdict(st, set_of(st, drift, scale, monitor));
        EXPECT_EQ(r.verdict, Verdict::NotArrayAlone) << name << ": " << verdict_line(r, "+-");
        EXPECT_TRUE(solve_json(r)["controls"].empty());
    }
}

// The 1-sigma stated with the monitor read, against the spread of a Monte Carlo: Gaussian
// noise of each accuracy added 3000 times to the example array's readings with tower 2's
// phase 3 degrees up, and each time tower 2's phase fitted here, by a golden-section search
// of the chi-square over the MP fields (test's own sum) and the monitor's phase.
TEST(SolverMonitor, UncertaintyWithTheMonitorMatchesAMonteCarlo) {
    ArrayState st = make_array(kExample, kExampleMps);
    const double truth = 3.0;
    SolveResult r = solve_verdict(st, set_of(st, {{2, 1.0, truth}}, 1.0, true));
    ASSERT_EQ(r.verdict, Verdict::OneControl) << verdict_line(r, "+-");
    const double stated = r.answer.towers.at(0).phase_deg_sigma;
    ArrayState exact = moved(st, {{2, 1.0, truth}});
    std::vector<double> model_at0;
    auto chi2 = [&](const std::vector<double>& lr, double monitor_ph, double v) {
        ArrayState m = moved(st, {{2, 1.0, v}});
        double s = 0.0;
        for (int p = 1; p <= st.mps; ++p) {
            double model =
                std::log(indep_field(m, st.mp_az[p], true) / indep_field(st, st.mp_az[p], false));
            s += std::pow((lr[p - 1] - model) / 0.02, 2);
        }
        return s + std::pow((monitor_ph - v) / 0.5, 2);
    };
    Rng rng(777u);
    const int kTrials = 3000;
    double sum = 0.0, sum2 = 0.0;
    for (int trial = 0; trial < kTrials; ++trial) {
        std::vector<double> lr;
        for (int p = 1; p <= st.mps; ++p)
            lr.push_back(std::log(indep_field(exact, st.mp_az[p], true) /
                                  indep_field(st, st.mp_az[p], false)) +
                         0.02 * rng.gauss());
        double ph = truth + 0.5 * rng.gauss();
        double lo = truth - 5.0, hi = truth + 5.0;
        const double g = (std::sqrt(5.0) - 1.0) / 2.0;
        for (int it = 0; it < 50; ++it) {
            double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
            if (chi2(lr, ph, a) < chi2(lr, ph, b))
                hi = b;
            else
                lo = a;
        }
        double v = 0.5 * (lo + hi);
        sum += v;
        sum2 += v * v;
    }
    double mean = sum / kTrials, sd = std::sqrt(sum2 / kTrials - mean * mean);
    EXPECT_NEAR(mean, truth, 3.0 * sd / std::sqrt(kTrials));
    // 3000 trials give the spread to about 1.3 % (1 sigma); 5 % is room for that and for
    // the linearisation the stated figure rests on.
    EXPECT_NEAR(stated / sd, 1.0, 0.05) << "stated " << stated << ", Monte Carlo " << sd;
}

}  // namespace
}  // namespace darock
