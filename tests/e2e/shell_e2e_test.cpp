// The real binary in a real terminal: start, location, quit; the terminal comes back as
// it was; a small terminal gets the size message until it grows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "e2e/tmux.h"

namespace darock::e2e {
namespace {

namespace fs = std::filesystem;

// GTEST_FAIL returns from the enclosing function, so this has to stand directly in a test body;
// without tmux the test fails rather than being skipped.
#define REQUIRE_TMUX() \
    if (!have_tmux()) GTEST_FAIL() << "tmux is needed for the end-to-end tests"

TEST(ShellE2E, StartLocationQuitRestoresTheTerminal) {
    REQUIRE_TMUX();
    TempDir dir;
    // The shell notes the terminal modes before and after the run.
    std::string script = std::string("stty -a > before.txt; ") + DAROCK_BINARY +
                         "; echo \"status=$?\"; stty -a > after.txt; echo FINISHED; sleep 30";
    // The trailing sleep keeps the pane's shell alive once darock has ended, so the status and
    // FINISHED lines can still be read from the screen.
    Tmux t(80, 25, {"sh", "-c", script}, dir.path.string(), {"TERM=xterm-256color"});
    ASSERT_TRUE(t.wait_row(25, "<L>OC <D>A <M>P")) << "main prompt never came";
    auto rows = t.capture();
    // The vector counts from 0 while wait_row counts from 1: rows[3] below is row 4 of the screen.
    ASSERT_GE(rows.size(), 25u);
    EXPECT_NE(rows[0].find("darock"), std::string::npos);
    EXPECT_EQ(rows[1].substr(0, 11), "File Name :");
    EXPECT_EQ(rows[2].substr(0, 11), "<L>OCATION:");
    EXPECT_EQ(rows[3],
              "+------------+----------+----------+----------+----------+----------+----------+");
    EXPECT_EQ(rows[4],
              "| <D>A TWR # ->   1     |    2     |    3     |    4     |    5     |    6     |");
    EXPECT_EQ(rows[16],
              "| <M>P # -> 1   |  2   |  3   |  4   |  5   |  6   |  7   |  8   |  9   |  10  |");
    EXPECT_EQ(rows[23],
              "+--------+------+------+------+------+------+------+------+------+------+------+");
    // The date at column 70 of row 2, mm/dd/yyyy.
    ASSERT_GE(rows[1].size(), 79u);
    // Column 70 is index 69, so mm takes 69 and 70, the slashes fall on 71 and 74, and yyyy ends
    // at 78.
    EXPECT_EQ(rows[1][71], '/');
    EXPECT_EQ(rows[1][74], '/');

    t.type("L");
    ASSERT_TRUE(t.wait_row(25, "DA Location:"));
    t.type("KDAR 1230 kHz Test Site");
    t.key("Enter");
    ASSERT_TRUE(t.wait_row(25, "<L>OC <D>A"));
    rows = t.capture();
    // Prefix and typed text make 12 + 23 = 35 characters; cutting at 36 also shows that nothing
    // follows them.
    EXPECT_EQ(rows[2].substr(0, 36), "<L>OCATION: KDAR 1230 kHz Test Site");

    t.type("q");
    ASSERT_TRUE(t.wait_row(25, "DO YOU REALLY WANT TO QUIT"));
    t.type("n");
    ASSERT_TRUE(t.wait_row(25, "<L>OC <D>A"));
    // Escape at the main prompt asks the same question as q.
    t.key("Escape");
    ASSERT_TRUE(t.wait_row(25, "DO YOU REALLY WANT TO QUIT"));
    t.type("y");
    // after.txt is written before FINISHED is echoed, so the files may be compared only after this
    // wait.
    ASSERT_TRUE(t.wait_for("FINISHED"));
    EXPECT_TRUE(t.wait_for("status=0"));
    EXPECT_EQ(slurp(dir.path / "before.txt"), slurp(dir.path / "after.txt"));
    // Two empty files would also compare equal.
    EXPECT_FALSE(slurp(dir.path / "before.txt").empty());
}

TEST(ShellE2E, SmallTerminalWaitsForAResize) {
    REQUIRE_TMUX();
    TempDir dir;
    // darock is the pane's own process here, with no shell around it, so wait_exit below gives its
    // status directly.
    Tmux t(70, 20, {DAROCK_BINARY}, dir.path.string(), {"TERM=xterm-256color"});
    ASSERT_TRUE(t.wait_for("at least 80 x 25"));
    EXPECT_TRUE(t.wait_for("70 x 20"));
    t.resize(80, 25);
    ASSERT_TRUE(t.wait_row(25, "<L>OC <D>A <M>P"));
    auto rows = t.capture();
    EXPECT_EQ(rows[3],
              "+------------+----------+----------+----------+----------+----------+----------+");
    t.type("q");
    ASSERT_TRUE(t.wait_row(25, "DO YOU REALLY WANT TO QUIT"));
    t.type("Y");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(ShellE2E, NotATerminalIsRefused) {
    // The redirections cover darock alone; the echo still reaches r.out, which therefore holds
    // just the exit status.
    CommandResult r = run_command(
        {"sh", "-c", std::string(DAROCK_BINARY) + " </dev/null >/dev/null 2>&1; echo $?"});
    EXPECT_EQ(r.out, "1\n");
}

}  // namespace
}  // namespace darock::e2e
