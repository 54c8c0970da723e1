// The station file in the real program in a real terminal: a new reading set typed into the
// form, and the program and a script working on one file at once.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/tmux.h"
#include "station/station_fixture.h"

namespace darock::e2e {
namespace {

// Drives the built program in two ways: as a user would, in an 80 by 25 tmux terminal, and as
// plain commands whose exit status and JSON output show what the station file holds. Each test
// makes its own example station in a temporary directory, so the tests share no state. The usual
// step is to wait for a prompt in row 25 and only then send the keys it asks for, since the screen
// changes some time after a key. Rows given to wait_row count from 1, while the rows that capture
// returns are indexed from 0. This helper puts the binary's path before the arguments, for both
// ways of starting it.
std::vector<std::string> darock(std::vector<std::string> args) {
    args.insert(args.begin(), DAROCK_BINARY);
    return args;
}

TEST(StationE2E, NewReadingSetTypedIntoTheProgram) {
    // GTEST_FAIL also returns from the test, so a machine without tmux reports a failure, not a
    // skip, and nothing below runs.
    if (!have_tmux()) GTEST_FAIL() << "tmux is needed for the end-to-end tests";
    TempDir dir;
    std::string f = testing::example_station(dir);
    Tmux t(80, 25, darock({f}), dir.path.string(), {"TERM=xterm-256color"});
    ASSERT_TRUE(t.wait_row(3, "<L>OCATION: KDAR  DAY"));
    ASSERT_TRUE(t.wait_row(25, "<L>OC <D>A <M>P"));
    // Command keys such as this one act without Enter; values typed into a field need it.
    t.type("n");
    ASSERT_TRUE(t.wait_row(25, "TIME (Enter keeps"));
    t.type("2026-12-30T09:15");
    // The values pair by index with the prompts below: "1.89" and "130.0" fall on tower 2's ratio
    // and phase, "E2E" on the note. An empty string leaves that reading out.
    t.key("Enter");
    // MP 1 8.55 (90.0 % of 9.50), MP 2 5.30 (101.9 % of 5.20: over), MP 3 skipped.
    const char* values[] = {"8.55", "5.30", "", "", "", "1.89", "130.0", "", "", "", "E2E"};
    const char* prompts[] = {"MP # 1 FIELD",
                             "MP # 2 FIELD",
                             "MP # 3 FIELD",
                             "TWR # 1 MONITOR RATIO",
                             "TWR # 1 MONITOR PHASE",
                             "TWR # 2 MONITOR RATIO",
                             "TWR # 2 MONITOR PHASE",
                             "TWR # 3 MONITOR RATIO",
                             "TWR # 3 MONITOR PHASE",
                             "COMMON POINT",
                             "NOTE"};
    // The 11 is the length of both arrays, so a field added to the form needs an entry in each and
    // a new count here. Waiting for each prompt ties a value to its field and makes a failure name
    // the prompt that did not come.
    for (int i = 0; i < 11; ++i) {
        ASSERT_TRUE(t.wait_row(25, prompts[i])) << prompts[i];
        // For an empty value nothing is typed, and Enter alone moves the form on.
        if (*values[i]) t.type(values[i]);
        t.key("Enter");
    }
    ASSERT_TRUE(t.wait_row(25, "SAVE THIS READING SET?"));
    // The form is still on the screen, with the verdicts worked out before anything is saved.
    // Index 4 here is screen row 5.
    auto rows = t.capture();
    EXPECT_NE(rows[4].find("101.9"), std::string::npos) << rows[4];
    EXPECT_NE(rows[4].find("over"), std::string::npos) << rows[4];
    EXPECT_NE(rows[17].find("+1.5"), std::string::npos) << rows[17];  // 130.0 - 128.5
    EXPECT_NE(rows[23].find("SET: OUT OF TOLERANCE"), std::string::npos) << rows[23];
    t.type("y");
    ASSERT_TRUE(t.wait_for("READING SET SAVED: OUT OF TOLERANCE"));
    ASSERT_TRUE(t.wait_row(25, "<L>OC <D>A <M>P"));
    t.type("o");
    // One point over its limit makes the whole set out of tolerance, although MP 1 is at 90.0 % of
    // its own.
    ASSERT_TRUE(t.wait_row(3, "2026-12-30T09:15  OUT OF TOLERANCE  MP 2 OVER  E2E"));
    t.key("Escape");
    ASSERT_TRUE(t.wait_row(25, "<L>OC <D>A <M>P"));
    t.type("q");
    ASSERT_TRUE(t.wait_row(25, "DO YOU REALLY WANT TO QUIT"));
    t.type("y");
    // The program has ended before the command below reads the file, so what that prints can come
    // only from what was saved.
    EXPECT_EQ(t.wait_exit(), 0);

    CommandResult show = run_command(darock({"log", "show", f, "--format", "json"}));
    ASSERT_EQ(show.status, 0);
    auto j = nlohmann::json::parse(show.out);
    // This has to be an ASSERT: the checks below index the first reading.
    ASSERT_EQ(j["readings"].size(), 1u);
    EXPECT_EQ(j["readings"][0]["time"], "2026-12-30T09:15");
    EXPECT_EQ(j["readings"][0]["verdict"], "out_of_tolerance");
    // The array counts from 0, so entry 1 is MP 2.
    EXPECT_EQ(j["readings"][0]["mps"][1]["verdict"], "over");
    // The phase was typed for tower 2 alone, and its deviation is expected in entry 0: the list
    // starts with the first tower that has readings, not with tower 1. The tolerance allows for
    // rounding in 130.0 - 128.5.
    EXPECT_NEAR(j["readings"][0]["towers"][0]["phase_dev_deg"].get<double>(), 1.5, 1e-9);
}

TEST(StationE2E, TheProgramAndAScriptOnOneFile) {
    if (!have_tmux()) GTEST_FAIL() << "tmux is needed for the end-to-end tests";
    TempDir dir;
    std::string f = testing::example_station(dir);
    Tmux t(80, 25, darock({f}), dir.path.string(), {"TERM=xterm-256color"});
    ASSERT_TRUE(t.wait_row(25, "<L>OC <D>A <M>P"));
    // The program is half-way through a form while a script adds a set.
    t.type("n");
    ASSERT_TRUE(t.wait_row(25, "TIME (Enter keeps"));
    t.type("2026-12-30T10:00");
    t.key("Enter");
    ASSERT_TRUE(t.wait_row(25, "MP # 1 FIELD"));
    // The command runs to its end while the form is open, so status 0 shows that an unfinished
    // form does not hold the write lock.
    CommandResult add =
        run_command(darock({"log", "add", f, "--time", "2026-12-30T09:59", "--mp", "1=8.0"}));
    EXPECT_EQ(add.status, 0);
    // Ten Enters pass three monitoring points, three towers with ratio and phase, and the common
    // point: 3 + 6 + 1. Only the first has a value. The keys are sent without waiting for each
    // prompt; the wait for NOTE below shows that all ten were taken.
    for (int i = 0; i < 10; ++i) {
        if (i == 0) t.type("8.1");
        t.key("Enter");
    }
    ASSERT_TRUE(t.wait_row(25, "NOTE"));
    t.key("Enter");
    ASSERT_TRUE(t.wait_row(25, "SAVE THIS READING SET?"));
    // While the program saves, another program holds the write lock: the program says it
    // waits, and saves once the lock is gone.
    {
        testing::LockHolder other(f);
        ASSERT_TRUE(other.held());
        t.type("y");
        // The message must be seen before the release, or a save that never met the lock would
        // pass as well.
        EXPECT_TRUE(t.wait_row(25, "WAITING: ANOTHER PROGRAM IS WRITING THE STATION FILE"));
        other.release();
    }
    ASSERT_TRUE(t.wait_for("READING SET SAVED"));
    // And a script that must wait says so on its standard error, then adds its set.
    {
        testing::LockHolder other(f);
        ASSERT_TRUE(other.held());
        TempDir out;
        // The script is a plain child here; the lock is released while it waits.
        pid_t pid = fork();
        // The child shares the parent's copied state, so it must leave through execl or _exit;
        // returning would run the rest of the test and its destructors a second time.
        if (pid == 0) {
            // Standard error goes to a file, which the parent can read while the child is still
            // running.
            int fd = ::open((out / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 2);
            int nul = ::open("/dev/null", O_WRONLY);
            dup2(nul, 1);
            // execl takes a variable argument list, so the null that ends it needs the cast to be
            // passed as a pointer.
            execl(DAROCK_BINARY, DAROCK_BINARY, "log", "add", f.c_str(), "--time",
                  "2026-12-30T10:01", "--mp", "1=8.2", static_cast<char*>(nullptr));
            // Reached only if execl fails; the parent then sees a status other than 0.
            _exit(127);
        }
        // Until its message is there it has not reached the lock.
        for (int i = 0; i < 200 && testing::slurp(out / "err").empty(); ++i) usleep(20000);
        // The release has to come before waitpid: the other way round, the parent would wait for a
        // child that waits for the parent's lock.
        other.release();
        int st = 0;
        waitpid(pid, &st, 0);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0)
            << st << " " << testing::slurp(out / "err");
        EXPECT_NE(testing::slurp(out / "err").find("is locked by another program; waiting for it"),
                  std::string::npos);
    }
    ASSERT_TRUE(t.wait_row(25, "<L>OC <D>A <M>P"));
    t.type("o");
    ASSERT_TRUE(t.wait_for("LOGBOOK  KDAR"));
    // The logbook reads the file anew: all three sets, newest first.
    EXPECT_TRUE(t.wait_for("3 READING SETS"));
    auto rows = t.capture();
    // 16 is the length of a time such as 2026-12-30T10:01, with which a row starts.
    EXPECT_EQ(rows[2].substr(0, 16), "2026-12-30T10:01");
    EXPECT_EQ(rows[3].substr(0, 16), "2026-12-30T10:00");
    EXPECT_EQ(rows[4].substr(0, 16), "2026-12-30T09:59");
    t.key("Escape");
    // The program still runs here, so the database is checked after both writers have used it but
    // before a clean quit.
    EXPECT_EQ(testing::sqlite3_tool(f, "PRAGMA integrity_check;"), "ok\n");
}

// A limit changed on the licence data screen is what the command line shows afterwards.
TEST(StationE2E, LimitEditedInTheProgramIsInStationShow) {
    if (!have_tmux()) GTEST_FAIL() << "tmux is needed for the end-to-end tests";
    TempDir dir;
    std::string f = testing::example_station(dir);
    Tmux t(80, 25, darock({f}), dir.path.string(), {"TERM=xterm-256color"});
    ASSERT_TRUE(t.wait_row(25, "<L>OC <D>A <M>P"));
    t.type("e");
    ASSERT_TRUE(t.wait_row(25, "EDIT: <M>P"));
    t.type("m");
    ASSERT_TRUE(t.wait_row(25, "MP # (1 to 3):"));
    t.type("2");
    t.key("Enter");
    ASSERT_TRUE(t.wait_row(25, "MP # 2 LIMIT mV/m (Enter keeps 5.20"));
    t.type("6.75");
    t.key("Enter");
    ASSERT_TRUE(t.wait_row(25, "MP # 2 DESCRIPTION"));
    t.type("Church spire");
    t.key("Enter");
    // The 28 blanks centre the 23 characters of the message in 80 columns: (80 - 23) / 2, rounded
    // down.
    ASSERT_TRUE(t.wait_row(15, std::string(28, ' ') + "!!! UNSAVED CHANGES !!!"));
    ASSERT_TRUE(t.wait_row(25, "EDIT: <M>P"));
    t.type("s");
    ASSERT_TRUE(t.wait_row(25, "SAVE THE LICENCE DATA?"));
    t.type("y");
    ASSERT_TRUE(t.wait_for("LICENCE DATA SAVED"));
    ASSERT_TRUE(t.wait_row(25, "EDIT: <M>P"));
    t.key("Escape");
    ASSERT_TRUE(t.wait_row(25, "<L>OC <D>A <M>P"));
    t.type("q");
    ASSERT_TRUE(t.wait_row(25, "DO YOU REALLY WANT TO QUIT"));
    t.type("y");
    EXPECT_EQ(t.wait_exit(), 0);

    CommandResult show = run_command(darock({"station", "show", f, "--format", "json"}));
    ASSERT_EQ(show.status, 0);
    auto j = nlohmann::json::parse(show.out);
    // 6.75 and 9.5 have exact binary forms, so comparing for equality is sound here.
    EXPECT_EQ(j["patterns"][0]["mps"][1]["limit_mv_m"], 6.75);
    EXPECT_EQ(j["patterns"][0]["mps"][1]["description"], "Church spire");
    // MP 1 was not edited and must keep its limit.
    EXPECT_EQ(j["patterns"][0]["mps"][0]["limit_mv_m"], 9.5);
}

}  // namespace
}  // namespace darock::e2e

