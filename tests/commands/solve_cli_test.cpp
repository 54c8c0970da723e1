// darock solve with the whole set: the antenna monitor's readings, the common-point current
// and a station file's reading set, each option checked by its shared parser.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/command_table.h"
#include "console/console.h"
#include "insight/pattern_test_sum.h"
#include "station/station_fixture.h"
#include "support/temp_files.h"

namespace darock {
namespace {

using testing::spit;
using testing::TempDir;

struct CmdRun {
    int status = 0;
    std::string out, err;
};

CmdRun run(std::vector<std::string> args) {
    args.insert(args.begin(), "solve");
    std::FILE* o = std::tmpfile();
    std::FILE* e = std::tmpfile();
    CmdRun r;
    r.status = run_command(args, o, e);
    for (auto [f, s] : {std::pair{o, &r.out}, std::pair{e, &r.err}}) {
        std::rewind(f);
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s->append(buf, n);
        std::fclose(f);
    }
    return r;
}

nlohmann::json json_of(const CmdRun& r) {
    return nlohmann::json::parse(r.out, nullptr, false);
}

// The example station the build makes beside the program: the 73.150(c) array, its licence
// (monitor values against tower 1) and a month of sets in which tower 2's phase drifts to
// 131.7 degrees on the monitor, is set back to 128.5 and drifts again to 129.6.
std::string example_station_file() {
    std::string bin = DAROCK_BINARY;
    return bin.substr(0, bin.rfind('/') + 1) + "KDAR-example.darock";
}

TEST(SolveCli, AStationFilesSetIsSolvedWholeWithItsLicence) {
    const std::string f = example_station_file();
    CmdRun r = run({f, "--set", "latest", "--format", "json"});
    ASSERT_EQ(r.status, 0) << r.err;
    nlohmann::json j = json_of(r);
    EXPECT_EQ(j["verdict"], "one_control") << j["text"];
    EXPECT_EQ(j["evidence"], nlohmann::json({"mp", "monitor"}));
    ASSERT_EQ(j["controls"].size(), 1u);
    EXPECT_EQ(j["controls"][0]["tower"], 2);
    EXPECT_NEAR(j["controls"][0]["phase_deg"].get<double>(), 1.1, 0.2);
    EXPECT_TRUE(j["scale_pct"].is_null());
    // The first set, before the drift: no change; a set of that time is found.
    j = json_of(run({f, "--set", "2026-12-01T08:00", "--format", "json"}));
    EXPECT_EQ(j["verdict"], "no_change");
    // The licence's current given on the command line: the set's current is read too.
    j = json_of(run({f, "--set", "latest", "--licensed-current", "4.48", "--format", "json"}));
    EXPECT_EQ(j["evidence"], nlohmann::json({"mp", "monitor", "common_point"}));
    // The text says which evidence decided.
    r = run({f, "--set", "latest"});
    EXPECT_NE(r.out.find("Evidence: MP, MONITOR\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("VERDICT: ONE CONTROL: TWR 2 PHASE +1.1 DEG"), std::string::npos);
    // No set of that time: refused, exit status 1.
    r = run({f, "--set", "2025-01-01T08:00"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("has no reading set 2025-01-01T08:00"), std::string::npos) << r.err;
}

struct SolveCliArray : ::testing::Test {
    TempDir dir;
    std::string file = dir / "a.dat";
    void SetUp() override { spit(file, testing::example_array_bytes()); }
};

// The example array data file: its MPs 8.20, 4.30, 4.10. The monitor's licensed values
// are the array's own against tower 1: tower 2 1.890 / 128.5, tower 3 1.000 / -103.0.
TEST_F(SolveCliArray, MonitorAndCurrentFromTheCommandLine) {
    // The MP fields all 10 % up, the monitor on its values.
    std::vector<std::string> up = {
        file,     "--reading", "1=9.02",        "--reading", "2=4.73",         "--reading",
        "3=4.51", "--monitor", "2=1.890/128.5", "--monitor", "3=1.000/-103.0", "--format",
        "json"};
    nlohmann::json j = json_of(run(up));
    EXPECT_EQ(j["verdict"], "one_control") << j["text"];
    EXPECT_TRUE(j["controls"].empty());
    EXPECT_NEAR(j["scale_pct"].get<double>(), 10.0, 0.1);
    EXPECT_NE(j["text"].get<std::string>().find("POWER OR GROUND - NOT A TOWER"), std::string::npos)
        << j["text"];
    // With the current 10 % up against its licensed value: the power.
    std::vector<std::string> power = up;
    for (const char* a : {"--current", "4.4", "--licensed-current", "4.0"}) power.push_back(a);
    j = json_of(run(power));
    EXPECT_NEAR(j["power_pct"].get<double>(), 10.0, 0.5) << j["text"];
    EXPECT_TRUE(j["propagation_pct"].is_null());
    // Tower 2's phase 3 degrees up: the MP fields by the test's own field sum, the
    // monitor's phase 131.5.
    ArrayState st = testing::make_array(
        {{1.0, -128.5, 0, 0}, {1.89, 0.0, 285, 110}, {1.0, 128.5, 285, 220}}, {5, 225, 350});
    ArrayState moved = st;
    moved.delta_ph[2] = 3.0;
    const double ref[] = {8.20, 4.30, 4.10};
    std::vector<std::string> flat = {file, "--format", "json"};
    for (int m = 1; m <= 3; ++m) {
        flat.push_back("--reading");
        flat.push_back(strprintf("%d=%.4f", m,
                                 ref[m - 1] * testing::indep_field(moved, st.mp_az[m], true) /
                                     testing::indep_field(st, st.mp_az[m], false)));
    }
    // With its phase alone the monitor leaves too few readings (3 MPs and 1 monitor value
    // for 5 unknowns): the answer holds if only one control moved, and the rest of the
    // monitor is named as the help.
    std::vector<std::string> one = flat;
    for (const char* a : {"--monitor", "2=/131.5"}) one.push_back(a);
    j = json_of(run(one));
    EXPECT_EQ(j["verdict"], "one_control") << j["text"];
    EXPECT_EQ(j["assumes_single_drift"], true);
    EXPECT_EQ(j["helpful_monitor"], true);
    for (const char* a : {"--monitor", "3=1.000/-103.0", "--monitor", "2=1.890/"}) one.push_back(a);
    EXPECT_EQ(run(one).status, 2) << "tower 2's monitor read twice";
    std::vector<std::string> both = flat;
    for (const char* a : {"--monitor", "2=1.890/131.5", "--monitor", "3=1.000/-103.0"})
        both.push_back(a);
    j = json_of(run(both));
    ASSERT_EQ(j["controls"].size(), 1u) << j["text"];
    EXPECT_EQ(j["controls"][0]["tower"], 2);
    EXPECT_NEAR(j["controls"][0]["phase_deg"].get<double>(), 3.0, 0.3);
    EXPECT_EQ(j["monitor_readings"], 4);
    // The monitor's reference named: tower 2, so that the readings are against it.
    j = json_of(run({file, "--reading", "1=8.20", "--monitor-reference", "2", "--format", "json"}));
    EXPECT_EQ(j["reference_tower"], 2);
    // The accuracies.
    j = json_of(run({file, "--reading", "1=8.20", "--monitor", "2=1.89/128.5", "--monitor-accuracy",
                     "2/0.25", "--current-accuracy", "3", "--format", "json"}));
    EXPECT_EQ(j["monitor_accuracy"]["ratio_pct"], 2.0);
    EXPECT_EQ(j["monitor_accuracy"]["phase_deg"], 0.25);
    EXPECT_EQ(j["current_accuracy_pct"], 3.0);
}

TEST_F(SolveCliArray, UsageErrorsOfTheNewOptions) {
    const std::string r1 = "1=8.2";
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{file, "--reading", r1, "--monitor", "2=1.89"}, "T=RATIO/PHASE"},
        {{file, "--reading", r1, "--monitor", "2=0/10"}, "a ratio above 0"},
        {{file, "--reading", r1, "--monitor", "4=1/0"}, "3 towers, not tower 4"},
        {{file, "--reading", r1, "--monitor", "2=1/0", "--monitor", "2=1/1"}, "read twice"},
        {{file, "--reading", r1, "--monitor-accuracy", "1"}, "needs RATIO/PHASE"},
        {{file, "--reading", r1, "--monitor-accuracy", "1/20"}, "needs RATIO/PHASE"},
        {{file, "--reading", r1, "--monitor-reference", "0"}, "needs a tower"},
        {{file, "--reading", r1, "--monitor-reference", "5"}, "not tower 5"},
        {{file, "--reading", r1, "--current", "-1"}, "amperes above 0"},
        {{file, "--reading", r1, "--current-accuracy", "x"}, "needs a percentage"},
        {{file, "--set", "latest"}, "goes with a station file"},
        {{file, "--set", "yesterday"}, "YYYY-MM-DDTHH:MM or latest"},
        {{example_station_file(), "--set", "latest", "--reading", r1}, "no --reading"},
    };
    for (const Case& c : cases) {
        CmdRun r = run(c.args);
        std::string what = c.args.back();
        EXPECT_EQ(r.status, 2) << what << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << what << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << what;
    }
}

}  // namespace
}  // namespace darock
