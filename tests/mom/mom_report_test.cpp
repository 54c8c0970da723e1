// What the model is asked (from a station pattern or an array) and how its results are
// written: the pinned JSON keys and a table that keeps to 80 columns.
#include "mom/mom_report.h"

#include <gtest/gtest.h>

#include "mom/mom_input.h"

namespace darock::mom {
namespace {

// Tower 2 starts as a copy of tower 1, so it keeps whatever is not set again below, the 90-degree
// height included. Its radius is then cleared, which leaves a ModelAsk as the one place a test can
// get it from. Neither a pattern power nor a frequency is set here.
Pattern two_tower_pattern() {
    Pattern p;
    p.name = "NIGHT";
    StationTower a;
    a.n = 1;
    a.fld = 1.0;
    a.height_deg = 90.0;
    a.radius_m = 0.5;
    a.monitor_ratio = 1.0;
    a.monitor_phase = 0.0;
    StationTower b = a;
    b.n = 2;
    b.fld = 0.8;
    b.ph = -95.0;
    b.az = 45.0;
    b.sp = 90.0;
    b.radius_m.reset();
    b.monitor_ratio = 0.79;
    b.monitor_phase = -97.0;
    p.towers = {a, b};
    return p;
}

// The maps of a ModelAsk are keyed by tower number, while r.in.towers counts from 0: radius_m[2] =
// 0.4 must arrive in towers[1]. Tower 1 has no entry there and keeps the pattern's 0.5 m.
TEST(MomInput, AStationPatternWithTheCommandLinesValues) {
    Station s;
    s.call_sign = "WMOM";
    s.freq_khz = 1000.0;
    Pattern p = two_tower_pattern();
    p.power_kw = 5.0;
    ModelAsk ask;
    ask.radius_m[2] = 0.4;
    ask.shunt_pf[1] = 200.0;
    ask.measured[2] = Complex(30, -5);
    InputResult r = model_input(s, p, ask);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.in.towers.size(), 2u);
    EXPECT_EQ(r.in.freq_khz, 1000.0);
    EXPECT_EQ(r.in.power_kw, 5.0);
    EXPECT_FALSE(r.power_assumed);
    // These refer into r, so they must not be read once r is assigned again below.
    const ModelTower &t1 = r.in.towers[0], &t2 = r.in.towers[1];
    EXPECT_EQ(t1.form, TowerForm::Plain);
    EXPECT_EQ(t1.radius_m, 0.5);
    EXPECT_EQ(t1.shunt_pf, 200.0);
    EXPECT_EQ(t2.radius_m, 0.4);
    EXPECT_EQ(t2.ph, -95.0);
    EXPECT_EQ(t2.sp, 90.0);
    EXPECT_EQ(t2.lic_ratio, 0.79);
    EXPECT_EQ(t2.measured, Complex(30, -5));
    EXPECT_FALSE(t1.measured);

    // The command line's frequency and power win; without any power, 1 kW is assumed.
    ask.freq_khz = 1230.0;
    // With the pattern's 5 kW gone and no power in the ask, the default applies and power_assumed
    // has to say so. The station still holds 1000 kHz, so the 1230 can come from the ask alone.
    p.power_kw.reset();
    r = model_input(s, p, ask);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.in.freq_khz, 1230.0);
    EXPECT_EQ(r.in.power_kw, kDefaultPowerKw);
    EXPECT_TRUE(r.power_assumed);
}

// A missing height is no error at this stage: the conversion succeeds with form Unknown and a NaN
// height, and a top-loaded tower passes through under its own form. Refusing such towers is left
// to run_model.
TEST(MomInput, TowerFormsAndHeights) {
    Station s;
    s.freq_khz = 1000.0;
    Pattern p = two_tower_pattern();
    p.towers[1].kind = TowerKind::TopLoaded;
    p.towers[0].height_deg.reset();
    InputResult r = model_input(s, p, {});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.in.towers[0].form, TowerForm::Unknown);
    EXPECT_TRUE(std::isnan(r.in.towers[0].height_deg));
    EXPECT_EQ(r.in.towers[1].form, TowerForm::TopLoaded);
    // A height on the command line makes the tower a plain one of that height.
    ModelAsk ask;
    ask.height_deg[1] = 100.0;
    ask.height_deg[2] = 120.0;
    // Tower 2 is still TopLoaded in the pattern. The height given for it overrides that form,
    // which turns a tower run_model would refuse into one it can take.
    r = model_input(s, p, ask);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.in.towers[0].form, TowerForm::Plain);
    EXPECT_EQ(r.in.towers[0].height_deg, 100.0);
    EXPECT_EQ(r.in.towers[1].form, TowerForm::Plain);
}