namespace darock::e2e {
namespace {

// F 3 and F 1 onto the open station's own name are refused and change no byte of it; the
// station goes on taking reading sets.
TEST(StationE2E, NoSaveReplacesTheOpenStation) {
    if (!have_tmux()) GTEST_FAIL() << "tmux is needed for the end-to-end tests";
    TempDir dir;
    std::string f = testing::example_station(dir);
    const std::string before = testing::slurp(f);
    // The name is relative and the program runs in the test's directory, so the same name typed at
    // a save prompt means the open file.
    Tmux t(80, 25, darock({"K.darock"}), dir.path.string(), {"TERM=xterm-256color"});
    ASSERT_TRUE(t.wait_row(25, "<L>OC <D>A <M>P"));
    for (const char* key : {"3", "1"}) {
        t.type("f");
        ASSERT_TRUE(t.wait_row(25, "PRESS: <1> Save_scrn"));
        t.type(key);
        // The two keys lead to different prompts, so the text to wait for depends on the key.
        ASSERT_TRUE(t.wait_for(*key == '3' ? "SAVE to FILENAME" : "SAVE TO <DR:")) << key;
        t.type("K.darock");
        t.key("Enter");
        ASSERT_TRUE(t.wait_row(25, "!!! THE OPEN STATION FILE: NOT REPLACED, NOTHING SAVED !!!"))
            << key;
        ASSERT_TRUE(t.wait_row(25, "PRESS: <1> Save_scrn")) << key;
        t.key("Enter");
        ASSERT_TRUE(t.wait_row(25, "<L>OC <D>A <M>P")) << key;
        // Comparing the bytes also catches a rewrite that leaves the contents readable but
        // changed. It is done after each key, so a failure names the one at fault.
        EXPECT_EQ(testing::slurp(f), before) << key;
    }
    t.type("n");
    ASSERT_TRUE(t.wait_row(25, "TIME (Enter keeps"));
    t.type("2026-12-30T09:15");
    t.key("Enter");
    const char* prompts[] = {"MP # 1 FIELD",
                             "MP # 2 FIELD",
                             "MP # 3 FIELD",
                             "TWR # 1 MONITOR RATIO",
                             "TWR # 1 MONITOR PHASE",
                             "TWR # 2 MONITOR RATIO",
                             "TWR # 2 MONITOR PHASE",
                             "TWR # 3 MONITOR RATIO",
                             "TWR # 3 MONITOR PHASE",
                             "COMMON POINT",
                             "NOTE"};
    for (const char* p : prompts) {
        ASSERT_TRUE(t.wait_row(25, p)) << p;
        // This compares pointers, not text: p is a copy of the array's element, so it holds on the
        // first turn only. 8.55 is 90.0 % of MP 1's 9.50, hence IN TOLERANCE below.
        if (p == prompts[0]) t.type("8.55");
        t.key("Enter");
    }
    ASSERT_TRUE(t.wait_row(25, "SAVE THIS READING SET?"));
    t.type("y");
    ASSERT_TRUE(t.wait_for("READING SET SAVED: IN TOLERANCE"));
    ASSERT_TRUE(t.wait_row(25, "<L>OC <D>A <M>P"));
    t.type("q");
    ASSERT_TRUE(t.wait_row(25, "DO YOU REALLY WANT TO QUIT"));
    t.type("y");
    EXPECT_EQ(t.wait_exit(), 0);
    CommandResult show = run_command(darock({"log", "show", f, "--format", "json"}));
    ASSERT_EQ(show.status, 0) << show.out;
    EXPECT_EQ(nlohmann::json::parse(show.out)["readings"].size(), 1u);
}

}  // namespace
}  // namespace darock::e2e

