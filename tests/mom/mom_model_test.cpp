// The model on nec2c: one tower against nec2c's own figure and the thin-monopole value,
// two and three towers (reciprocity, the open runs, the drives, the pattern, the powers),
// the same array turned, the base circuit, the allowances and the refusals.
#include "mom/mom_model.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <sstream>

#include "mom/mom_support.h"
#include "mom/nec_output.h"
#include "support/temp_files.h"

namespace darock::mom {
namespace {

using darock::testing::ScopedPath;
using darock::testing::slurp;
using darock::testing::TempDir;

ModelTower tower(int n, double fld, double ph, double az, double sp, double h = 90.0,
                 double radius = 0.5) {
    ModelTower t;
    t.n = n;
    t.fld = fld;
    t.ph = ph;
    t.az = az;
    t.sp = sp;
    t.form = TowerForm::Plain;
    t.height_deg = h;
    t.radius_m = radius;
    return t;
}

double rel(Complex a, Complex b) {
    return std::abs(a - b) / std::abs(b);
}

// The input impedance nec2c prints for a deck: the first row of its input parameters,
// read here with sscanf rather than the program's reader.
Complex nec2c_input_impedance(const std::string& deck) {
    EngineResult e = run_engine(deck, {});
    EXPECT_TRUE(e.ok) << e.error;
    auto at = e.output.find("ANTENNA INPUT PARAMETERS");
    EXPECT_NE(at, std::string::npos);
    std::istringstream in(e.output.substr(at));
    std::string line;
    for (int k = 0; k < 4; ++k) std::getline(in, line);
    int tag = 0, seg = 0;
    double vr, vi, ir, ii, zr = NAN, zi = NAN;
    EXPECT_EQ(std::sscanf(line.c_str(), "%d %d %lf %lf %lf %lf %lf %lf", &tag, &seg, &vr, &vi, &ir,
                          &ii, &zr, &zi),
              8)
        << line;
    return {zr, zi};
}

TEST(MomModel, OneQuarterWaveTowerIsNec2csOwnFigure) {
    SKIP_WITHOUT_NEC2C();
    // 1000 kHz: a quarter wave is 74.9481145 m in nine segments of 10 degrees; radius 0.2 m.
    const char* deck =
        "CM a quarter-wave monopole over perfect ground\nCE\n"
        "GW 7 9 0 0 0 0 0 74.9481145 0.2\nGE 1\nGN 1\nFR 0 1 0 0 1.0 0\n"
        "EX 0 7 1 0 1 0\nXQ\nEN\n";
    Complex want = nec2c_input_impedance(deck);
    ModelInput in;
    in.freq_khz = 1000.0;
    in.towers = {tower(1, 1, 0, 0, 0, 90.0, 0.2)};
    ModelResult r = run_model(in, {});
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.towers.size(), 1u);
    EXPECT_EQ(r.towers[0].segments, 9);
    // Z = 1/Y from the printed current: 5 figures.
    EXPECT_LT(rel(r.z(0, 0), want), 2e-4) << r.z(0, 0) << " " << want;
    EXPECT_LT(rel(r.towers[0].drive, want), 2e-4);
    EXPECT_LT(rel(r.towers[0].open_self, want), 2e-4);
    // One tower takes all the power; its base current follows from P = I^2 R (r.m.s.).
    EXPECT_NEAR(r.towers[0].power_kw, 1.0, 1e-9);
    EXPECT_NEAR(std::abs(r.towers[0].base_current), std::sqrt(1000.0 / want.real()), 1e-3);
    EXPECT_NEAR(r.towers[0].monitor_ratio, 1.0, 1e-12);
    EXPECT_NEAR(r.pattern_max_diff_db, 0.0, 0.01);
}

TEST(MomModel, ThinQuarterWaveTendsToTheTextbookValue) {
    SKIP_WITHOUT_NEC2C();
    // A thin quarter-wave monopole over perfect ground: about 36.5 + j21 ohms as the radius
    // goes to zero. Radii 1e-3, 1e-4 and 1e-5 wavelength (0.3, 0.03, 0.003 m at 1 MHz).
    const Complex textbook(36.5, 21.25);
    double last = 1e9;
    std::vector<Complex> zs;
    for (double radius : {0.3, 0.03, 0.003}) {
        ModelInput in;
        in.freq_khz = 1000.0;
        in.towers = {tower(1, 1, 0, 0, 0, 90.0, radius)};
        ModelResult r = run_model(in, {});
        ASSERT_TRUE(r.ok) << r.error;
        Complex z = r.z(0, 0);
        zs.push_back(z);
        double d = std::abs(z - textbook);
        EXPECT_LT(d, last) << "radius " << radius << ": " << z;
        last = d;
    }
    EXPECT_LT(last, 3.0) << zs.back();
}

// The arrays of the checks: two towers a quarter wave apart in quadrature, and three in a
// line with unequal heights, radii and field ratios.
ModelInput two_towers() {
    ModelInput in;
    in.freq_khz = 1000.0;
    in.power_kw = 5.0;
    in.towers = {tower(1, 1.0, 0.0, 0, 0), tower(2, 1.0, -90.0, 90, 90)};
    return in;
}

ModelInput three_towers() {
    ModelInput in;
    in.freq_khz = 1230.0;
    in.power_kw = 10.0;
    in.towers = {tower(1, 1.0, 0.0, 0, 0, 90.0, 0.4), tower(2, 1.89, -128.5, 285, 110, 100.0, 0.5),
                 tower(3, 1.0, 128.5, 285, 220, 85.0, 0.3)};
    return in;
}

class MomArrays : public ::testing::TestWithParam<int> {
  protected:
    ModelInput input() const { return GetParam() == 2 ? two_towers() : three_towers(); }
};

TEST_P(MomArrays, MatricesDrivesPatternAndPowers) {
    SKIP_WITHOUT_NEC2C();
    ModelInput in = input();
    ModelResult r = run_model(in, {});
    ASSERT_TRUE(r.ok) << r.error;
    const size_t n = in.towers.size();
    ASSERT_EQ(r.towers.size(), n);
    ASSERT_EQ(r.z.rows(), static_cast<long>(n));
    // Reciprocity: Z symmetric to the 5 figures nec2c prints.
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            EXPECT_LT(rel(r.z(i, j), r.z(j, i)), 1e-3) << i << "," << j << " " << r.z(i, j);
    // The runs with the others open give Z's diagonal.
    for (size_t j = 0; j < n; ++j)
        EXPECT_LT(rel(r.towers[j].open_self, r.z(j, j)), 1e-3)
            << j << " " << r.towers[j].open_self << " " << r.z(j, j);
    // V = Z I: each drive impedance is its row of Z against the base currents.
    for (size_t i = 0; i < n; ++i) {
        Complex v = 0.0;
        for (size_t j = 0; j < n; ++j) v += r.z(i, j) * r.towers[j].base_current;
        EXPECT_LT(rel(v / r.towers[i].base_current, r.towers[i].drive), 1e-9);
    }
    // The drives give current moments in the ratio and phase of the field parameters.
    EXPECT_LT(r.moment_err, 1e-3);
    // The pattern nec2c radiates is the theoretical one where that is above -20 dB.
    EXPECT_LT(r.pattern_max_diff_db, 0.1);
    EXPECT_EQ(r.pattern.size(), 72u);
    // The powers, each Re(V conj I) / 2 of peak values, add up to the power asked.
    double sum = 0.0;
    for (const TowerResult& t : r.towers) {
        sum += t.power_kw;
        Complex vi = t.volts * std::conj(t.base_current * std::sqrt(2.0));
        EXPECT_NEAR(t.power_kw, vi.real() / 2000.0, 1e-9);
    }
    EXPECT_NEAR(sum, in.power_kw, 1e-9 * in.power_kw);
    // Reference tower 1 reads 1 at 0 degrees.
    EXPECT_EQ(r.monitor_ref, 1);
    EXPECT_NEAR(r.towers[0].monitor_ratio, 1.0, 1e-12);
    EXPECT_NEAR(r.towers[0].monitor_phase_deg, 0.0, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(TwoAndThree, MomArrays, ::testing::Values(2, 3));

TEST(MomModel, TwoEqualTowersMirrorEachOther) {
    SKIP_WITHOUT_NEC2C();
    ModelInput in = two_towers();
    ModelResult r = run_model(in, {});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_LT(rel(r.z(0, 0), r.z(1, 1)), 1e-3);
    // Tower 2 leading instead of lagging: the two towers trade drive impedances and powers.
    in.towers[0].ph = -90.0;
    in.towers[1].ph = 0.0;
    ModelResult m = run_model(in, {});
    ASSERT_TRUE(m.ok) << m.error;
    EXPECT_LT(rel(m.towers[0].drive, r.towers[1].drive), 1e-3);
    EXPECT_LT(rel(m.towers[1].drive, r.towers[0].drive), 1e-3);
    EXPECT_NEAR(m.towers[0].power_kw, r.towers[1].power_kw, 1e-3 * in.power_kw);
    // The lagging tower of a quadrature pair a quarter wave apart takes more than half.
    EXPECT_GT(r.towers[1].power_kw, r.towers[0].power_kw);
}

TEST(MomModel, TurningTheWholeArrayChangesNoImpedanceOrMonitorValue) {
    SKIP_WITHOUT_NEC2C();
    ModelInput a = three_towers();
    ModelInput b = a;
    for (ModelTower& t : b.towers) t.az = std::fmod(t.az + 37.0, 360.0);
    ModelResult ra = run_model(a, {}), rb = run_model(b, {});
    ASSERT_TRUE(ra.ok && rb.ok) << ra.error << rb.error;
    for (long i = 0; i < ra.z.rows(); ++i)
        for (long j = 0; j < ra.z.cols(); ++j)
            EXPECT_LT(rel(rb.z(i, j), ra.z(i, j)), 1e-3) << i << "," << j;
    for (size_t i = 0; i < ra.towers.size(); ++i) {
        EXPECT_NEAR(rb.towers[i].monitor_ratio, ra.towers[i].monitor_ratio,
                    1e-3 * ra.towers[i].monitor_ratio);
        EXPECT_NEAR(rb.towers[i].monitor_phase_deg, ra.towers[i].monitor_phase_deg, 0.05);
        EXPECT_LT(rel(rb.towers[i].drive, ra.towers[i].drive), 1e-3);
        EXPECT_NEAR(rb.towers[i].power_kw, ra.towers[i].power_kw, 1e-3 * a.power_kw);
    }
    EXPECT_LT(rb.pattern_max_diff_db, 0.1);
}

TEST(MomModel, TheMonitorReferenceIsTheLicencesUnitTower) {
    SKIP_WITHOUT_NEC2C();
    ModelInput in = three_towers();
    // The licence's values: tower 2 is its reference (1 at 0), tower 1 reads 0.5 at 20.
    in.towers[0].lic_ratio = 0.5;
    in.towers[0].lic_phase = 20.0;
    in.towers[1].lic_ratio = 1.0;
    in.towers[1].lic_phase = 0.0;
    ModelResult r = run_model(in, {});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.monitor_ref, 2);
    EXPECT_NEAR(r.towers[1].monitor_ratio, 1.0, 1e-12);
    // Tower 1 against tower 2 is the base currents' quotient.
    Complex q = r.towers[0].base_current / r.towers[1].base_current;
    EXPECT_NEAR(r.towers[0].monitor_ratio, std::abs(q), 1e-12);
    EXPECT_NEAR(r.towers[0].monitor_phase_deg, std::arg(q) * 180 / std::numbers::pi, 1e-9);
    ASSERT_TRUE(r.towers[0].monitor_diff_pct && r.towers[0].monitor_diff_deg);
    EXPECT_NEAR(*r.towers[0].monitor_diff_pct, 100 * (0.5 - std::abs(q)) / std::abs(q), 1e-9);
    EXPECT_FALSE(r.towers[2].monitor_diff_pct);
    // Asked for by number, tower 3 is the reference instead.
    in.monitor_ref = 3;
    r = run_model(in, {});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.monitor_ref, 3);
    EXPECT_NEAR(r.towers[2].monitor_ratio, 1.0, 1e-12);
}

TEST(MomModel, ALoopSamplesTheSegmentAtItsHeight) {
    SKIP_WITHOUT_NEC2C();
    ModelInput in = two_towers();
    in.loop_deg = 45.0;  // the fifth of nine 10-degree segments: 40 to 50 degrees
    TempDir keep;
    EngineOptions eo;
    eo.keep_dir = keep.path.string();
    ModelResult r = run_model(in, eo);
    ASSERT_TRUE(r.ok) << r.error;
    // The run with every tower at its drive, as nec2c printed it.
    NecOutput drive = parse_nec_output(slurp(keep / "drive.out"));
    ASSERT_TRUE(drive.ok && drive.runs.size() == 1u) << drive.error;
    const auto& seg = drive.runs[0].segments;
    ASSERT_EQ(seg.size(), 18u);
    ASSERT_NEAR(seg[4].z, 0.125, 1e-4);  // centre of segment 5 (45 degrees), wavelengths
    Complex q = seg[9 + 4].i / seg[4].i;
    EXPECT_NEAR(r.towers[1].monitor_ratio, std::abs(q), 2e-3 * std::abs(q));
    EXPECT_NEAR(r.towers[1].monitor_phase_deg, std::arg(q) * 180 / std::numbers::pi, 0.1);
    // The decks are kept beside the outputs.
    EXPECT_NE(slurp(keep / "matrix.nec").find("GW 2 9"), std::string::npos);
    EXPECT_NE(slurp(keep / "drive.nec").find("RP 0 1 73"), std::string::npos);
    EXPECT_FALSE(slurp(keep / "matrix.out").empty());
    // Base sampling differs: a loop does not read the base current's ratio here.
    in.loop_deg = NAN;
    ModelResult base = run_model(in, {});
    ASSERT_TRUE(base.ok);
    EXPECT_GT(std::abs(base.towers[1].monitor_phase_deg - r.towers[1].monitor_phase_deg), 0.2);
}

TEST(MomModel, TheBaseCircuitActsOnTheTowersImpedance) {
    // 1000 kHz: w = 6.283185e6. 100 pF: j w C = j 6.283185e-4 S; 10 uH: j 62.83185 ohm.
    Complex zt(40.0, 20.0);
    Complex y = 1.0 / zt + Complex(0, 2 * std::numbers::pi * 1e6 * 100e-12);
    Complex want = 1.0 / y + Complex(0, 2 * std::numbers::pi * 1e6 * 10e-6);
    EXPECT_LT(rel(base_circuit(zt, 100, 10, 1000), want), 1e-12);
    // By hand: 1/(40+j20) = 0.02 - j0.01; + j0.00062832 -> 0.02 - j0.00937168, whose inverse
    // is 40.998 + j19.211; + j62.832 -> 40.998 + j82.043.
    EXPECT_NEAR(base_circuit(zt, 100, 10, 1000).real(), 40.998, 1e-3);
    EXPECT_NEAR(base_circuit(zt, 100, 10, 1000).imag(), 82.043, 1e-3);
    EXPECT_EQ(base_circuit(zt, 0, 0, 1000), zt);
}

TEST(MomModel, TheAllowanceIsTwoOhmsOrFourPercentTheLarger) {
    struct Case {
        double measured, modelled;
        bool ok;
    } cases[] = {
        {31.9, 30.0, true},    {32.1, 30.0, false},    {28.1, 30.0, true},  {27.9, 30.0, false},
        {103.9, 100.0, true},  {104.1, 100.0, false},  {96.1, 100.0, true}, {95.9, 100.0, false},
        {-96.1, -100.0, true}, {-95.9, -100.0, false}, {1.9, 0.0, true},    {-2.1, 0.0, false},
        {51.9, 50.0, true},    {52.1, 50.0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(within_allowance(c.measured, c.modelled), c.ok)
            << c.measured << " " << c.modelled;
}

TEST(MomModel, MeasuredImpedancesAreJudgedAtTheReferencePoint) {
    SKIP_WITHOUT_NEC2C();
    ModelInput in = two_towers();
    in.towers[0].shunt_pf = 150.0;
    ModelResult plain = run_model(in, {});
    ASSERT_TRUE(plain.ok) << plain.error;
    Complex self = plain.towers[0].self_ref;
    EXPECT_LT(rel(self, base_circuit(plain.z(0, 0), 150.0, 0.0, 1000.0)), 1e-12);
    // R off by 3 % of a value above 50 ohms passes; X off by 5 % (and more than 2 ohms) fails.
    in.towers[0].measured =
        Complex(self.real() * 1.03, self.imag() + std::max(2.5, 0.05 * std::abs(self.imag())));
    in.towers[1].measured = plain.towers[1].self_ref + Complex(-1.5, 1.9);
    ModelResult r = run_model(in, {});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_NEAR(r.towers[0].r_diff_pct, 3.0, 1e-6);
    EXPECT_TRUE(r.towers[0].r_ok);
    EXPECT_FALSE(r.towers[0].x_ok);
    EXPECT_TRUE(r.towers[1].r_ok);
    EXPECT_TRUE(r.towers[1].x_ok);
    EXPECT_NEAR(r.towers[1].r_diff_ohm, -1.5, 1e-9);
    EXPECT_NEAR(r.towers[1].x_diff_ohm, 1.9, 1e-9);
}

TEST(MomModel, Refusals) {
    SKIP_WITHOUT_NEC2C();
    struct Case {
        const char* what;
        void (*change)(ModelInput&);
        const char* words;
    } cases[] = {
        {"no frequency", [](ModelInput& in) { in.freq_khz = NAN; }, "no frequency"},
        {"no height", [](ModelInput& in) { in.towers[1].height_deg = NAN; },
         "tower 2 has no height"},
        {"no radius", [](ModelInput& in) { in.towers[0].radius_m = NAN; }, "tower 1 has no radius"},
        {"segment rule", [](ModelInput& in) { in.towers[1].radius_m = 1.5; }, "tower 2: segments"},
        {"top-loaded", [](ModelInput& in) { in.towers[1].form = TowerForm::TopLoaded; },
         "tower 2 is top-loaded"},
        {"sectionalized", [](ModelInput& in) { in.towers[0].form = TowerForm::Sectionalized; },
         "tower 1 is sectionalized"},
        {"loop above a tower", [](ModelInput& in) { in.loop_deg = 95.0; }, "no sampling loop"},
        {"no power", [](ModelInput& in) { in.power_kw = 0.0; }, "power"},
        {"no reference", [](ModelInput& in) { in.monitor_ref = 5; }, "no tower 5"},
    };
    for (const Case& c : cases) {
        ModelInput in = two_towers();
        c.change(in);
        ModelResult r = run_model(in, {});
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_FALSE(r.engine_missing);
        EXPECT_NE(r.error.find(c.words), std::string::npos) << c.what << ": " << r.error;
        EXPECT_EQ(r.engine_runs, 0) << c.what;
    }
}

// Stand-ins for an engine that misbehaves: what it writes as output is not trusted.
TEST(MomModel, AnEngineOutputThatIsNotWhatWasAskedIsRefused) {
    struct Case {
        const char* script;
        const char* words;
    } cases[] = {
        {"#!/bin/sh\necho junk > \"$4\"\n", "holds no table of input parameters"},
        {"#!/bin/sh\necho '  GEOMETRY DATA CARD ERROR' > \"$4\"\n", "nec2c reported an error"},
        {"#!/bin/sh\nexit 3\n", "exit status 3"},
        // One run where the deck asks for four.
        {"#!/bin/sh\nprintf ' ANTENNA INPUT PARAMETERS\\n    1     1  1.0E+00  0.0E+00  1.0E-02 "
         "0.0E+00  1.0E+02  0.0E+00  1.0E-02  0.0E+00  5.0E-03\\n' > \"$4\"\n",
         "holds 1 runs, not 4"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::string prog = dir / "engine";
        darock::testing::spit(prog, c.script);
        chmod(prog.c_str(), 0700);
        EngineOptions eo;
        eo.program = prog;
        ModelResult r = run_model(two_towers(), eo);
        EXPECT_FALSE(r.ok) << c.words;
        EXPECT_NE(r.error.find(c.words), std::string::npos) << r.error;
    }
}

TEST(MomModel, WithoutNec2cTheModelSaysHowToInstallIt) {
    TempDir empty;
    ScopedPath path(empty.path.string());
    ModelResult r = run_model(two_towers(), {});
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.engine_missing);
    EXPECT_NE(r.error.find("apt install nec2c"), std::string::npos) << r.error;
}

}  // namespace
}  // namespace darock::mom
