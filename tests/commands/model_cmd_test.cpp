// darock model and the station's model options on the command line: exit statuses, the
// JSON keys, an array data file with everything on the command line, the refusals, and
// station set --radius and --monitor-from-model.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "mom/mom_support.h"
#include "station/station_fixture.h"

namespace darock {
namespace {

using testing::CliRun;
using testing::run_cli;
using testing::TempDir;

// Prepends the subcommand, so the tests pass just what follows "model".
CliRun model(std::vector<std::string> a) {
    a.insert(a.begin(), "model");
    return run_cli(a);
}

// The example station with every tower a plain 90-degree tower of radius 0.45 m.
std::string modelled_station(const TempDir& dir) {
    std::string f = testing::example_station(dir);
    CliRun r =
        testing::station({"set", f, "--height", "1=90", "--height", "2=90", "--height", "3=90",
                          "--radius", "1=0.45", "--radius", "2=0.45", "--radius", "3=0.45"});
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning
    // a string cannot do. After a failure the path is still returned and the calling test goes on.
    EXPECT_EQ(r.status, 0) << r.err;
    return f;
}

TEST(ModelCommand, UsageErrorsAreStatusTwo) {
    TempDir dir;
    std::string f = testing::example_station(dir);
    // The example station has no tower heights, which alone would end in status 1. Status 2
    // therefore shows that the bad argument is refused before the model is looked at, and the test
    // needs no nec2c.
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {f, "--radius", "1=x"},
             {f, "--radius", "7=0.5"},
             {f, "--radius", "1=0"},
             {f, "--measured", "1=abc"},
             {f, "--measured", "1=40"},
             {f, "--sample", "loop:0"},
             {f, "--sample", "top"},
             {f, "--format", "csv"},
             {f, "--base-shunt", "1=-5"},
             {f, "--power", "0"},
             {f, "--freq", "abc"},
             {f, "--height", "1=abc"},
             {},
         }) {
        CliRun r = model(args);
        EXPECT_EQ(r.status, 2) << (args.size() > 1 ? args[1] + " " + args[2] : "no file");
        EXPECT_TRUE(r.out.empty());
    }
}