// The pattern has towers 1 and 2, so keys 0, 3, 7 and 9 name no tower, and the message must give
// both the option and the number. The spacing case sets only the flag and leaves sp at 90, so the
// flag decides and not the value.
TEST(MomInput, RefusedInput) {
    Station s;
    Pattern p = two_tower_pattern();
    struct Case {
        void (*change)(ModelAsk&, Pattern&);
        const char* words;
    } cases[] = {
        {[](ModelAsk& a, Pattern&) { a.radius_m[3] = 1.0; }, "--radius 3: no such tower"},
        {[](ModelAsk& a, Pattern&) { a.height_deg[0] = 90.0; }, "--height 0: no such tower"},
        {[](ModelAsk& a, Pattern&) { a.measured[7] = 1.0; }, "--measured 7: no such tower"},
        {[](ModelAsk& a, Pattern&) { a.shunt_pf[9] = 1.0; }, "--base-shunt 9"},
        {[](ModelAsk& a, Pattern&) { a.series_uh[9] = 1.0; }, "--feed-series 9"},
        {[](ModelAsk&, Pattern& q) { q.towers[1].flags = kMissSp; }, "tower 2 has no spacing"},
        {[](ModelAsk&, Pattern& q) { q.towers.clear(); }, "has no towers"},
    };
    for (const Case& c : cases) {
        // A fresh ask and a fresh copy of the pattern for each case, or one case's bad entry would
        // still be there to cause the next refusal.
        ModelAsk ask;
        Pattern q = p;
        c.change(ask, q);
        InputResult r = model_input(s, q, ask);
        EXPECT_FALSE(r.ok) << c.words;
        EXPECT_NE(r.error.find(c.words), std::string::npos) << r.error;
    }
}

// ArrayState is indexed by tower number from 1, so st.az[2] comes out in towers[1]. Heights, radii
// and frequency come from the ask, and the licence ratio stays unset.
TEST(MomInput, AnArrayTakesEverythingElseFromTheCommandLine) {
    ArrayState st;
    st.towers = 2;
    st.fld[1] = 1.0;
    st.fld[2] = 0.5;
    st.ph[2] = 90.0;
    st.az[2] = 180.0;
    st.sp[2] = 120.0;
    ModelAsk ask;
    ask.freq_khz = 700.0;
    ask.height_deg = {{1, 90.0}, {2, 95.0}};
    ask.radius_m = {{1, 0.3}, {2, 0.3}};
    InputResult r = model_input(st, ask);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.in.freq_khz, 700.0);
    EXPECT_TRUE(r.power_assumed);
    EXPECT_EQ(r.in.towers[1].height_deg, 95.0);
    EXPECT_EQ(r.in.towers[1].form, TowerForm::Plain);
    EXPECT_EQ(r.in.towers[1].az, 180.0);
    EXPECT_FALSE(r.in.towers[1].lic_ratio);
    // No frequency given: the model refuses it later, by name.
    r = model_input(st, ModelAsk{});
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(std::isnan(r.in.freq_khz));
}

