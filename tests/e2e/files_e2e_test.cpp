// The real binary in a real terminal: type an array in, save it, clear, load it back, dump
// the screen; then look at the screen and at both files.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/tmux.h"

namespace darock::e2e {
namespace {

namespace fs = std::filesystem;

// Columns x to x+n-1 (1-based) of a captured row, blanks where tmux trimmed the row.
std::string cols(const std::vector<std::string>& rows, int y, int x, int n) {
    std::string r = rows.at(static_cast<std::size_t>(y - 1));
    r.resize(80, ' ');
    return r.substr(static_cast<std::size_t>(x - 1), static_cast<std::size_t>(n));
}

class Session {
  public:
    explicit Session(Tmux& t) : t_(t) {}
    // Waits for `prompt` on row 25, then sends the text (and Enter when asked).
    void at(const std::string& prompt, const std::string& text, bool enter = false) {
        ASSERT_TRUE(t_.wait_row(25, prompt)) << "never came: " << prompt << "\nrow 25: " << row25();
        if (!text.empty()) t_.type(text);
        if (enter) t_.key("Enter");
    }
    std::string row25() {
        auto rows = t_.capture();
        return rows.size() >= 25 ? rows[24] : "";
    }

  private:
    Tmux& t_;
};

TEST(FilesE2E, EnterSaveClearLoadAndDump) {
    if (!have_tmux()) GTEST_FAIL() << "tmux is needed for the end-to-end tests";
    TempDir dir;
    Tmux t(80, 25, {DAROCK_BINARY}, dir.path.string(), {"TERM=xterm-256color"});
    Session s(t);
    const std::string main_prompt = "<L>OC <D>A <M>P";

    s.at(main_prompt, "L");
    s.at("DA Location:", "E2E Station 1230", true);
    // Tower 1: field ratio 1, phase 0, azimuth 0, spacing 0.
    s.at(main_prompt, "D");
    s.at("ENTER TOWER #", "1", true);
    const std::string tower_menu = "FOR TOWER #  1: EDIT";
    const char* tower_values[][2] = {{"F", "1"}, {"P", "0"}, {"A", "0"}, {"S", "0"}};
    for (auto& v : tower_values) {
        s.at(tower_menu, v[0]);
        s.at("FOR TOWER #  1  ENTER", v[1], true);
    }
    s.at(tower_menu, "", true);
    // MP 1: azimuth 45, field 12.5.
    s.at(main_prompt, "M");
    s.at("ENTER MP #", "1", true);
    const std::string mp_menu = "FOR MP #  1: EDIT";
    s.at(mp_menu, "A");
    s.at("FOR MP #  1  ENTER Azimuth", "45", true);
    s.at(mp_menu, "F");
    s.at("FOR MP # 1  ENTER Field", "12.5", true);
    s.at(mp_menu, "", true);

    // Save, clear, load.
    s.at(main_prompt, "F");
    s.at("PRESS: <1> Save_scrn", "3");
    s.at("SAVE to FILENAME", "site.dat", true);
    s.at("PRESS: <1> Save_scrn", "", true);
    s.at(main_prompt, "C");
    s.at("DO YOU REALLY WANT TO CLEAR", "y");
    s.at(main_prompt, "");
    auto cleared = t.capture();
    ASSERT_GE(cleared.size(), 25u);
    EXPECT_EQ(cols(cleared, 7, 15, 8), std::string(8, ' '));
    EXPECT_EQ(cols(cleared, 19, 11, 6), std::string(6, ' '));

    t.type("F");
    s.at("PRESS: <1> Save_scrn", "2");
    s.at("LOAD from FILENAME", "site.dat", true);
    s.at("PRESS: <1> Save_scrn", "");
    auto rows = t.capture();
    ASSERT_GE(rows.size(), 25u);
    EXPECT_EQ(cols(rows, 2, 1, 21), "File Name : site.dat ");
    EXPECT_EQ(cols(rows, 3, 1, 29), "<L>OCATION: E2E Station 1230 ");
    EXPECT_EQ(cols(rows, 7, 14, 12), "|   1.000  |");
    EXPECT_EQ(cols(rows, 9, 14, 12), "|     0.0  |");
    EXPECT_EQ(cols(rows, 11, 14, 12), "|     0.0  |");
    EXPECT_EQ(cols(rows, 13, 14, 12), "|     0.0  |");
    EXPECT_EQ(cols(rows, 7, 25, 12), "|          |");  // tower 2 blank
    EXPECT_EQ(cols(rows, 19, 10, 8), "|  45.0|");
    EXPECT_EQ(cols(rows, 21, 10, 8), "|  12.5|");
    EXPECT_EQ(cols(rows, 23, 10, 8), "|1.0000|");
    EXPECT_EQ(cols(rows, 23, 17, 8), "|      |");

    // The screen dump from the same menu.
    t.type("1");
    s.at("SAVE TO <DR:FILENAME.EXT>:", "scrn.txt", true);
    s.at("PRESS: <1> Save_scrn", "", true);
    s.at(main_prompt, "q");
    s.at("DO YOU REALLY WANT TO QUIT", "y");
    EXPECT_EQ(t.wait_exit(), 0);

    const std::string loc = "E2E Station 1230" + std::string(41, ' ');  // as the L entry fills it
    EXPECT_EQ(slurp(dir.path / "site.dat"), loc +
                                                "\r\n 1\r\n 1\r\n 1.000\r\n   0.0\r\n   0.0\r\n   "
                                                "0.0\r\n 0\r\n  45.0\r\n 12.50\r\n 0\r\n");
    std::string dump = slurp(dir.path / "scrn.txt");
    ASSERT_EQ(dump.size(), 1968u);
    for (int y = 1; y <= 24; ++y) {
        std::string line = dump.substr(static_cast<std::size_t>(y - 1) * 82, 82);
        EXPECT_EQ(line.substr(80), "\r\n") << y;
        std::string want = rows[static_cast<std::size_t>(y - 1)];
        want.resize(80, ' ');
        EXPECT_EQ(line.substr(0, 80), want) << "row " << y;
    }
    // Nothing else was left in the directory: no temporary files.
    int n = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir.path)) ++n;
    EXPECT_EQ(n, 2);
}

}  // namespace
}  // namespace darock::e2e

