#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "insight/envelope.h"
#include "insight/sensitivity_arrays.h"

namespace darock {
namespace {

using testing::hand_field;
using testing::make_array;
using Cplx = std::complex<double>;

// The reference: every combination of a fine grid of field ratios and phases of every
// tower, from a table of each tower's phasors, and the least and greatest |E| among them.
// Every grid point is a real setting of the array, so the search must do at least as
// well (lower low, higher high) and may beat the grid only by its spacing.
FieldRange brute_force(const ArrayState& st, int m, int f_levels, int ph_levels) {
    const double deg = 1.0 / ArrayState::rad;
    std::vector<std::vector<Cplx>> table(static_cast<size_t>(st.towers));
    for (int t = 1; t <= st.towers; ++t) {
        double c = st.sp[t] * std::cos(deg * (st.az[t] - st.mp_az[m])) + st.ph[t];
        for (int i = 0; i < f_levels; ++i)
            for (int j = 0; j < ph_levels; ++j)
                table[static_cast<size_t>(t - 1)].push_back(std::polar(
                    st.fld[t] * (0.95 + 0.10 * i / (f_levels - 1)),
                    deg * (c - 3.0 + 6.0 * j / (ph_levels - 1))));
    }
    double lo = 1e300, hi = 0.0;
    auto walk = [&](auto&& self, size_t t, Cplx sum) -> void {
        if (t + 1 == table.size()) {
            for (const Cplx& e : table[t]) {
                double v = std::norm(sum + e);
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            return;
        }
        for (const Cplx& e : table[t]) self(self, t + 1, sum + e);
    };
    walk(walk, 0, {0.0, 0.0});
    return {std::sqrt(lo), std::sqrt(hi)};
}

struct Grid {
    int f_levels, ph_levels;
};

void expect_agrees_with_brute_force(const ArrayState& st, Grid g, const char* name) {
    for (int m = 1; m <= st.mps; ++m) {
        const double ref = hand_field(st, m);
        const FieldRange want = brute_force(st, m, g.f_levels, g.ph_levels);
        const FieldRange got = field_extremes(st, m);
        // At least as extreme as any grid point (bar rounding) ...
        EXPECT_LE(got.lo, want.lo + 1e-12) << name << " MP " << m;
        EXPECT_GE(got.hi, want.hi - 1e-12) << name << " MP " << m;
        // ... and no further out than 0.1 % of the reference.
        EXPECT_LE(want.lo - got.lo, 0.001 * ref + 1e-12) << name << " MP " << m;
        EXPECT_LE(got.hi - want.hi, 0.001 * ref + 1e-12) << name << " MP " << m;
    }
}

TEST(EnvelopeSearch, TwoTowersAgreeWithBruteForce) {
    // 61 x 61 settings a tower: field steps of 1/6 %, phase steps of 0.1 degree.
    expect_agrees_with_brute_force(
        make_array({{1.0, 0.0, 0.0, 0.0}, {0.8, 95.0, 40.0, 90.0}}, {10, 75, 160, 222, 300}),
        {61, 61}, "quadrature pair");
    // Equal towers a half wave apart, near the null on their line: at 70 degrees the
    // terms are 10.9 degrees short of opposite, so the phases can close only 6 of them
    // and the low end stays above zero. (Where zero can be reached the grid is no
    // reference to 0.1 % of a small field; that case has a test of its own below.)
    expect_agrees_with_brute_force(
        make_array({{1.0, 0.0, 0.0, 0.0}, {1.0, 0.0, 90.0, 180.0}}, {0, 15, 70, 120}),
        {61, 61}, "half-wave pair");
}

TEST(EnvelopeSearch, ThreeTowersAgreeWithBruteForce) {
    // 21 x 25 settings a tower: field steps of 1/2 %, phase steps of 1/4 degree.
    expect_agrees_with_brute_force(make_array({{1.0, 0.0, 0.0, 0.0},
                                               {1.6, -110.0, 60.0, 100.0},
                                               {0.9, 140.0, 240.0, 100.0}},
                                              {30, 150, 265}),
                                   {21, 25}, "three in line");
    expect_agrees_with_brute_force(make_array({{0.5, 0.0, 0.0, 0.0},
                                               {1.0, 90.0, 0.0, 90.0},
                                               {0.5, 180.0, 0.0, 180.0}},
                                              {20, 60, 95}),
                                   {21, 25}, "binomial line");
}

// Worked by hand: one phasor's length is its field ratio whatever its phase, so the
// field can only swing with the ratio, from 0.95 to 1.05 of the reference.
TEST(EnvelopeSearch, SingleTowerIsExactlyFivePercentEachWay) {
    for (double ph : {0.0, 45.0, -180.0}) {
        ArrayState st = make_array({{0.75, ph, 120.0, 310.0}}, {0, 33, 180, 359});
        Envelope env = tol_envelope(st);
        ASSERT_EQ(env.points.size(), 4u);
        for (const EnvPoint& p : env.points) {
            EXPECT_NEAR(p.lo_pct, 95.0, 1e-9) << "phase " << ph << " MP " << p.mp;
            EXPECT_NEAR(p.hi_pct, 105.0, 1e-9) << "phase " << ph << " MP " << p.mp;
            EXPECT_NEAR(p.field.lo, 0.75 * 0.95, 1e-12);
            EXPECT_NEAR(p.field.hi, 0.75 * 1.05, 1e-12);
        }
    }
}

TEST(EnvelopeSearch, OppositeTowersReachZeroAndSwingOnlyByPhase) {
    // Two equal towers on the same spot in opposite phase: equal settings cancel, and the
    // most is one at 1.05, the other at 0.95, their phases 174 degrees apart:
    //   sqrt(1.05^2 + 0.95^2 + 2 * 1.05 * 0.95 * cos(174 deg)) = 0.1446679606
    // (python3, with the program's degrees per radian 57.295779520316; a brute-force
    // grid there, 41 field and 121 phase steps a tower, finds the same at that corner).
    ArrayState st = make_array({{1.0, 0.0, 0.0, 0.0}, {1.0, 180.0, 0.0, 0.0}}, {0});
    FieldRange r = field_extremes(st, 1);
    EXPECT_NEAR(r.lo, 0.0, 1e-12);
    EXPECT_NEAR(r.hi, 0.1446679606, 1e-9);
}

TEST(EnvelopeSearch, NoToleranceLeavesTheReference) {
    ArrayState st = make_array({{1.0, 0.0, 0.0, 0.0}, {0.8, 95.0, 40.0, 90.0}, {0.4, 10, 200, 70}},
                               {10, 75, 160});
    for (int m = 1; m <= st.mps; ++m) {
        FieldRange r = field_extremes(st, m, 0.0, 0.0);
        EXPECT_NEAR(r.lo, hand_field(st, m), 1e-12) << m;
        EXPECT_NEAR(r.hi, hand_field(st, m), 1e-12) << m;
    }
}

TEST(EnvelopeSearch, SixTowersEverySettingLiesInside) {
    // Too many values for a grid in the test, so the other way round: random settings of
    // the box, its corners among them, must all fall inside [lo, hi].
    ArrayState st = make_array({{1.0, 0.0, 0.0, 0.0},
                                {0.9, 80.0, 30.0, 95.0},
                                {0.8, 170.0, 30.0, 190.0},
                                {0.7, -100.0, 30.0, 285.0},
                                {0.6, 10.0, 120.0, 150.0},
                                {0.5, -170.0, 210.0, 150.0}},
                               {0, 36, 72, 108, 144, 180, 216, 252, 288, 324});
    std::mt19937 rng(8);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int m = 1; m <= st.mps; ++m) {
        FieldRange r = field_extremes(st, m);
        ASSERT_LE(r.lo, r.hi);
        // The 4096 corners first (two bits a tower), then random settings.
        for (int k = 0; k < 4096 + 2000; ++k) {
            ArrayState s = st;
            for (int t = 1; t <= s.towers; ++t) {
                double a = u(rng), b = u(rng);
                if (k < 4096) {
                    a = (k >> (2 * t - 2)) & 1 ? 1.0 : -1.0;
                    b = (k >> (2 * t - 1)) & 1 ? 1.0 : -1.0;
                }
                s.delta_fld[t] = 1.0 + 0.05 * a;
                s.delta_ph[t] = 3.0 * b;
            }
            double v = hand_field(s, m);
            ASSERT_GE(v, r.lo - 1e-12) << "MP " << m << " sample " << k;
            ASSERT_LE(v, r.hi + 1e-12) << "MP " << m << " sample " << k;
        }
    }
}

TEST(Envelope, PercentOfNeutralFieldAndReadingVerdicts) {
    // Point 3 of the quadrature pair. Independently (python3, a 41 x 61 grid of each
    // tower's field and phase): reference 1.633542, envelope 92.5885 % to 107.3827 %,
    // which the view shows as 92.6 and 107.4. The readings are judged at that 0.1 %.
    struct Case {
        double reading;  // mV/m at a point of 20.0 mV/m
        bool outside;
    };
    const Case cases[] = {{20.0, false}, {21.48, false}, {21.5, true},
                          {18.52, false}, {18.5, true},  {0.0, true}};
    for (const Case& c : cases) {
        ArrayState st = make_array({{1.0, 0.0, 0.0, 0.0}, {0.8, 95.0, 40.0, 90.0}},
                                   {10, 75, 160});
        // Adjustments in force change nothing: the box is about the base values.
        st.delta_fld[1] = 1.07;
        st.delta_ph[2] = 9.0;
        st.mp_fld[3] = 20.0;
        st.reading[3] = c.reading;
        st.have_reading[3] = true;
        Envelope env = tol_envelope(st);
        ASSERT_EQ(env.points.size(), 3u);
        const EnvPoint& p = env.points[2];
        EXPECT_EQ(p.mp, 3);
        EXPECT_NEAR(p.ref, 1.633542, 1e-6);
        EXPECT_NEAR(p.lo_pct, 92.5885, 0.1);
        EXPECT_NEAR(p.hi_pct, 107.3827, 0.1);
        EXPECT_LE(p.lo_pct, 92.5885 + 1e-4);  // the grid's figures, to 4 places
        EXPECT_GE(p.hi_pct, 107.3827 - 1e-4);
        EXPECT_TRUE(p.have_reading);
        EXPECT_NEAR(p.reading_pct, c.reading * 5.0, 1e-9);
        EXPECT_EQ(p.outside, c.outside) << c.reading;
        EXPECT_FALSE(env.points[0].have_reading);
        EXPECT_TRUE(std::isnan(env.points[0].reading_pct));
        EXPECT_FALSE(env.points[0].outside);
    }
}

TEST(Envelope, IncompleteDataGivesNoPoints) {
    ArrayState st = make_array({{1.0, 0.0, 0.0, 0.0}, {0.8, 95.0, 40.0, 90.0}}, {10, 75});
    st.da_dat[2] = kMissSp;
    Envelope env = tol_envelope(st);
    EXPECT_FALSE(env.data.ok);
    EXPECT_TRUE(env.points.empty());
    EXPECT_EQ(env.data.missing,
              std::vector<std::string>{"DA TOWER 2 DATA VALUE MISSING: SPACING"});
}

}  // namespace
}  // namespace darock