TEST(ModelCommand, AStationPatternInJson) {
    SKIP_WITHOUT_NEC2C();
    TempDir dir;
    std::string f = modelled_station(dir);
    CliRun r = model({f, "--format", "json", "--power", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["frequency_khz"], 1000.0);
    // Nine segments on a 90-degree tower are 10 degrees each.
    EXPECT_EQ(j["segments"], nlohmann::json::parse("[9, 9, 9]"));
    // Both sizes are asserted, not just expected, because the loop below indexes three rows and
    // three towers.
    ASSERT_EQ(j["impedance_matrix_ohm"].size(), 3u);
    ASSERT_EQ(j["towers"].size(), 3u);
    double sum = 0;
    for (int i = 0; i < 3; ++i) {
        const auto& t = j["towers"][i];
        EXPECT_EQ(t["tower"], i + 1);
        sum += t["power_kw"].get<double>();
        // The licence has monitor values: each is set against the model's.
        EXPECT_TRUE(t["monitor_diff_pct"].is_number());
        EXPECT_TRUE(t["measured_ohm"].is_null());
        // Z's diagonal and the open run agree.
        double zr = j["impedance_matrix_ohm"][i][i]["r"], orr = t["open_self_ohm"]["r"];
        // A diagonal term of Z is the base voltage over the base current with no current in the
        // other bases, the same condition as the open run. The tolerance is relative: 0.1 % of the
        // resistance, so 0.04 ohm at 40 ohms.
        EXPECT_NEAR(orr, zr, 1e-3 * std::abs(zr));
    }
    // Only the sum is held to the 3 kW asked for. A single tower's share is left open, since a
    // tower in an array can even take power back from the others.
    EXPECT_NEAR(sum, 3.0, 1e-9);
    // Tower 1 is the reference, so its ratio is its own value over itself and can be compared
    // without a tolerance.
    EXPECT_EQ(j["towers"][0]["monitor_ratio"], 1.0);
    // 0.1 dB is about 1.2 % in field.
    EXPECT_LT(j["pattern_check"]["max_diff_db"].get<double>(), 0.1);
}

TEST(ModelCommand, MeasuredImpedancesAgainstTheModel) {
    SKIP_WITHOUT_NEC2C();
    TempDir dir;
    std::string f = modelled_station(dir);
    // A first run supplies the model's own diagonal, and the measured values are set off from it.
    // The verdicts then depend on the chosen offsets and not on the exact figures the engine
    // gives.
    auto j = nlohmann::json::parse(model({f, "--format", "json"}).out);
    double r1 = j["impedance_matrix_ohm"][0][0]["r"], x1 = j["impedance_matrix_ohm"][0][0]["x"];
    double r2 = j["impedance_matrix_ohm"][1][1]["r"], x2 = j["impedance_matrix_ohm"][1][1]["x"];
    // Tower 1: R 1.9 ohm high (within 2 ohms), X 2.5 ohm low (beyond 2 ohms and, at about
    // 25 ohms, beyond 4 %). Tower 2: R 2.1 high: beyond 2 ohms and 4 % of about 40 ohms.
    auto text = [](double r, double x) {
        char b[80];
        // The + flag writes the sign of the reactance, which also separates the two parts: 40 and
        // -2.5 give "40.0000-2.5000j". Four decimals round by at most 0.00005, which the 1e-4
        // tolerance below covers.
        std::snprintf(b, sizeof b, "%.4f%+.4fj", r, x);
        return std::string(b);
    };
    CliRun run = model({f, "--format", "json", "--measured", "1=" + text(r1 + 1.9, x1 - 2.5),
                        "--measured", "2=" + text(r2 + 2.1, x2)});
    ASSERT_EQ(run.status, 0) << run.err;
    auto m = nlohmann::json::parse(run.out);
    // A part fails when it is off by more than both 2 ohms and 4 %. Below 50 ohms the 2 ohms are
    // the wider limit: at 40 ohms 4 % is 1.6, so 1.9 passes and 2.1 does not.
    EXPECT_EQ(m["towers"][0]["r_ok"], true);
    EXPECT_EQ(m["towers"][0]["x_ok"], false);
    EXPECT_EQ(m["towers"][1]["r_ok"], false);
    EXPECT_EQ(m["towers"][1]["x_ok"], true);
    EXPECT_NEAR(m["towers"][0]["measured_ohm"]["r"].get<double>(), r1 + 1.9, 1e-4);
    // Tower 3 was given no measurement, so its verdict is null, which keeps "not measured" apart
    // from "out of tolerance".
    EXPECT_TRUE(m["towers"][2]["r_ok"].is_null());
}

TEST(ModelCommand, AnArrayDataFileTakesEverythingFromTheCommandLine) {
    SKIP_WITHOUT_NEC2C();
    TempDir dir;
    testing::spit(dir / "a.dat", testing::example_array_bytes());
    std::string a = dir / "a.dat";
    // The first three rows each supply what the row before lacked, so the message moves on from
    // frequency to height to radius. The top-loaded row has no radii either, yet it has to name
    // the top load. Status 1 means there is no model to be had from these inputs; status 2, for
    // --pattern, means the option does not belong with this kind of file.
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* words;
    } cases[] = {
        {{a}, 1, "no frequency"},
        {{a, "--freq", "1000"}, 1, "tower 1 has no height"},
        {{a, "--freq", "1000", "--height", "1=90", "--height", "2=90", "--height", "3=90"},
         1,
         "tower 1 has no radius"},
        {{a, "--freq", "1000", "--height", "1=90", "--height", "2=top:90,10", "--height", "3=90"},
         1,
         "tower 2 is top-loaded"},
        {{a, "--freq", "1000", "--height", "1=90", "--height", "2=90", "--height", "3=90",
          "--radius", "1=0.45", "--radius", "2=2", "--radius", "3=0.45"},
         1,
         "tower 2: segments"},
        {{a, "--pattern", "DAY"}, 2, "--pattern goes with a station file"},
        {{dir / "none.dat", "--freq", "1000"}, 1, "cannot open"},
    };
    for (const Case& c : cases) {
        CliRun r = model(c.args);
        EXPECT_EQ(r.status, c.status) << c.words;
        EXPECT_NE(r.err.find(c.words), std::string::npos) << r.err;
    }
    CliRun ok = model({a, "--freq", "1000", "--height", "1=90", "--height", "2=90", "--height",
                       "3=90", "--radius", "1=0.45", "--radius", "2=0.45", "--radius", "3=0.45",
                       "--sample", "loop:45"});
    ASSERT_EQ(ok.status, 0) << ok.err;
    // No --power was given, so the output has to say that its 1 kW is an assumption.
    EXPECT_NE(ok.out.find("1 kW (assumed); loops 45 deg up, against tower 1"), std::string::npos)
        << ok.out;
    for (const char* word : {"Open self", "Impedance matrix", "Pattern check", "perfect ground"})
        EXPECT_NE(ok.out.find(word), std::string::npos) << word;
}

