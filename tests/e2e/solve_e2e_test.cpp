// darock solve from a shell, and the S command in a real terminal: the worked example of
// the guide (two towers, three points), whose readings 120, 17.0 and 41.4 come from tower
// 2's phase two degrees up (the guide's step 4: two Up steps of 1 degree).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "e2e/tmux.h"

namespace darock::e2e {
namespace {

namespace fs = std::filesystem;

const char* const kExample =
    "KDAR 1230 kHz  Two tower DA\r\n 2\r\n 3\r\n"
    " 1.000\r\n 0.900\r\n"
    "   0.0\r\n -90.0\r\n"
    "   0.0\r\n  45.0\r\n"
    "   0.0\r\n  90.0\r\n"
    " 0\r\n 0\r\n"
    "  45.0\r\n 195.0\r\n 290.0\r\n"
    "120.00\r\n 15.00\r\n 40.00\r\n"
    " 0\r\n 0\r\n 0\r\n";

struct SolveE2E : ::testing::Test {
    TempDir tmp;
    fs::path dir = tmp.path;
    void SetUp() override {
        std::ofstream(dir / "KDAR.DA", std::ios::binary) << kExample;
        std::ofstream(dir / "bad.dat", std::ios::binary) << "Site\r\n 7\r\n 0\r\n";
    }
    // Standard output alone (standard error to a file), and the exit status.
    CommandResult solve(const std::string& args) {
        return run_command({"sh", "-c",
                            "cd '" + dir.string() + "' && " + DAROCK_BINARY + " solve " + args +
                                " 2>err.txt </dev/null"});
    }
    std::string err() { return slurp(dir / "err.txt"); }
};

const std::string kReadings = "--reading 1=120 --reading 2=17.0 --reading 3=41.4";

TEST_F(SolveE2E, TextAndJsonOfTheWorkedExample) {
    CommandResult r = solve("KDAR.DA " + kReadings);
    EXPECT_EQ(r.status, 0) << err();
    EXPECT_NE(r.out.find("VERDICT: ONE CONTROL: TWR 2 PHASE +2.0 DEG \u00B1"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("DRIFTED - CORRECT BY -2.0 DEG"), std::string::npos) << r.out;

    r = solve("KDAR.DA " + kReadings + " --format json");
    ASSERT_EQ(r.status, 0) << err();
    nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["verdict"], "one_control");
    ASSERT_EQ(j["controls"].size(), 1u);
    const auto& c = j["controls"][0];
    EXPECT_EQ(c["tower"], 2);
    EXPECT_NEAR(c["phase_deg"].get<double>(), 2.0, 0.05);  // readings to 0.1 mV/m
    EXPECT_GT(c["phase_deg_sigma"].get<double>(), 0.0);
    EXPECT_EQ(c["field_pct"], 0.0);
    EXPECT_TRUE(j["alternatives"].empty());
    EXPECT_LT(j["residual_rms_pct"].get<double>(), 0.1);
    EXPECT_EQ(j["meter_accuracy_pct"], 2.0);

    // A meter of 0.5 % quarters the uncertainty: it is proportional to the accuracy.
    double sigma2 = c["phase_deg_sigma"].get<double>();
    r = solve("KDAR.DA " + kReadings + " --meter-accuracy 0.5 --format json");
    nlohmann::json j5 = nlohmann::json::parse(r.out);
    EXPECT_NEAR(j5["controls"][0]["phase_deg_sigma"].get<double>(), sigma2 / 4, sigma2 * 0.01);

    // The reference itself: no change.
    r = solve("KDAR.DA --reading 1=120 --reading 2=15 --reading 3=40 --format json");
    EXPECT_EQ(nlohmann::json::parse(r.out)["verdict"], "no_change");
}

TEST_F(SolveE2E, RefusedFileAndUsageErrors) {
    CommandResult r = solve("bad.dat --reading 1=10");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(err().find("not a valid array data file"), std::string::npos) << err();
    r = solve("missing.dat --reading 1=10");
    EXPECT_EQ(r.status, 1);
    struct Case {
        std::string args, why;
    };
    const Case cases[] = {
        {"KDAR.DA", "no reading"},
        {"", "FILE is required"},
        {"KDAR.DA --reading 1", "--reading: takes MP=MV"},
        {"KDAR.DA --reading 1=abc", "--reading: takes MP=MV"},
        {"KDAR.DA --reading 1=nan", "--reading: takes MP=MV"},
        {"KDAR.DA --reading 11=5", "no monitoring point 11"},
        {"KDAR.DA --reading 4=5", "has 3 monitoring points, not MP 4"},
        {"KDAR.DA --reading 1=5 --reading 1=6", "MP 1 is read twice"},
        {"KDAR.DA --reading 1=0", "is not above 0.1"},
        {"KDAR.DA --reading 1=5 --meter-accuracy 0", "--meter-accuracy: needs a percentage"},
        {"KDAR.DA --reading 1=5 --format csv", "unknown format 'csv'"},
        {"KDAR.DA --reading 1=5 --frobnicate", "--frobnicate"},
    };
    for (const auto& c : cases) {
        r = solve(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(err().find(c.why), std::string::npos) << c.args << ": " << err();
        EXPECT_NE(err().find("(see darock solve --help)\n"), std::string::npos) << c.args;
        EXPECT_TRUE(r.out.empty()) << c.args;
    }
    r = solve("--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("--meter-accuracy"), std::string::npos);
    // The program's own help names the command.
    r = run_command({DAROCK_BINARY, "--help"});
    EXPECT_NE(r.out.find("\n  solve "), std::string::npos) << r.out;
}

// S in the real program: the meter accuracy kept with Enter, the three readings typed,
// the verdict on row 15 of the S screen (the plus-minus sign as the terminal shows it),
// then A: the analysis screen back with tower 2's phase at -90 + 2 = -88.0.
TEST_F(SolveE2E, TheSScreenInATerminalAndADriftApplied) {
    if (!have_tmux()) GTEST_FAIL() << "tmux is needed for the end-to-end tests";
    Tmux t(80, 25, {DAROCK_BINARY, "KDAR.DA"}, dir.string(), {"TERM=xterm-256color"});
    const std::string main_prompt = "<L>OC <D>A <M>P";
    ASSERT_TRUE(t.wait_row(25, main_prompt));
    t.type("s");
    ASSERT_TRUE(t.wait_row(25, "METER ACCURACY +/- % (Enter keeps 2.0):"));
    t.key("Enter");
    const char* readings[] = {"120", "17.0", "41.4"};
    for (int m = 1; m <= 3; ++m) {
        ASSERT_TRUE(t.wait_row(25, "MP # " + std::to_string(m) + " READING")) << m;
        t.type(readings[m - 1]);
        t.key("Enter");
    }
    ASSERT_TRUE(t.wait_row(15, "ONE CONTROL: TWR 2 PHASE +2.0 DEG \u00B1"));
    auto rows = t.capture();
    EXPECT_EQ(rows[0].rfind("SOLVER: WHICH CONTROL EXPLAINS TODAY'S READINGS", 0), 0u);
    EXPECT_EQ(rows[4].rfind("TOWER  FIELD DRIFT %", 0), 0u) << rows[4];
    EXPECT_EQ(rows[5].rfind("TWR 2", 0), 0u) << rows[5];
    EXPECT_NE(rows[5].find("PHASE -2.0 DEG"), std::string::npos) << rows[5];
    EXPECT_EQ(rows[24].rfind("<A>PPLY THE DRIFT AS STEPS", 0), 0u) << rows[24];
    t.type("a");
    ASSERT_TRUE(t.wait_row(25, main_prompt));
    rows = t.capture();
    ASSERT_GE(rows.size(), 9u);
    EXPECT_EQ(rows[8].substr(25, 8), "   -88.0") << rows[8];  // tower 2: columns 26 to 33
    // S again offers the readings just typed.
    t.type("s");
    ASSERT_TRUE(t.wait_row(25, "METER ACCURACY"));
    t.key("Enter");
    ASSERT_TRUE(t.wait_row(25, "MP # 1 READING (Enter keeps 120.0):"));
    t.key("Enter");
    EXPECT_TRUE(t.wait_row(25, "MP # 2 READING (Enter keeps 17.0):"));
}

}  // namespace
}  // namespace darock::e2e