namespace darock::e2e {
namespace {

// Two different arrays: the file on disk before each round, and what the program saves.
const char* const kOldFile = "Kill test old\r\n 0\r\n 0\r\n";
const char* const kNewFile =
    "Kill test new\r\n 1\r\n 1\r\n 1.000\r\n   0.0\r\n   0.0\r\n   0.0\r\n 0\r\n"
    "  45.0\r\n100.00\r\n 0\r\n";

// The real program saving in a loop, killed with SIGKILL at moments spread over the saves:
// the file is always the old one or the new one, whole; whatever a kill leaves behind is
// gone after the next save.
TEST(FilesE2E, KilledWhileSavingTheFileIsOldOrNew) {
    if (!have_tmux()) GTEST_FAIL() << "tmux is needed for the end-to-end tests";
    TempDir dir;
    const std::string out = dir / "out.dat";
    testing::spit(dir / "new.dat", kNewFile);
    Tmux t(80, 25, {"sleep", "60"}, dir.path.string(), {"TERM=xterm-256color"});
    auto start = [&] {
        run_command(t.tmux_args({"respawn-pane", "-k", "-c", dir.path.string(), "env",
                                 "TERM=xterm-256color", DAROCK_BINARY, "new.dat"}));
    };
    // The Files menu drops keys typed ahead while a save runs, so the saves are typed one
    // by one, each "3", the name and Enter; the kill follows the last of them at once or a
    // little later, so that it lands before, during and after that save.
    const int kKills = 100;
    int torn = 0, saved_new = 0;
    std::set<std::string> left_after_kill;  // names other than the two files, after a kill
    for (int i = 0; i < kKills; ++i) {
        testing::spit(out, kOldFile);
        start();
        ASSERT_TRUE(t.wait_for("Kill test new")) << "round " << i;
        ASSERT_TRUE(t.wait_row(25, "<L>OC <D>A <M>P")) << "round " << i;
        t.type("F");
        ASSERT_TRUE(t.wait_row(25, "PRESS: <1> Save_scrn")) << "round " << i;
        for (int k = 0; k <= i % 4; ++k) t.type("3out.dat\r");
        usleep(static_cast<useconds_t>(150 * (i % 13)));
        int pid = t.pane_pid();
        ASSERT_GT(pid, 0);
        kill(pid, SIGKILL);
        ASSERT_NE(t.wait_exit(), -1) << "round " << i << ": still running after SIGKILL";
        std::string got = testing::slurp(out);
        if (got == kNewFile) ++saved_new;
        if (got != kOldFile && got != kNewFile) ++torn;
        for (auto& e : fs::directory_iterator(dir.path)) {
            std::string n = e.path().filename().string();
            if (n != "out.dat" && n != "new.dat") left_after_kill.insert(n);
        }
    }
    EXPECT_EQ(torn, 0) << "of " << kKills << " kills";
    EXPECT_GT(saved_new, 0);  // some saves got through before their kill

    // The next save removes what the kills left.
    start();
    ASSERT_TRUE(t.wait_row(25, "<L>OC <D>A <M>P"));
    t.type("F");
    ASSERT_TRUE(t.wait_row(25, "PRESS: <1> Save_scrn"));
    t.type("3out.dat\r");
    ASSERT_TRUE(t.wait_for("File Name : out.dat"));
    std::string left;
    for (auto& e : fs::directory_iterator(dir.path)) {
        std::string n = e.path().filename().string();
        if (n != "out.dat" && n != "new.dat") left += n + " ";
    }
    EXPECT_EQ(left, "") << left_after_kill.size() << " names seen right after the kills";
    EXPECT_EQ(testing::slurp(out), kNewFile);
    std::printf("[ kills: %d, new file in %d, names left right after a kill: %zu ]\n", kKills,
                saved_new, left_after_kill.size());
}

}  // namespace
}  // namespace darock::e2e