namespace darock::e2e {
namespace {

// From the logbook: V voids the set under the cursor (the reason, then Y) and A logs an
// adjustment; both are in the file afterwards, the set marked, never gone.
TEST(StationE2E, VoidAndEventFromTheLogbook) {
    if (!have_tmux()) GTEST_FAIL() << "tmux is needed for the end-to-end tests";
    TempDir dir;
    std::string f = testing::example_station(dir);
    ASSERT_EQ(run_command(darock({"log", "add", f, "--time", "2026-12-28T08:00", "--mp", "1=8.55"}))
                  .status,
              0);
    // 85.5 is 900 % of the 9.50 limit. With --force the set is stored, as the logbook shows below,
    // yet the command returns 3 and not 0.
    ASSERT_EQ(run_command(darock({"log", "add", f, "--time", "2026-12-29T08:00", "--mp", "1=85.5",
                                  "--force"}))
                  .status,
              3);
    Tmux t(80, 25, darock({f}), dir.path.string(), {"TERM=xterm-256color"});
    ASSERT_TRUE(t.wait_row(25, "<L>OC <D>A <M>P"));
    t.type("o");
    // The newest set is in the top row and the cursor starts there, so V needs no movement first;
    // the prompt that follows names the set by its time.
    ASSERT_TRUE(t.wait_row(3, "2026-12-29T08:00  AT VARIANCE"));
    t.type("v");
    ASSERT_TRUE(t.wait_row(25, "WHY IS THE SET OF 2026-12-29T08:00 VOID?"));
    t.type("typed 85.5 for 8.55");
    t.key("Enter");
    ASSERT_TRUE(t.wait_row(25, "VOID THE SET OF 2026-12-29T08:00? <Y>es or <N>o?"));
    t.type("y");
    ASSERT_TRUE(t.wait_row(3, "2026-12-29T08:00  VOIDED            typed 85.5 for 8.55"));
    t.type("a");
    ASSERT_TRUE(t.wait_row(25, "EVENT: <1> Adjustment"));
    t.type("1");
    ASSERT_TRUE(t.wait_row(25, "EVENT TIME (Enter keeps"));
    // Typed with a blank between date and time; the file is expected to give it back with a T.
    t.type("2026-12-29 09:30");
    t.key("Enter");
    ASSERT_TRUE(t.wait_row(25, "TOWER #:"));
    t.type("2");
    t.key("Enter");
    ASSERT_TRUE(t.wait_row(25, "<R>atio or <P>hase?"));
    t.type("p");
    ASSERT_TRUE(t.wait_row(25, "FROM (Enter skips):"));
    t.type("130.2");
    t.key("Enter");
    ASSERT_TRUE(t.wait_row(25, "TO:"));
    t.type("128.5");
    t.key("Enter");
    ASSERT_TRUE(t.wait_row(25, "NOTE (Enter for none):"));
    t.type("retuned");
    t.key("Enter");
    ASSERT_TRUE(t.wait_row(25, "SAVE THIS EVENT?"));
    t.type("y");
    // 09:30 is later than the voided set's 08:00, so the event takes over the top row.
    ASSERT_TRUE(
        t.wait_row(3, "2026-12-29T09:30  * ADJUSTMENT  TWR 2 PHASE 130.2 -> 128.5  retuned"));
    t.key("Escape");
    ASSERT_TRUE(t.wait_row(25, "<L>OC <D>A <M>P"));
    t.type("q");
    ASSERT_TRUE(t.wait_row(25, "DO YOU REALLY WANT TO QUIT"));
    t.type("y");
    EXPECT_EQ(t.wait_exit(), 0);
    CommandResult show = run_command(darock({"log", "show", f, "--all", "--format", "json"}));
    ASSERT_EQ(show.status, 0);
    auto j = nlohmann::json::parse(show.out);
    ASSERT_EQ(j["readings"].size(), 2u);
    // The JSON lists the oldest set first, the reverse of the screen, so entry 1 is the voided set
    // of the 29th.
    EXPECT_EQ(j["readings"][1]["status"], "voided");
    EXPECT_EQ(j["readings"][1]["void_reason"], "typed 85.5 for 8.55");
    ASSERT_EQ(j["events"].size(), 1u);
    EXPECT_EQ(j["events"][0]["time"], "2026-12-29T09:30");
    EXPECT_EQ(j["events"][0]["to"], 128.5);
    // The voided set is listed with --all but not counted: two readings, one set.
    EXPECT_EQ(j["counts"]["sets"], 1);
}

}  // namespace
}  // namespace darock::e2e