// A result filled in by hand, so the report tests need no nec2c. Tower 1 has a negative drive
// resistance and power, to be printed with their signs; the powers -0.25 and 5.25 still add up to
// the 5 kW. Tower 1 has no measured or licence comparison, tower 2 has both.
ModelResult made_up_result() {
    ModelResult r;
    r.ok = true;
    r.freq_khz = 1000.0;
    r.wavelength_m = 299.79;
    r.power_kw = 5.0;
    r.monitor_ref = 1;
    r.z.resize(2, 2);
    // The stream fills the matrix row by row and needs its size set beforehand. The two
    // off-diagonal values are equal, as reciprocity requires.
    r.z << Complex(40.1, 20.2), Complex(10.5, -15.25), Complex(10.5, -15.25), Complex(40.1, 20.2);
    r.towers.resize(2);
    for (int i = 0; i < 2; ++i) {
        TowerResult& t = r.towers[static_cast<size_t>(i)];
        t.n = i + 1;
        t.segments = 9 + i;
        t.open_self = r.z(i, i);
        t.self_ref = r.z(i, i);
        t.drive = Complex(-3.5 + 60 * i, 12.0);
        t.base_current = std::polar(10.0 + i, -0.5 * i);
        t.power_kw = i == 0 ? -0.25 : 5.25;
        t.monitor_ratio = i == 0 ? 1.0 : 1.1;
        t.monitor_phase_deg = i == 0 ? 0.0 : -28.6;
    }
    r.towers[1].measured = Complex(41.0, 21.5);
    r.towers[1].r_ok = true;
    // Set by hand against the allowance: 21.5 against 20.2 is within two ohms. The report must
    // show the flag it is given and not judge again.
    r.towers[1].x_ok = false;
    r.towers[1].monitor_diff_pct = 1.25;
    r.towers[1].monitor_diff_deg = -0.5;
    r.pattern_max_diff_db = 0.04;
    r.pattern_at_deg = 135.0;
    return r;
}

TEST(MomReport, JsonHasThePinnedKeys) {
    nlohmann::json j = json_report(made_up_result(), {"WMOM DAY", false});
    EXPECT_EQ(j["frequency_khz"], 1000.0);
    EXPECT_EQ(j["segments"], nlohmann::json::parse("[9, 10]"));
    ASSERT_EQ(j["impedance_matrix_ohm"].size(), 2u);
    EXPECT_EQ(j["impedance_matrix_ohm"][0][1]["r"], 10.5);
    EXPECT_EQ(j["impedance_matrix_ohm"][1][0]["x"], -15.25);
    ASSERT_EQ(j["towers"].size(), 2u);
    const auto& t1 = j["towers"][0];
    const auto& t2 = j["towers"][1];
    // Presence is checked apart from the values: tower 1 must carry the keys of its absent
    // comparisons too, holding null, so both towers have the same shape.
    for (const char* key : {"tower", "open_self_ohm", "drive_ohm", "base_current_a", "power_kw",
                            "monitor_ratio", "monitor_phase_deg", "measured_ohm", "r_ok", "x_ok",
                            "monitor_diff_pct", "monitor_diff_deg"})
        EXPECT_TRUE(t1.contains(key) && t2.contains(key)) << key;
    EXPECT_EQ(t1["tower"], 1);
    EXPECT_EQ(t1["open_self_ohm"]["x"], 20.2);
    EXPECT_EQ(t1["power_kw"], -0.25);
    EXPECT_TRUE(t1["measured_ohm"].is_null());
    EXPECT_TRUE(t1["r_ok"].is_null());
    EXPECT_TRUE(t1["monitor_diff_pct"].is_null());
    EXPECT_DOUBLE_EQ(t2["base_current_a"]["mag"].get<double>(), 11.0);
    // The current was made with std::polar at -0.5 radian, and the report gives degrees: -0.5 *
    // 180 / pi = -28.6479.
    EXPECT_NEAR(t2["base_current_a"]["phase_deg"].get<double>(), -28.6479, 1e-4);
    EXPECT_EQ(t2["measured_ohm"]["r"], 41.0);
    EXPECT_EQ(t2["r_ok"], true);
    EXPECT_EQ(t2["x_ok"], false);
    EXPECT_EQ(t2["monitor_diff_pct"], 1.25);
    EXPECT_EQ(j["pattern_check"]["max_diff_db"], 0.04);
    EXPECT_EQ(j["pattern_check"]["at_deg"], 135.0);
}

