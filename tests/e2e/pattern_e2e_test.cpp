// The pattern command of the real binary on the rules' three-tower array, and the P view's
// decibel key in a real terminal.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "e2e/tmux.h"

namespace darock::e2e {
namespace {

// The groups of three are field ratio, phase, bearing and spacing of the towers; the monitor point
// on bearing 105 follows. Towers 2 and 3 stand on bearing 285, so towards 105 their spacing counts
// in full with a minus sign. The phases become -128.5, 0 - 110 = -110 and 128.5 - 220 = -91.5,
// which is 18.5 degrees to either side of tower 2. The sum is 1.89 + 2 cos 18.5 = 3.7866.
const char* const kThreeTowers =
    "Three towers in line\r\n 3\r\n 1\r\n"
    " 1.000\r\n 1.890\r\n 1.000\r\n"
    "-128.5\r\n   0.0\r\n 128.5\r\n"
    "   0.0\r\n 285.0\r\n 285.0\r\n"
    "   0.0\r\n 110.0\r\n 220.0\r\n"
    " 0\r\n 0\r\n 0\r\n"
    " 105.0\r\n"
    " 1225.30\r\n"
    " 0\r\n";

TEST(PatternE2E, TheCommandPrintsTheRulesFiguresAndRefusesBadOptions) {
    TempDir dir;
    testing::spit(dir / "three.dat", kThreeTowers);
    // The heights cover three forms: a plain one, top: with two numbers and sect: with four. Of
    // the augmentations, given as azimuth, span and field, just the first reaches the row checked
    // below: a span of 40 centred on 110 runs from 90 to 130 and takes in 105.
    CommandResult r = run_command({DAROCK_BINARY,
                                   "pattern",
                                   dir / "three.dat",
                                   "--power",
                                   "5",
                                   "--rms",
                                   "685",
                                   "--height",
                                   "1=120",
                                   "--height",
                                   "2=top:120,20",
                                   "--height",
                                   "3=sect:120,20,220,15",
                                   "--aug",
                                   "110/40/1300",
                                   "--aug",
                                   "240/50/52",
                                   "--aug",
                                   "250/10/130",
                                   "--elevation",
                                   "30",
                                   "--table",
                                   "--format",
                                   "json"});
    ASSERT_EQ(r.status, 0) << r.out;
    nlohmann::json j = nlohmann::json::parse(r.out);
    for (const auto& row : j["rows"])
        if (row["azimuth_deg"] == 105.0) {
            // The rules' 73.150(c) and 73.152(e) figures at 30 degrees.
            EXPECT_EQ(row["theoretical_mv_m"].get<double>(), 819.79);
            // Comparing doubles exactly works because the output carries two decimals: the printed
            // 860.97 and the literal parse to the same value. Printing more digits would break
            // these checks.
            EXPECT_EQ(row["standard_mv_m"].get<double>(), 860.97);
            EXPECT_EQ(row["augmented_mv_m"].get<double>(), 872.14);
        }
    // top: needs two numbers, so a single one is refused as a bad option, with status 2.
    r = run_command({DAROCK_BINARY, "pattern", dir / "three.dat", "--height", "2=top:1"});
    EXPECT_EQ(r.status, 2);
    r = run_command({DAROCK_BINARY, "pattern", "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("--aug AZ/SPAN/MV"), std::string::npos) << r.out;
}

TEST(PatternE2E, DSwitchesThePatternViewToTheDecibelScaleAndBack) {
    if (!have_tmux()) GTEST_FAIL() << "tmux is needed for the end-to-end tests";
    TempDir dir;
    testing::spit(dir / "three.dat", kThreeTowers);
    Tmux t(80, 25, {DAROCK_BINARY, "three.dat"}, dir.path.string(), {"TERM=xterm-256color"});
    ASSERT_TRUE(t.wait_row(25, "<L>OC <D>A <M>P"));
    t.type("p");
    ASSERT_TRUE(t.wait_row(1, " HORIZONTAL PATTERN   Three towers in line"));
    // The legend names the scale that D would switch to, not the one shown, so it reads DB while
    // the view is linear and LINEAR after the key.
    ASSERT_TRUE(t.wait_for("D: DB SCALE"));
    t.type("d");
    ASSERT_TRUE(t.wait_row(1, " HORIZONTAL PATTERN DB Three towers in line"));
    ASSERT_TRUE(t.wait_for("D: LINEAR SCALE"));
    t.key("Escape");
    ASSERT_TRUE(t.wait_row(25, "<L>OC <D>A <M>P"));
    t.type("q");
    ASSERT_TRUE(t.wait_row(25, "DO YOU REALLY WANT TO QUIT"));
    t.type("y");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(PatternE2E, AStationPatternOpensInMillivoltsAndUpStepsTheElevation) {
    if (!have_tmux()) GTEST_FAIL() << "tmux is needed for the end-to-end tests";
    TempDir dir;
    testing::spit(dir / "three.dat", kThreeTowers);
    std::string f = dir / "K.darock";
    // The station takes its towers and monitor point from the array file, so that file has to
    // exist first. The set command then adds what the array lacks: power, RMS, heights and the
    // limit of monitor point 1.
    ASSERT_EQ(
        run_command({DAROCK_BINARY, "station", "new", f, "--array", dir / "three.dat"}).status, 0);
    ASSERT_EQ(run_command({DAROCK_BINARY, "station", "set", f, "--power", "5", "--rms", "685",
                           "--height", "1=120", "--height", "2=top:120,20", "--height",
                           "3=sect:120,20,220,15", "--mp-limit", "1=1300"})
                  .status,
              0);
    Tmux t(80, 25, {DAROCK_BINARY, f}, dir.path.string(), {"TERM=xterm-256color"});
    ASSERT_TRUE(t.wait_row(25, "<L>OC <D>A <M>P"));
    t.type("p");
    // With power and RMS known the view opens in mV/m; the bare array file in the test above opens
    // under the plain pattern title.
    ASSERT_TRUE(t.wait_row(1, " mV/m AT 1 KM  EL  0"));
    ASSERT_TRUE(t.wait_for("K 323.5852 FROM RMS"));
    // The field is K times the vector sum on bearing 105: 323.5852 x 3.7866 = 1225.30. The last
    // column is the limit set with --mp-limit.
    ASSERT_TRUE(t.wait_for("  1 105.0  1225.30  1300.00"));
    t.key("Up");
    // One press of Up raises the elevation by 5 degrees, from 0 to 5.
    ASSERT_TRUE(t.wait_row(1, " mV/m AT 1 KM  EL  5"));
    t.type("d");
    ASSERT_TRUE(t.wait_for("DB SCALE, 0 DB = "));
    t.key("Escape");
    ASSERT_TRUE(t.wait_row(25, "<L>OC <D>A <M>P"));
    t.type("q");
    ASSERT_TRUE(t.wait_for("DO YOU REALLY WANT TO QUIT"));
    t.type("y");
    EXPECT_EQ(t.wait_exit(), 0);
}

}  // namespace
}  // namespace darock::e2e
