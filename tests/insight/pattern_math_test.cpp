#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/vector_calc.h"
#include "insight/pattern.h"
#include "insight/pattern_test_sum.h"

namespace darock {
namespace {

using testing::make_array;
using testing::TowerSpec;

struct NullSpec {
    double az, value;
};

struct PatternCase {
    std::string name;
    std::vector<TowerSpec> towers;
    double rms;
    std::vector<double> max_az;  // any of these bearings (a pattern may have twin lobes)
    double max_value;
    std::vector<NullSpec> nulls;  // by bearing
};

// Expected values by hand or with python3 (a separate complex sum, a 0.01-degree scan
// and a ternary-search refinement, J0 from its power series):
// - cardioid, tower 2 at 0 deg, 90 deg out, phase -90: E = 2|cos((-90 + 90 cos th) / 2)|,
//   so 2 toward 0 and 0 toward 180; RMS^2 = F1^2 + F2^2 + 2 F1 F2 cos(90) J0(d) = 2.
// - two towers in phase, 180 deg apart on the 90-degree line: E = 2|cos(90 sin th)|, 2 at
//   0 and 180, nulls at 90 and 270; RMS^2 = 2 + 2 J0(pi), J0(pi) = -0.30424217764.
// - binomial endfire 1:2:1, 90 deg steps, -90 deg per tower: E = |1 + z|^2 with
//   z = e^{j(-90 + 90 cos th)}: 4 toward 0, one null toward 180; RMS by the J0 sum
//   2.5706972508 (the scan gives the same).
// - an uneven three-tower array, by the python scan: max 3.2642599248 at 267.0952207,
//   four minima.
const std::vector<PatternCase> kCases = {
    {"cardioid", {{1, 0, 0, 0}, {1, -90, 0, 90}}, std::sqrt(2.0), {0.0}, 2.0, {{180.0, 0.0}}},
    {"figure eight",
     {{1, 0, 0, 0}, {1, 0, 90, 180}},
     1.1796252136640,
     {0.0, 180.0},
     2.0,
     {{90.0, 0.0}, {270.0, 0.0}}},
    {"binomial 1:2:1",
     {{1, 0, 0, 0}, {2, -90, 0, 90}, {1, -180, 0, 180}},
     2.5706972508034,
     {0.0},
     4.0,
     {{180.0, 0.0}}},
    {"uneven three",
     {{1, 0, 0, 0}, {1.5, 100, 45, 110}, {0.8, -40, 200, 150}},
     2.0583771999135,
     {267.0952206923},
     3.2642599247679,
     {{22.4467861599, 1.2535916284},
      {104.0868896299, 0.0990329384},
      {208.1393990621, 2.3244190468},
      {322.8070573998, 0.6780187078}}},
};

double bearing_gap(double a, double b) {
    double d = std::fabs(std::fmod(a - b, 360.0));
    return std::min(d, 360.0 - d);
}

TEST(PatternSummary, RmsMaximumAndNullsOfKnownArrays) {
    for (const auto& c : kCases) {
        ArrayState st = make_array(c.towers, {});
        PatternSummary s = summarize_pattern(st, Towers::Reference);
        EXPECT_FALSE(s.circular) << c.name;
        EXPECT_NEAR(s.rms, c.rms, 1e-9) << c.name;
        EXPECT_NEAR(s.max.value, c.max_value, 1e-9) << c.name;
        double gap = 360.0;
        for (double az : c.max_az) gap = std::min(gap, bearing_gap(s.max.az, az));
        // A lobe can be flat to the fourth order in the bearing (the cardioid's
        // 2 - c th^4), so its top is fixed to about 0.01 degree before the field values
        // differ in double precision; the view shows 0.1 degree. Nulls are sharp.
        EXPECT_LT(gap, 0.02) << c.name << " max at " << s.max.az;
        ASSERT_EQ(s.minima.size(), c.nulls.size()) << c.name;
        for (size_t i = 0; i < c.nulls.size(); ++i) {
            EXPECT_LT(bearing_gap(s.minima[i].az, c.nulls[i].az), 1e-4)
                << c.name << " null " << i << " at " << s.minima[i].az;
            EXPECT_NEAR(s.minima[i].value, c.nulls[i].value, 1e-8) << c.name << " null " << i;
            EXPECT_GE(s.minima[i].value, s.min) << c.name;
        }
    }
}

// RMS^2 = sum_i sum_j F_i F_j cos(psi_i - psi_j) J0(d_ij), d_ij the electrical distance
// between towers i and j: the mean over the circle of cos(dpsi + d cos(a - th)) is
// cos(dpsi) J0(d). Large arrays with spacings up to 720 degrees show whether the
// sampling of the circle is fine enough.
double closed_form_rms(const std::vector<TowerSpec>& tw) {
    const double d2r = 3.14159265358979323846 / 180.0;
    double s = 0.0;
    for (const auto& a : tw)
        for (const auto& b : tw) {
            double dx = a.sp * std::sin(a.az * d2r) - b.sp * std::sin(b.az * d2r);
            double dy = a.sp * std::cos(a.az * d2r) - b.sp * std::cos(b.az * d2r);
            double d = std::hypot(dx, dy) * d2r;
            s += a.fld * b.fld * std::cos((a.ph - b.ph) * d2r) * std::cyl_bessel_j(0.0, d);
        }
    return std::sqrt(s);
}

TEST(PatternSummary, RmsAgreesWithTheBesselSumForLargeArrays) {
    const std::vector<std::vector<TowerSpec>> arrays = {
        {{1, 0, 0, 0}, {0.8, 120, 30, 720}},
        {{1, 0, 0, 0}, {1.2, -75, 90, 300}, {0.6, 160, 200, 540}, {0.9, 40, 315, -650}},
        {{1, 10, 0, 90},
         {0.5, -20, 60, 180},
         {2, 170, 120, 270},
         {1.5, -150, 180, 360},
         {0.7, 90, 240, 450},
         {1.1, 0, 300, 720}},
    };
    for (size_t i = 0; i < arrays.size(); ++i) {
        ArrayState st = make_array(arrays[i], {});
        EXPECT_NEAR(summarize_pattern(st, Towers::Reference).rms, closed_form_rms(arrays[i]),
                    1e-9 * closed_form_rms(arrays[i]))
            << "array " << i;
    }
}

TEST(PatternSummary, AdjustedPatternUsesTheEffectiveValuesAndReferenceIgnoresThem) {
    ArrayState st = make_array({{1, 0, 0, 0}, {1, -90, 0, 90}}, {});
    st.delta_fld[2] = 0.5;
    st.delta_ph[2] = -90.0;
    // Effective tower 2: 0.5 at -180: E = |1 - 0.5 e^{j 90 cos th}|, sqrt(1.25) toward 0
    // and 180, 0.5 toward 90 and 270; RMS^2 = 1 + 0.25 + 2 (0.5) cos(180) J0(pi/2) with
    // J0(pi/2) = 0.47200121577, RMS 0.88204239367.
    PatternSummary adj = summarize_pattern(st, Towers::Adjusted);
    EXPECT_NEAR(adj.rms, 0.8820423936704, 1e-9);
    EXPECT_NEAR(adj.max.value, std::sqrt(1.25), 1e-9);
    EXPECT_TRUE(bearing_gap(adj.max.az, 0) < 0.02 || bearing_gap(adj.max.az, 180) < 0.02)
        << adj.max.az;
    ASSERT_EQ(adj.minima.size(), 2u);
    EXPECT_NEAR(adj.minima[0].az, 90.0, 1e-4);
    EXPECT_NEAR(adj.minima[1].az, 270.0, 1e-4);
    EXPECT_NEAR(adj.minima[0].value, 0.5, 1e-9);
    // The reference is still the plain cardioid.
    PatternSummary ref = summarize_pattern(st, Towers::Reference);
    EXPECT_NEAR(ref.rms, std::sqrt(2.0), 1e-9);
    ASSERT_EQ(ref.minima.size(), 1u);
    EXPECT_NEAR(ref.minima[0].az, 180.0, 1e-4);
}

TEST(PatternSummary, OneTowerIsCircularWithNoNulls) {
    ArrayState st = make_array({{1.7, 33, 120, 250}}, {});
    PatternSummary s = summarize_pattern(st, Towers::Reference);
    EXPECT_TRUE(s.circular);
    EXPECT_TRUE(s.minima.empty());
    EXPECT_NEAR(s.rms, 1.7, 1e-12);
    EXPECT_NEAR(s.max.value, 1.7, 1e-12);

    ArrayState none;
    PatternSummary z = summarize_pattern(none, Towers::Adjusted);
    EXPECT_TRUE(z.circular);
    EXPECT_EQ(z.rms, 0.0);
}

TEST(PatternAt, TowardAMonitoringPointItIsThatPointsResultant) {
    // The pattern and the MP vector must be one sum: the same convention of signs and of
    // the order of operations, adjustments included.
    ArrayState st = make_array({{1, 0, 0, 0}, {1.5, 100, 45, 110}, {0.8, -40, 200, 150}},
                               {12.5, 104.0, 250.0, 359.0});
    st.delta_fld[3] = 1.07;
    st.delta_ph[2] = -4.0;
    for (int m = 1; m <= st.mps; ++m) {
        EXPECT_DOUBLE_EQ(pattern_at(st, st.mp_az[m], Towers::Adjusted), resultant(st, m)) << m;
        EXPECT_NEAR(pattern_at(st, st.mp_az[m], Towers::Adjusted),
                    testing::indep_field(st, st.mp_az[m], true), 1e-8)
            << m;
    }
}

}  // namespace
}  // namespace darock