TEST(MomReport, TheTableKeepsToEightyColumnsAndSaysWhatIsAssumed) {
    ModelResult r = made_up_result();
    // The true marks the power as assumed, which puts "(assumed)" after the 5 kW.
    auto lines = text_report(r, {"WMOM DAY", true});
    std::string all;
    for (const std::string& l : lines) {
        EXPECT_LE(l.size(), 80u) << l;
        all += l + "\n";
    }
    EXPECT_NE(all.find("5 kW (assumed)"), std::string::npos) << all;
    EXPECT_NE(all.find("  1   9  40.10 +j20.20"), std::string::npos) << all;
    EXPECT_NE(all.find("-0.250"), std::string::npos) << all;
    EXPECT_NE(all.find("10.50 -j15.25"), std::string::npos) << all;
    EXPECT_NE(all.find("perfect ground"), std::string::npos);
    EXPECT_NE(all.find("ground loss"), std::string::npos);
    EXPECT_NE(all.find("within 0.04 dB"), std::string::npos);
    // The licence's values are the model's shifted by the differences.
    EXPECT_NE(all.find("  2   1.114  -29.1    1.100  -28.6"), std::string::npos) << all;
    // For the row above: 1.1 * 1.0125 = 1.114 and -28.6 - 0.5 = -29.1. The OUT here comes from
    // tower 2's x_ok.
    EXPECT_NE(all.find("OUT"), std::string::npos);
    // Six towers of the matrix fit as well.
    r.z = Eigen::MatrixXcd::Constant(6, 6, Complex(-123.45, -678.9));
    // Matrix and tower list grow together to stay the same size. Written as "-123.45 -j678.90", an
    // entry takes 16 characters, so six side by side would need 96 columns.
    r.towers.resize(6);
    for (const std::string& l : text_report(r, {"X", false})) EXPECT_LE(l.size(), 80u) << l;
}

// The sign stands before the j and the magnitude after it, with two decimals each. It has to
// follow the rounded value: -0.004 rounds to zero and must read +j0.00, not -j0.00.
TEST(MomReport, OhmsAsEngineersWriteThem) {
    EXPECT_EQ(ohms_text({41.947, 24.444}), "41.95 +j24.44");
    EXPECT_EQ(ohms_text({-3.0, -0.004}), "-3.00 +j0.00");
    EXPECT_EQ(ohms_text({1234.5, -567.891}), "1234.50 -j567.89");
}

}  // namespace
}  // namespace darock::mom

namespace darock::mom {
namespace {

// The j may stand before or after the number, with spaces around the sign. In "1.5e-1+j2E+1" the
// signs inside the exponents must not be taken for the one between the parts: it reads 0.15 and
// 20. The words nan and inf and hexadecimal are refused, though strtod would read them. In refused
// cases r and x are unused.
TEST(MomInput, ImpedancesAsTheCommandLineGivesThem) {
    struct Case {
        const char* text;
        bool ok;
        double r, x;
    } cases[] = {
        {"41.9+j24.4", true, 41.9, 24.4},
        {"41.9-j24.4", true, 41.9, -24.4},
        {"41.9 - j 24.4", true, 41.9, -24.4},
        {"-3.5+j120", true, -3.5, 120},
        {"50+12.5j", true, 50, 12.5},
        {"1e2-j1e1", true, 100, -10},
        {"1.5e-1+j2E+1", true, 0.15, 20},
        {"41.9", false, 0, 0},
        {"41.9+24.4", false, 0, 0},
        {"+j24", false, 0, 0},
        {"41.9+j", false, 0, 0},
        {"a+jb", false, 0, 0},
        {"41.9+j-24", false, 0, 0},
        {"nan+j1", false, 0, 0},
        {"1+jinf", false, 0, 0},
        {"0x10+j1", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        // No case expects -999, so a parser that returns true without writing z fails the
        // comparisons.
        Complex z(-999, -999);
        EXPECT_EQ(parse_impedance(c.text, z), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(z.real(), c.r) << c.text;
            EXPECT_DOUBLE_EQ(z.imag(), c.x) << c.text;
        }
    }
}

// NaN stands for sampling at the base, the same meaning ModelInput::loop_deg has. Starting h at 0
// shows that "base" really writes it.
TEST(MomInput, SamplingAtTheBaseOrALoop) {
    double h = 0;
    EXPECT_TRUE(parse_sample("base", h));
    EXPECT_TRUE(std::isnan(h));
    EXPECT_TRUE(parse_sample("loop:45", h));
    EXPECT_EQ(h, 45.0);
    EXPECT_TRUE(parse_sample("loop:12.5", h));
    EXPECT_EQ(h, 12.5);
    // The word is case-sensitive, the colon is required and the height must be above zero. Whether
    // a loop lies above a tower is checked in run_model, where the heights are known.
    for (const char* bad : {"loop:", "loop:0", "loop:-5", "loop:x", "Base", "loop45", "top"})
        EXPECT_FALSE(parse_sample(bad, h)) << bad;
}

}  // namespace
}  // namespace darock::mom