TEST(ModelCommand, EngineMissingAndDecksKept) {
    TempDir dir;
    std::string f = testing::example_station(dir);
    testing::station({"set", f, "--height", "1=90", "--height", "2=90", "--height", "3=90",
                      "--radius", "1=0.45", "--radius", "2=0.45", "--radius", "3=0.45"});
    {
        // With an empty directory as the PATH the engine cannot be found, even where it is
        // installed. The inner block confines this to one run; the check and the second run below
        // need the usual PATH.
        TempDir empty;
        testing::ScopedPath path(empty.path.string());
        CliRun r = model({f});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("apt install nec2c"), std::string::npos) << r.err;
    }
    // The skip stands here and not at the top, so the missing-engine half is tested on every
    // machine.
    if (!testing::nec2c_on_path()) GTEST_SKIP() << "nec2c is not installed";
    CliRun r = model({f, "--keep", dir / "kept"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* name : {"matrix.nec", "matrix.out", "drive.nec", "drive.out"})
        EXPECT_FALSE(testing::slurp(dir / (std::string("kept/") + name)).empty()) << name;
    // GN 1 is the NEC card for a perfectly conducting ground.
    EXPECT_NE(testing::slurp(dir / "kept/matrix.nec").find("GN 1"), std::string::npos);
}

TEST(ModelCommand, StationSetRadius) {
    TempDir dir;
    std::string f = testing::example_station(dir);
    EXPECT_EQ(testing::station({"set", f, "--radius", "2=0.61"}).status, 0);
    // sqlite3 prints NULL as nothing, so "1|" is a tower without a radius: setting tower 2 leaves
    // the others alone.
    EXPECT_EQ(testing::sqlite3_tool(f, "SELECT n, radius_m FROM tower ORDER BY n;"),
              "1|\n2|0.61\n3|\n");
    CliRun show = testing::station({"show", f, "--format", "json"});
    auto j = nlohmann::json::parse(show.out);
    EXPECT_EQ(j["patterns"][0]["towers"][1]["radius_m"], 0.61);
    EXPECT_TRUE(j["patterns"][0]["towers"][0]["radius_m"].is_null());
    EXPECT_EQ(testing::station({"set", f, "--radius", "2=none"}).status, 0);
    // count(column) skips NULLs, so 0 shows that "none" clears the value and does not store a zero
    // or a text.
    EXPECT_EQ(testing::sqlite3_tool(f, "SELECT count(radius_m) FROM tower;"), "0\n");
    for (const char* bad : {"9=1", "2=0", "2=-1", "2=x", "x=1"})
        EXPECT_EQ(testing::station({"set", f, "--radius", bad}).status, 2) << bad;
}

