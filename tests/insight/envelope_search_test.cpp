#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <random>
#include <sstream>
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
                table[static_cast<size_t>(t - 1)].push_back(
                    std::polar(st.fld[t] * (0.95 + 0.10 * i / (f_levels - 1)),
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

// The search the program used before, kept here as the reference for the random arrays
// below: every tower's sector on a coarse grid of 3 field ratios by 3 phases (the limits
// and the base, so every vertex of the box among them), all 9^n combinations, and then
// the descent, tower by tower to the point of its sector nearest to minus the sum of the
// others, from the best 12 of them. Exhaustive, and slow: 531,441 sums for six towers.
namespace exhaustive {

constexpr double kPi = 3.14159265358979323846;

struct Sector {
    double c, lo, hi;
};

std::vector<Sector> sectors(const ArrayState& st, int m) {
    std::vector<Sector> s;
    for (int t = 1; t <= st.towers; ++t) {
        double c = (st.sp[t] * std::cos((st.az[t] - st.mp_az[m]) / ArrayState::rad) + st.ph[t]) /
                   ArrayState::rad;
        double f = st.fld[t];
        if (f < 0.0) {
            f = -f;
            c += kPi;
        }
        s.push_back({c, f * 0.95, f * 1.05});
    }
    return s;
}

Cplx nearest(const Sector& q, double w, Cplx p) {
    double r = std::abs(p);
    if (r == 0.0) return std::polar(q.lo, q.c);
    double d = std::remainder(std::arg(p) - q.c, 2.0 * kPi);
    if (std::abs(d) <= w) return p * (std::clamp(r, q.lo, q.hi) / r);
    Cplx best{};
    double best_d = 1e300;
    for (double edge : {q.c - w, q.c + w}) {
        Cplx u = std::polar(1.0, edge);
        Cplx cand = u * std::clamp(p.real() * u.real() + p.imag() * u.imag(), q.lo, q.hi);
        if (std::norm(cand - p) < best_d) {
            best_d = std::norm(cand - p);
            best = cand;
        }
    }
    return best;
}

// The least |E| at point m, and the greatest |E| of the grid (a lower bound of the true
// greatest).
FieldRange search(const ArrayState& st, int m) {
    const std::vector<Sector> s = sectors(st, m);
    const size_t n = s.size();
    const double w = 3.0 / ArrayState::rad;
    std::vector<std::array<Cplx, 9>> grid(n);
    for (size_t t = 0; t < n; ++t)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                grid[t][3 * i + j] =
                    std::polar(s[t].lo + i * (s[t].hi - s[t].lo) / 2.0, s[t].c + (j - 1) * w);
    constexpr size_t kStarts = 12;
    std::vector<std::pair<double, std::vector<int>>> starts;
    std::vector<int> pick(n);
    double grid_hi = 0.0;
    auto walk = [&](auto&& self, size_t t, Cplx sum) -> void {
        if (t == n) {
            double v = std::norm(sum);
            grid_hi = std::max(grid_hi, v);
            if (starts.size() < kStarts || v < starts.back().first) {
                if (starts.size() == kStarts) starts.pop_back();
                auto at = std::upper_bound(starts.begin(), starts.end(), v,
                                           [](double x, const auto& e) { return x < e.first; });
                starts.insert(at, {v, pick});
            }
            return;
        }
        for (int k = 0; k < 9; ++k) {
            pick[t] = k;
            self(self, t + 1, sum + grid[t][k]);
        }
    };
    walk(walk, 0, {0.0, 0.0});
    double scale = 0.0;
    for (const Sector& q : s) scale += q.hi;
    const double tiny = 1e-15 * scale * scale;
    double best = 1e300;
    std::vector<Cplx> e(n);
    for (const auto& start : starts) {
        for (size_t t = 0; t < n; ++t) e[t] = grid[t][start.second[t]];
        double prev = start.first;
        for (int sweep = 0; sweep < 500; ++sweep) {
            Cplx sum{};
            for (const Cplx& x : e) sum += x;
            for (size_t t = 0; t < n; ++t) {
                Cplx rest = sum - e[t];
                e[t] = nearest(s[t], w, -rest);
                sum = rest + e[t];
            }
            double v = std::norm(sum);
            if (prev - v <= tiny) {
                prev = std::min(prev, v);
                break;
            }
            prev = v;
        }
        best = std::min(best, prev);
    }
    return {std::sqrt(best), std::sqrt(grid_hi)};
}

}  // namespace exhaustive

// Random arrays of 2 to 6 towers, each looked at from three points at random bearings,
// and made to nearly cancel at point 2: the last tower is set against the sum of the
// others there. In even arrays its field ratio is 0.9 to 1.1 of what would cancel them
// exactly, so the least |E| is 0 or just above it; and where the last tower outweighs the
// rest, the nearest the set comes to the origin is on that tower's inner arc, the one
// place where the set is not convex. In odd arrays it cancels them in size but is 5 to 15
// degrees out of phase, so the low end is clear of zero with the array near a null.
TEST(EnvelopeSearch, RandomArraysAgreeWithTheExhaustiveSearch) {
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double deg = 1.0 / ArrayState::rad;
    struct Count {
        int towers, arrays;
    };
    // Fewer six-tower arrays: the reference takes half a million sums a point for them.
    for (Count count : {Count{2, 60}, Count{3, 60}, Count{4, 60}, Count{5, 40}, Count{6, 12}}) {
        for (int a = 0; a < count.arrays; ++a) {
            ArrayState st = make_array({}, {360.0 * u(rng), 360.0 * u(rng), 360.0 * u(rng)});
            for (int t = 1; t <= count.towers; ++t) {
                ++st.towers;
                st.fld[t] = (u(rng) < 0.1 ? -1.0 : 1.0) * (0.2 + 1.3 * u(rng));
                st.ph[t] = 360.0 * u(rng) - 180.0;
                st.az[t] = 360.0 * u(rng);
                st.sp[t] = 360.0 * u(rng);
                st.delta_fld[t] = 1.0;
                st.da_dat[t] = 0;
            }
            const int last = st.towers;
            auto space = [&](int t) { return st.sp[t] * std::cos(deg * (st.az[t] - st.mp_az[2])); };
            Cplx rest{};
            for (int t = 1; t < last; ++t)
                rest += std::polar(st.fld[t], deg * (space(t) + st.ph[t]));
            st.fld[last] = std::abs(rest);
            st.ph[last] = std::arg(-rest) / deg - space(last);
            if (a % 2 == 0)
                st.fld[last] *= 0.9 + 0.2 * u(rng);
            else
                st.ph[last] += (u(rng) < 0.5 ? -1.0 : 1.0) * (5.0 + 10.0 * u(rng));
            for (int m = 1; m <= st.mps; ++m) {
                const double ref = hand_field(st, m);
                const FieldRange want = exhaustive::search(st, m);
                const FieldRange got = field_extremes(st, m);
                std::ostringstream in;
                in.precision(17);
                in << count.towers << " towers, array " << a << ", MP " << m << " at "
                   << st.mp_az[m] << ":";
                for (int t = 1; t <= st.towers; ++t)
                    in << " {" << st.fld[t] << ", " << st.ph[t] << ", " << st.az[t] << ", "
                       << st.sp[t] << "}";
                EXPECT_NEAR(got.lo, want.lo, 0.001 * ref + 1e-12) << in.str();
                EXPECT_GE(got.hi, want.hi - 1e-12) << in.str();
            }
        }
    }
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
        make_array({{1.0, 0.0, 0.0, 0.0}, {1.0, 0.0, 90.0, 180.0}}, {0, 15, 70, 120}), {61, 61},
        "half-wave pair");
}

TEST(EnvelopeSearch, ThreeTowersAgreeWithBruteForce) {
    // 21 x 25 settings a tower: field steps of 1/2 %, phase steps of 1/4 degree.
    expect_agrees_with_brute_force(
        make_array({{1.0, 0.0, 0.0, 0.0}, {1.6, -110.0, 60.0, 100.0}, {0.9, 140.0, 240.0, 100.0}},
                   {30, 150, 265}),
        {21, 25}, "three in line");
    expect_agrees_with_brute_force(
        make_array({{0.5, 0.0, 0.0, 0.0}, {1.0, 90.0, 0.0, 90.0}, {0.5, 180.0, 0.0, 180.0}},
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
    const Case cases[] = {{20.0, false},  {21.48, false}, {21.5, true},
                          {18.52, false}, {18.5, true},   {0.0, true}};
    for (const Case& c : cases) {
        ArrayState st = make_array({{1.0, 0.0, 0.0, 0.0}, {0.8, 95.0, 40.0, 90.0}}, {10, 75, 160});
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
    EXPECT_EQ(env.data.missing, std::vector<std::string>{"DA TOWER 2 DATA VALUE MISSING: SPACING"});
}

}  // namespace
}  // namespace darock
