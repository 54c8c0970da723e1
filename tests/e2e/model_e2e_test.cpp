// The moment-method model in the real program and from a shell: the radii set on the
// command line, the licence screen's model columns, the model view, Y storing the model's
// monitor values, and darock model reading them back.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/tmux.h"
#include "mom/mom_support.h"
#include "station/station_fixture.h"

namespace darock::e2e {
namespace {

// Puts the binary in front of the arguments, for run_command and for the command that Tmux starts.
// The vector is taken by value, so the insertion leaves the caller's list alone.
std::vector<std::string> darock(std::vector<std::string> args) {
    args.insert(args.begin(), DAROCK_BINARY);
    return args;
}

TEST(ModelE2E, TheModelViewSetsTheMonitorValues) {
    if (!have_tmux()) GTEST_FAIL() << "tmux is needed for the end-to-end tests";
    SKIP_WITHOUT_NEC2C();
    TempDir dir;
    std::string f = testing::example_station(dir);
    // Heights and radii go into the station file first, since the model run below and the screens
    // read them from there.
    ASSERT_EQ(run_command(darock({"station", "set", f, "--height", "1=90", "--height", "2=90",
                                  "--height", "3=90", "--radius", "1=0.45", "--radius", "2=0.45",
                                  "--radius", "3=0.45"}))
                  .status,
              0);
    // Taken before the program opens the file, these figures are the reference for both the screen
    // and the values stored later.
    CommandResult before = run_command(darock({"model", f, "--format", "json"}));
    ASSERT_EQ(before.status, 0);
    auto model = nlohmann::json::parse(before.out);
    char ratio2[16];
    // Formats the ratio of tower 2 (index 1) with three decimals, so that it can be searched for
    // as text on the screen.
    std::snprintf(ratio2, sizeof ratio2, "%.3f", model["towers"][1]["monitor_ratio"].get<double>());

    Tmux t(80, 25, darock({f}), dir.path.string(), {"TERM=xterm-256color"});
    ASSERT_TRUE(t.wait_row(25, "<L>OC <D>A <M>P"));
    t.type("e");
    ASSERT_TRUE(t.wait_row(14, " MODEL: moment-method"));
    auto rows = t.capture();
    EXPECT_NE(rows[15].find("MODEL RATIO"), std::string::npos) << rows[15];
    // Tower 1 shows 1.000 and 0.0 in both pairs of columns; tower 2, on the next row, is the one
    // whose figures come from the model run.
    EXPECT_NE(rows[16].find("1.000     0.0        1.000     0.0"), std::string::npos) << rows[16];
    EXPECT_NE(rows[17].find(ratio2), std::string::npos) << rows[17] << " " << ratio2;
    EXPECT_NE(rows[17].find("0.450"), std::string::npos) << rows[17];
    t.key("Escape");
    ASSERT_TRUE(t.wait_row(25, "<L>OC <D>A <M>P"));
    t.type("z");
    ASSERT_TRUE(t.wait_row(1, "MODEL VIEW  KDAR  PATTERN DAY"));
    ASSERT_TRUE(t.wait_row(25, "MODEL  <Y> SET MONITOR VALUES FROM MODEL"));
    t.type("y");
    ASSERT_TRUE(t.wait_row(25, "SET THE LICENSED MONITOR VALUES TO THE MODEL'S?"));
    // The first y only raises the question; this one confirms it. Enter then dismisses the message
    // before Escape leaves the view.
    t.type("y");
    ASSERT_TRUE(t.wait_for("MONITOR VALUES SET FROM THE MODEL"));
    t.key("Enter");
    ASSERT_TRUE(t.wait_row(25, "MODEL  <Y>"));
    t.key("Escape");
    ASSERT_TRUE(t.wait_row(25, "<L>OC <D>A <M>P"));
    t.type("q");
    ASSERT_TRUE(t.wait_row(25, "DO YOU REALLY WANT TO QUIT"));
    t.type("y");
    EXPECT_EQ(t.wait_exit(), 0);

    // The program has ended by now, so a second process reading the file shows that the values
    // were stored and not just displayed.
    CommandResult show = run_command(darock({"station", "show", f, "--format", "json"}));
    ASSERT_EQ(show.status, 0);
    auto s = nlohmann::json::parse(show.out);
    const auto& t2 = s["patterns"][0]["towers"][1];
    // The tolerances are half a step of the third decimal for the ratio and of the first decimal
    // for the phase, so values rounded that far still agree: a model ratio of 1.2344 stored as
    // 1.234 is 0.0004 off.
    EXPECT_NEAR(t2["monitor_ratio"].get<double>(),
                model["towers"][1]["monitor_ratio"].get<double>(), 0.0005);
    EXPECT_NEAR(t2["monitor_phase_deg"].get<double>(),
                model["towers"][1]["monitor_phase_deg"].get<double>(), 0.05);
}

}  // namespace
}  // namespace darock::e2e