TEST(ModelCommand, MonitorValuesFromTheModel) {
    SKIP_WITHOUT_NEC2C();
    TempDir dir;
    std::string f = testing::example_station(dir);
    // Without heights there is no model, and nothing changes.
    std::string before = testing::slurp(f);
    CliRun none = testing::station({"set", f, "--monitor-from-model", "--yes"});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("no model: tower 1 has no height"), std::string::npos) << none.err;
    // Comparing the whole file byte for byte shows that the refused command wrote nothing at all,
    // not just no monitor values.
    EXPECT_EQ(testing::slurp(f), before);
    EXPECT_EQ(testing::station({"set", f, "--yes"}).status, 2);
    EXPECT_EQ(testing::station({"set", f, "--monitor-from-model", "--monitor", "2=1/0"}).status, 2);

    f = modelled_station(dir);
    // Taken before anything is stored: these unrounded model figures are the yardstick for the
    // stored values further down.
    auto j = nlohmann::json::parse(model({f, "--format", "json"}).out);
    std::string sql = "SELECT monitor_ratio || '/' || monitor_phase FROM tower ORDER BY n;";
    std::string licensed = testing::sqlite3_tool(f, sql);
    // Without --yes the command only proposes. The same query before and after must give the same
    // text.
    CliRun proposed = testing::station({"set", f, "--monitor-from-model"});
    ASSERT_EQ(proposed.status, 0) << proposed.err;
    EXPECT_NE(proposed.out.find("Proposed only"), std::string::npos) << proposed.out;
    EXPECT_NE(proposed.out.find("1.890  128.5"), std::string::npos) << proposed.out;
    EXPECT_EQ(testing::sqlite3_tool(f, sql), licensed);
    // Loops instead of base currents: other values, still only proposed.
    CliRun loops = testing::station({"set", f, "--monitor-from-model", "--sample", "loop:45"});
    ASSERT_EQ(loops.status, 0) << loops.err;
    EXPECT_NE(loops.out.find("loops 45 deg up"), std::string::npos) << loops.out;
    EXPECT_NE(loops.out, proposed.out);
    EXPECT_EQ(testing::sqlite3_tool(f, sql), licensed);
    EXPECT_EQ(testing::station({"set", f, "--sample", "base"}).status, 2);

    CliRun stored = testing::station({"set", f, "--monitor-from-model", "--yes"});
    ASSERT_EQ(stored.status, 0) << stored.err;
    EXPECT_NE(stored.out.find("Stored"), std::string::npos) << stored.out;
    CliRun show = testing::station({"show", f, "--format", "json"});
    auto s = nlohmann::json::parse(show.out);
    for (int i = 0; i < 3; ++i) {
        const auto& t = s["patterns"][0]["towers"][i];
        // Values are kept as the proposal prints them, the ratio to three decimals and the phase
        // to one, so each may be off by half of its last digit: 0.0005 and 0.05 degrees.
        EXPECT_NEAR(t["monitor_ratio"].get<double>(), j["towers"][i]["monitor_ratio"].get<double>(),
                    0.0005);
        EXPECT_NEAR(t["monitor_phase_deg"].get<double>(),
                    j["towers"][i]["monitor_phase_deg"].get<double>(), 0.05);
    }
    // The model now agrees with the licence to the rounding.
    auto again = nlohmann::json::parse(model({f, "--format", "json"}).out);
    for (int i = 0; i < 3; ++i) {
        // Half a digit of rounding on a ratio of 1.890 is 0.0005 / 1.890, about 0.026 %. The phase
        // limit is a little over 0.05, so a difference of a full half digit still passes.
        EXPECT_LT(std::abs(again["towers"][i]["monitor_diff_pct"].get<double>()), 0.05);
        EXPECT_LT(std::abs(again["towers"][i]["monitor_diff_deg"].get<double>()), 0.051);
    }
}

}  // namespace
}  // namespace darock
