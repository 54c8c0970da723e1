// The licensed pattern against the rules' own worked examples (the vertical factors, the
// three-tower theoretical and standard pattern, its augmentation), the derived k from
// power, and augmentations worked by hand.
#include "pattern/licensed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <string>

#include "insight/pattern.h"
#include "model/array_state.h"

namespace darock {
namespace {

// A figure as the rules print it: rounded to `decimals`.
std::string fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

TowerHeight plain(double g) {
    TowerHeight t;
    t.form = TowerForm::Plain;
    t.a = g;
    return t;
}
TowerHeight top(double a, double b) {
    TowerHeight t;
    t.form = TowerForm::TopLoaded;
    t.a = a;
    t.b = b;
    return t;
}
TowerHeight sect(double a, double b, double c, double d) {
    TowerHeight t;
    t.form = TowerForm::Sectionalized;
    t.a = a;
    t.b = b;
    t.c = c;
    t.d = d;
    return t;
}
LicTower placed(TowerHeight h, double fld, double ph, double az, double sp) {
    LicTower t;
    t.height = h;
    t.fld = fld;
    t.ph = ph;
    t.az = az;
    t.sp = sp;
    return t;
}

// The rules' three towers in line: 5 kW, theoretical RMS 685 mV/m.
PatternInput three_towers() {
    PatternInput in;
    in.towers = {placed(plain(120), 1.0, -128.5, 0.0, 0.0),
                 placed(top(120, 20), 1.89, 0.0, 285.0, 110.0),
                 placed(sect(120, 20, 220, 15), 1.0, 128.5, 285.0, 220.0)};
    in.power_kw = 5.0;
    in.rms_mv_m = 685.0;
    return in;
}

LicensedPattern licensed(const PatternInput& in) {
    LicResult r = make_licensed(in);
    EXPECT_TRUE(r.ok) << r.error;
    return r.p;
}

TEST(VerticalFactor, TheRulesTableForEachForm) {
    struct Case {
        const char* name;
        TowerHeight t;
        double at30, at60;  // the rules' computed values, 7 decimals
        const char *printed30, *printed60;
    } cases[] = {
        {"plain G 120", plain(120), 0.7698004, 0.3458420, "0.7698", "0.3458"},
        {"top-loaded 120/20", top(120, 20), 0.7363818, 0.2959908, "0.7364", "0.2960"},
        {"sectionalized 120/20/220/15", sect(120, 20, 220, 15), 0.5929893, 0.1422841, "0.5930",
         "0.1423"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vertical_factor(c.t, 0.0), 1.0) << c.name;
        EXPECT_EQ(fixed(vertical_factor(c.t, 30.0), 4), c.printed30) << c.name;
        EXPECT_EQ(fixed(vertical_factor(c.t, 60.0), 4), c.printed60) << c.name;
        EXPECT_NEAR(vertical_factor(c.t, 30.0), c.at30, 5e-8) << c.name;
        EXPECT_NEAR(vertical_factor(c.t, 60.0), c.at60, 5e-8) << c.name;
        EXPECT_EQ(vertical_factor(c.t, 90.0), 0.0) << c.name;
        // Just above 0 the form is continuous with its value there.
        EXPECT_NEAR(vertical_factor(c.t, 1e-4), 1.0, 1e-6) << c.name;
    }
}

TEST(Licensed, ThreeTowerTheoreticalAndStandardToThePrintedDigits) {
    LicensedPattern p = licensed(three_towers());
    EXPECT_NEAR(p.rms1_0, 2.116908, 5e-7);
    // The rule prints k = 323.6, a rounding of 685 / 2.116908 = 323.585202: the published
    // fields are reproduced only by the unrounded k, so the formula's k is the one tested.
    EXPECT_NEAR(p.k, 323.585202, 5e-6);
    EXPECT_EQ(p.k_from, KFrom::Rms);
    EXPECT_EQ(fixed(p.rss, 2), "763.83");
    // 0.025 * 763.83 = 19.10 is below 10 sqrt(5) = 22.3607: the power term is Q.
    EXPECT_EQ(fixed(p.q0, 2), "22.36");
    EXPECT_EQ(p.shortest, 0);  // tower 1, G 120, below tower 2's 140

    struct Row {
        double az;
        const char* th[3];   // at 0, 30, 60 degrees elevation
        const char* std[3];  // published
    } rows[] = {
        {0, {"15.98", "62.49", "68.20"}, {"28.86", "68.05", "72.06"}},
        {105, {"1225.30", "819.79", "234.54"}, {"1286.78", "860.97", "246.41"}},
        {235, {"0.43", "18.46", "34.56"}, {"23.48", "26.50", "37.18"}},
        {247, {"82.62", "51.52", "26.38"}, {"89.87", "57.03", "28.87"}},
    };
    const double el[3] = {0.0, 30.0, 60.0};
    for (const Row& r : rows)
        for (int e = 0; e < 3; ++e) {
            Fields f = fields_at(p, r.az, el[e]);
            EXPECT_EQ(fixed(f.th, 2), r.th[e]) << r.az << "/" << el[e];
            EXPECT_EQ(fixed(f.std, 2), r.std[e]) << r.az << "/" << el[e];
            EXPECT_TRUE(std::isnan(f.aug)) << "no augmentations";
        }

    Tabulation t = tabulate(p, 0.0, 5.0);
    ASSERT_EQ(t.rows.size(), 72u);
    EXPECT_EQ(t.rows[21].az, 105.0);
    EXPECT_EQ(fixed(t.rows[21].f.th, 2), "1225.30");
    EXPECT_NEAR(t.rms_th, 685.0, 1e-6);
    EXPECT_EQ(fixed(t.rms_std, 2), "719.63");
    // The closed form: 1.05 sqrt(685^2 + Q^2) with Q^2 = 100 * 5.
    EXPECT_NEAR(t.rms_std, 1.05 * std::sqrt(685.0 * 685.0 + 500.0), 1e-6);
    EXPECT_TRUE(std::isnan(t.rms_aug));
}

// With the printed k = 323.6 (0.0046 % larger) the figures the rules list as differing
// in the last digit do differ: why the test above takes k from the RMS unrounded.
TEST(Licensed, ThePrintedRoundedKMissesTheLastDigit) {
    PatternInput in = three_towers();
    in.rms_mv_m = 323.6 * licensed(in).rms1_0;
    LicensedPattern p = licensed(in);
    EXPECT_EQ(fixed(fields_at(p, 0, 0).th, 2), "15.99");       // published 15.98
    EXPECT_EQ(fixed(fields_at(p, 105, 0).th, 2), "1225.36");   // published 1225.30
    EXPECT_EQ(fixed(fields_at(p, 105, 30).std, 2), "861.01");  // published 860.97
    EXPECT_EQ(fixed(tabulate(p, 0, 5).rms_std, 2), "719.67");  // published 719.63
}

TEST(Licensed, ThreeTowerAugmentationAugmentsTheAugmentation) {
    PatternInput in = three_towers();
    // Given out of order: they are applied by ascending centre whatever the order given.
    in.augs = {{250, 10, 130}, {110, 40, 1300}, {240, 50, 52}};
    LicensedPattern p = licensed(in);
    ASSERT_EQ(p.augs.size(), 3u);
    struct Step {
        double az, before, a;
    } steps[] = {{110, 1285.1903, 38286.010}, {240, 40.3945, 1072.281}, {250, 116.6401, 3295.093}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(p.augs[i].aug.az, steps[i].az);
        EXPECT_NEAR(p.augs[i].before, steps[i].before, 5e-5) << steps[i].az;
        EXPECT_NEAR(p.augs[i].a, steps[i].a, 5e-4) << steps[i].az;
    }
    struct Row {
        double az;
        const char* aug[3];
    } rows[] = {
        {0, {"28.86", "68.05", "72.06"}},        // outside every span: the standard pattern
        {105, {"1299.42", "872.14", "254.21"}},  // aug. 1, DA 5
        {235, {"39.00", "35.74", "38.71"}},      // aug. 2, DA 5
        {247, {"100.47", "66.69", "32.78"}},     // aug. 2, DA 7, then aug. 3, DA 3
    };
    const double el[3] = {0.0, 30.0, 60.0};
    for (const Row& r : rows)
        for (int e = 0; e < 3; ++e)
            EXPECT_EQ(fixed(fields_at(p, r.az, el[e]).aug, 2), r.aug[e]) << r.az << "/" << el[e];
    EXPECT_EQ(fixed(tabulate(p, 0.0, 5.0).rms_aug, 2), "721.19");
}

TEST(Licensed, KFromPowerAndTheOneOhmLoss) {
    struct Case {
        const char* name;
        PatternInput in;
        const char *k0, *loss_kw, *k;
        int k0_dec, loss_dec, k_dec;
    };
    PatternInput t90, t180, three = three_towers();
    t90.towers = {placed(plain(90), 1, 0, 0, 0)};
    t90.power_kw = 1.0;
    t180.towers = {placed(plain(180), 1, 0, 0, 0)};
    t180.power_kw = 1.0;
    three.rms_mv_m = kNoValue;
    // Derived, not published: the rules' independent computation.
    Case cases[] = {
        {"plain 90 deg, 1 kW", t90, "313.67", "0.02737", "309.46", 2, 5, 2},
        {"plain 180 deg, 1 kW", t180, "380.21", "0.01005", "378.31", 2, 5, 2},
        {"three towers, 5 kW", three, "376.960", "0.0740", "374.199", 3, 4, 3},
    };
    for (const Case& c : cases) {
        LicensedPattern p = licensed(c.in);
        EXPECT_EQ(p.k_from, KFrom::Power) << c.name;
        EXPECT_EQ(fixed(p.k0, c.k0_dec), c.k0) << c.name;
        EXPECT_EQ(fixed(p.loss_kw, c.loss_dec), c.loss_kw) << c.name;
        EXPECT_EQ(fixed(p.k, c.k_dec), c.k) << c.name;
    }
    LicensedPattern p = licensed(three);
    EXPECT_EQ(fixed(p.h, 6), "1.452498");
    // 685 respects the upper limit that the power sets.
    EXPECT_EQ(fixed(tabulate(p, 0.0, 5.0).rms_th, 2), "792.15");
}

// The hemispherical RMS's 10-degree trapezoid against a fine midpoint sum over the
// hemisphere of |E|^2 cos(el), the field summed here from its definition.
TEST(Licensed, HemisphericalRmsMatchesAPlainIntegration) {
    PatternInput in = three_towers();
    const double pi = std::numbers::pi;
    auto field = [&](double az, double el) {
        std::complex<double> e = 0.0;
        for (const LicTower& t : in.towers) {
            double beta = t.sp * std::cos(el * pi / 180) * std::cos((t.az - az) * pi / 180) + t.ph;
            e += t.fld * vertical_factor(t.height, el) * std::polar(1.0, beta * pi / 180);
        }
        return std::abs(e);
    };
    const int n_el = 360, n_az = 180;
    double sum = 0.0;
    for (int i = 0; i < n_el; ++i) {
        double el = (i + 0.5) * 90.0 / n_el;
        double ring = 0.0;
        for (int j = 0; j < n_az; ++j) {
            double v = field(j * 360.0 / n_az, el);
            ring += v * v;
        }
        sum += ring / n_az * std::cos(el * pi / 180) * (pi / 2 / n_el);
    }
    double h = hemispherical_rms(in);
    EXPECT_NEAR(h, std::sqrt(sum), 2e-6);
    EXPECT_NEAR(h, 1.452498, 5e-7);
}

// One tower of RMS 100 mV/m at 1 kW: E_th = 100 everywhere, Q = max(0.025 * 100, 10) = 10,
// E_std^2 = 1.05^2 (100^2 + 10^2) = 11135.25 toward every bearing.
TEST(Licensed, AugmentationsAcrossNorthAndOverlappingWorkedByHand) {
    PatternInput in;
    in.towers = {LicTower{}};
    in.power_kw = 1.0;
    in.rms_mv_m = 100.0;
    in.augs = {{355, 40, 120}, {5, 40, 130}};
    LicensedPattern p = licensed(in);
    ASSERT_EQ(p.augs.size(), 2u);
    // Ascending from north: 5 before 355. A(5) = 130^2 - 11135.25 = 5764.75.
    EXPECT_EQ(p.augs[0].aug.az, 5.0);
    EXPECT_NEAR(p.augs[0].a, 5764.75, 1e-9);
    // At 355 aug. 5 is 10 degrees off through north: cos^2(180 * 10 / 40) = 0.5, so the
    // field there is 11135.25 + 2882.375 = 14017.625 and A(355) = 14400 - 14017.625.
    // (Angles go through the stored degrees per radian, which is 1.3e-10 off: hence 1e-6.)
    EXPECT_NEAR(p.augs[1].before, std::sqrt(14017.625), 1e-6);
    EXPECT_NEAR(p.augs[1].a, 382.375, 1e-5);
    struct Case {
        double az, aug;
    } cases[] = {
        // Both 5 degrees away: cos^2(22.5) = 0.8535534; 11135.25 + 6147.125 * 0.8535534.
        {0, 127.9927708},
        // The last one's centre has exactly its value.
        {355, 120.0},
        // 11135.25 + 5764.75 + 382.375 * 0.5 = 17091.1875.
        {5, 130.7332685},
        // At aug. 5's edge (DA 20 = S/2) only aug. 355 counts, at 0.5: 11326.4375.
        {345, 106.4257370},
        // Outside both: the standard pattern, sqrt(11135.25).
        {25, 105.5236940},
        {180, 105.5236940},
    };
    for (const Case& c : cases) EXPECT_NEAR(fields_at(p, c.az, 0).aug, c.aug, 5e-7) << c.az;
}

TEST(Licensed, WrapAroundAugmentationsOfTheThreeTowers) {
    PatternInput in = three_towers();
    in.augs = {{350, 30, 70}, {1, 30, 90}};
    LicensedPattern p = licensed(in);
    ASSERT_EQ(p.augs.size(), 2u);
    EXPECT_EQ(p.augs[0].aug.az, 1.0);
    EXPECT_NEAR(p.augs[0].a, 6886.448, 5e-4);
    EXPECT_NEAR(p.augs[1].before, 53.8504, 5e-5);
    EXPECT_NEAR(p.augs[1].a, 2000.132, 5e-4);
    struct Case {
        double az;
        const char* aug;
    } cases[] = {{0, "90.25"},  {345, "57.92"}, {355, "82.86"},
                 {5, "104.77"}, {15, "220.56"}, {16, "238.35"}};
    for (const Case& c : cases) EXPECT_EQ(fixed(fields_at(p, c.az, 0).aug, 2), c.aug) << c.az;
    EXPECT_EQ(fixed(fields_at(p, 16, 0).std, 2), "238.35");
}

TEST(Licensed, HorizontalPlaneIsThePatternOfTheAnalysisToTheBit) {
    PatternInput in = three_towers();
    ArrayState st;
    st.towers = 3;
    for (int t = 1; t <= 3; ++t) {
        st.fld[t] = in.towers[t - 1].fld;
        st.ph[t] = in.towers[t - 1].ph;
        st.az[t] = in.towers[t - 1].az;
        st.sp[t] = in.towers[t - 1].sp;
    }
    for (double az : {0.0, 17.5, 105.0, 235.0, 359.5})
        EXPECT_EQ(relative_field(in, az, 0.0), pattern_at(st, az, Towers::Reference)) << az;
}

TEST(Licensed, FourSignificantFigures) {
    struct Case {
        double v;
        const char* shown;
    } cases[] = {{685.0, "685.0"},  {719.63311, "719.6"}, {2.116908, "2.117"},   {9999.6, "10000"},
                 {99.996, "100.0"}, {12345.6, "12346"},   {0.0123456, "0.01235"}};
    for (const Case& c : cases) EXPECT_EQ(fixed(c.v, sig4_decimals(c.v)), c.shown) << c.v;
}

TEST(Licensed, RefusedInputsSayWhy) {
    struct Case {
        const char* name;
        PatternInput in;
        const char* why;
    };
    PatternInput full_wave = three_towers();
    full_wave.towers[0] = placed(plain(360), 1.0, 0, 0, 0);
    PatternInput no_heights = three_towers();
    no_heights.rms_mv_m = kNoValue;
    no_heights.towers[1].height.form = TowerForm::Unknown;
    PatternInput below = three_towers();
    below.augs = {{105, 20, 1000}};  // the standard pattern has 1286.78 there
    PatternInput no_power = three_towers();
    no_power.power_kw = kNoValue;
    no_power.augs = {{110, 40, 1300}};
    PatternInput bad_span = three_towers();
    bad_span.augs = {{110, 0, 1300}};
    Case cases[] = {
        {"G 360", full_wave, "tower 1"},
        {"power without heights", no_heights, "tower 2 has none"},
        {"augmentation below the pattern", below, "is not above"},
        {"augmentation without power", no_power, "need the power"},
        {"zero span", bad_span, "span"},
        {"no towers", PatternInput{}, "no towers"},
    };
    for (const Case& c : cases) {
        LicResult r = make_licensed(c.in);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_NE(r.error.find(c.why), std::string::npos) << c.name << ": " << r.error;
    }
    PatternInput flat = three_towers();
    for (LicTower& t : flat.towers) t.height.form = TowerForm::Unknown;
    LicensedPattern p = licensed(flat);
    EXPECT_EQ(elevation_error(p, 0.0), "");
    EXPECT_NE(elevation_error(p, 30.0).find("tower 1 has none"), std::string::npos);
    EXPECT_NE(elevation_error(p, 90.0), "");
}

}  // namespace
}  // namespace darock
