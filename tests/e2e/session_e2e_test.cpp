// A new user's whole session in a real terminal, start to finish: location, three towers,
// four monitoring points, increment field and phase, reset, save, screen dump, clear,
// load, the guide and its search, quit. Then the ways a run can end or be disturbed:
// SIGTERM and SIGHUP in increment mode, a resize below 80 x 25 and back, and three
// terminal types that must show the same text.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux.h"
#include "info/info_view.h"

namespace darock::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kMain = "<L>OC <D>A <M>P";
const std::string kFiles = "PRESS: <1> Save_scrn";
const std::string kIncr = "PRESS: <F>ields, <P>hases,";

std::vector<std::string> padded(std::vector<std::string> rows) {
    rows.resize(25);
    for (auto& r : rows) r.resize(80, ' ');  // capture-pane trims trailing blanks
    return rows;
}

std::string cell(Tmux& t, int row, int col, int width) {
    return padded(t.capture())[row - 1].substr(col - 1, width);
}

// Polls until the cell shows `text`: a step shows once its recalculation is done.
bool wait_cell(Tmux& t, int row, int col, const std::string& text, int timeout_ms = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
        if (cell(t, row, col, static_cast<int>(text.size())) == text) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

int tower_col(int t) {
    return 11 * t + 4;
}
int mp_col(int m) {
    return 7 * m + 4;
}

// Keys typed into a prompt, then Enter, then the prompt expected next.
void answer(Tmux& t, const std::string& text, const std::string& next) {
    t.type(text);
    t.key("Enter");
    ASSERT_TRUE(t.wait_row(25, next)) << "after '" << text << "' no '" << next << "'";
}

void press(Tmux& t, const std::string& key, const std::string& next) {
    t.type(key);
    ASSERT_TRUE(t.wait_row(25, next)) << "after '" << key << "' no '" << next << "'";
}

struct Tower {
    const char *fld, *ph, *az, *sp;
};
const Tower kTowers[] = {
    {"1", "0", "0", "0"}, {"0.8", "90", "90", "90"}, {"0.5", "135", "180", "120"}};
const char* kMps[][2] = {{"0", "10"}, {"90", "20"}, {"180", "5"}, {"270", "8"}};

void type_towers(Tmux& t) {
    t.type("d");
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(t.wait_row(25, "ENTER TOWER # <1 to  " + std::to_string(i) + ">:"));
        std::string n = " " + std::to_string(i);
        std::string menu = "FOR TOWER # " + n + ": EDIT";
        answer(t, std::to_string(i), menu);
        const Tower& tw = kTowers[i - 1];
        press(t, "f", "FOR TOWER # " + n + "  ENTER Field Ratio");
        answer(t, tw.fld, menu);
        press(t, "p", "FOR TOWER # " + n + "  ENTER Phase");
        answer(t, tw.ph, menu);
        press(t, "a", "FOR TOWER # " + n + "  ENTER Azimuth");
        answer(t, tw.az, menu);
        press(t, "s", "FOR TOWER # " + n + "  ENTER Spacing");
        answer(t, tw.sp, menu);
        if (i < 3) t.type("t");
    }
    t.key("Enter");
    ASSERT_TRUE(t.wait_row(25, kMain));
}

void type_mps(Tmux& t) {
    t.type("m");
    for (int m = 1; m <= 4; ++m) {
        if (m > 1) t.type("m");
        ASSERT_TRUE(t.wait_row(25, "ENTER MP # <1 to  " + std::to_string(m) + ">:"));
        std::string menu = "FOR MP #  " + std::to_string(m) + ": EDIT";
        answer(t, std::to_string(m), menu);
        press(t, "a", "FOR MP #  " + std::to_string(m) + "  ENTER Azimuth");
        answer(t, kMps[m - 1][0], menu);
        press(t, "f", "FOR MP # " + std::to_string(m) + "  ENTER Field");
        answer(t, kMps[m - 1][1], menu);
    }
    t.key("Enter");
    ASSERT_TRUE(t.wait_row(25, kMain));
}

// The array data file the session saves, line by line as the file format writes it:
// location (57 characters as entered), counts "%2d", tower values "%6.3f"/"%6.1f", flags
// "%2u", MP azimuths "%6.1f", fields "%6.2f", flags; every line ends in CR LF.
std::string expected_site_file() {
    const char* lines[] = {
        "Session test site                                        ",
        " 3",
        " 4",
        " 1.000",
        " 0.800",
        " 0.500",
        "   0.0",
        "  90.0",
        " 135.0",
        "   0.0",
        "  90.0",
        " 180.0",
        "   0.0",
        "  90.0",
        " 120.0",
        " 0",
        " 0",
        " 0",
        "   0.0",
        "  90.0",
        " 180.0",
        " 270.0",
        " 10.00",
        " 20.00",
        "  5.00",
        "  8.00",
        " 0",
        " 0",
        " 0",
        " 0",
    };
    std::string s;
    for (const char* l : lines) s += std::string(l) + "\r\n";
    return s;
}

// The shell around darock notes the terminal modes before and after the run.
std::vector<std::string> wrapped(const std::string& term) {
    return {"sh", "-c",
            "stty -a > before.txt; TERM=" + term + " " + DAROCK_BINARY +
                "; echo \"status=$?\"; stty -a > after.txt; echo FINISHED; sleep 60"};
}

#define REQUIRE_TMUX() \
    if (!have_tmux()) GTEST_FAIL() << "tmux is needed for the end-to-end tests"

TEST(SessionE2E, ANewUsersSessionFromStartToQuit) {
    REQUIRE_TMUX();
    TempDir dir;
    Tmux t(80, 25, wrapped("xterm-256color"), dir.path.string());
    ASSERT_TRUE(t.wait_row(25, kMain));

    press(t, "l", "DA Location:");
    answer(t, "Session test site", kMain);
    EXPECT_EQ(cell(t, 3, 13, 20), "Session test site   ");

    type_towers(t);
    EXPECT_EQ(cell(t, 7, tower_col(3), 8), "   0.500");
    EXPECT_EQ(cell(t, 9, tower_col(3), 8), "   135.0");
    EXPECT_EQ(cell(t, 11, tower_col(3), 8), "   180.0");
    EXPECT_EQ(cell(t, 13, tower_col(3), 8), "   120.0");
    type_mps(t);
    for (int m = 1; m <= 4; ++m) EXPECT_EQ(cell(t, 23, mp_col(m), 6), "1.0000") << m;
    EXPECT_EQ(cell(t, 21, mp_col(3), 6), "   5.0");

    // Increment: tower 2's field two steps up, then its phase three steps down. Expected
    // values from python3, cmath, rad = 57.295779520316:
    //   v(adj) = abs(sum(f*df * exp(1j*(sp*cos((az - mpaz)/rad) + ph + dp)/rad)))
    //   towers (1,0,0,0) (0.8,90,90,90) (0.5,135,180,120); ratio v(adj)/v(neutral):
    //   df=1.02:          MP az 0 1.0049, 90 1.0172, 180 1.0060, 270 1.0104
    //   df=1.02, dp=-3:   1.0252, 1.1170, 1.0488, 1.0034; fields 10.3, 22.3, 5.2, 8.0
    press(t, "i", kIncr);
    t.type("f");
    ASSERT_TRUE(wait_cell(t, 7, tower_col(1), "   1.000"));
    t.key("Right");
    ASSERT_TRUE(wait_cell(t, 7, tower_col(2), "   0.800"));
    for (const char* v : {"   0.808", "   0.816"}) {
        t.key("Up");
        ASSERT_TRUE(wait_cell(t, 7, tower_col(2), v)) << v;
    }
    const char* field_steps[] = {"1.0049", "1.0172", "1.0060", "1.0104"};
    for (int m = 1; m <= 4; ++m) EXPECT_EQ(cell(t, 23, mp_col(m), 6), field_steps[m - 1]) << m;
    t.type("p");
    for (const char* v : {"    89.0", "    88.0", "    87.0"}) {
        t.key("Down");
        ASSERT_TRUE(wait_cell(t, 9, tower_col(2), v)) << v;
    }
    const char* both[] = {"1.0252", "1.1170", "1.0488", "1.0034"};
    const char* both_fld[] = {"  10.3", "  22.3", "   5.2", "   8.0"};
    for (int m = 1; m <= 4; ++m) {
        EXPECT_EQ(cell(t, 23, mp_col(m), 6), both[m - 1]) << m;
        EXPECT_EQ(cell(t, 21, mp_col(m), 6), both_fld[m - 1]) << m;
    }
    t.key("Enter");
    ASSERT_TRUE(t.wait_row(25, kMain));

    // Reset: base values back in the tower cells, every ratio 1 again.
    t.type("r");
    ASSERT_TRUE(wait_cell(t, 7, tower_col(2), "   0.800"));
    ASSERT_TRUE(wait_cell(t, 23, mp_col(2), "1.0000"));
    EXPECT_EQ(cell(t, 9, tower_col(2), 8), "    90.0");
    for (int m = 1; m <= 4; ++m) EXPECT_EQ(cell(t, 23, mp_col(m), 6), "1.0000") << m;

    // Save, then dump the screen; both files compared byte for byte.
    press(t, "f", kFiles);
    press(t, "3", "SAVE to FILENAME <DR:XXXXX.EXT>:");
    answer(t, "site.dat", kFiles);
    EXPECT_EQ(slurp(dir.path / "site.dat"), expected_site_file());
    EXPECT_EQ(cell(t, 2, 13, 10), "site.dat  ");
    auto shown = padded(t.capture());
    press(t, "1", "SAVE TO <DR:FILENAME.EXT>:");
    answer(t, "screen.txt", kFiles);
    std::string dump;
    for (int y = 0; y < 24; ++y) dump += shown[y] + "\r\n";
    EXPECT_EQ(slurp(dir.path / "screen.txt"), dump);
    t.key("Enter");
    ASSERT_TRUE(t.wait_row(25, kMain));
    auto before_clear = padded(t.capture());

    // Clear: an empty screen; then load the saved file: the same screen as before.
    press(t, "c", "DO YOU REALLY WANT TO CLEAR DATA & RESTART?");
    t.type("y");
    ASSERT_TRUE(t.wait_row(25, kMain));
    ASSERT_TRUE(wait_cell(t, 7, tower_col(1), "        "));
    EXPECT_EQ(cell(t, 3, 13, 20), std::string(20, ' '));
    EXPECT_EQ(cell(t, 23, mp_col(1), 6), "      ");
    press(t, "f", kFiles);
    press(t, "2", "LOAD from FILENAME <DR:XXXXX.EXT>:");
    answer(t, "site.dat", kFiles);
    t.key("Enter");
    ASSERT_TRUE(t.wait_row(25, kMain));
    auto loaded = padded(t.capture());
    for (int y = 1; y <= 24; ++y) EXPECT_EQ(loaded[y - 1], before_clear[y - 1]) << "row " << y;

    // The guide, and a key word search for line 100 by its number.
    t.type("?");
    const std::string end =
        "/" + std::string(info::kGuideRows < 1000 ? "0" : "") + std::to_string(info::kGuideRows);
    ASSERT_TRUE(t.wait_row(25, "LC:0000" + end));
    t.key("M-k");
    ASSERT_TRUE(t.wait_for("Key Word:"));
    t.type("0100");
    t.key("Enter");
    ASSERT_TRUE(t.wait_row(25, "LC:0100" + end));
    // The prompt's blanks show as the shade character.
    ASSERT_TRUE(t.wait_for("PRESS:\u2592Enter\u2592or\u2592Esc"));
    t.key("Escape");
    ASSERT_TRUE(t.wait_for("Alt_K=Key_Word"));
    EXPECT_TRUE(t.wait_row(25, "LC:0100" + end));
    t.key("Escape");
    ASSERT_TRUE(t.wait_row(25, kMain));
    auto after_guide = padded(t.capture());
    for (int y = 1; y <= 24; ++y) EXPECT_EQ(after_guide[y - 1], loaded[y - 1]) << "row " << y;

    press(t, "q", "DO YOU REALLY WANT TO QUIT");
    t.type("y");
    ASSERT_TRUE(t.wait_for("FINISHED"));
    EXPECT_TRUE(t.wait_for("status=0"));
    EXPECT_FALSE(slurp(dir.path / "before.txt").empty());
    EXPECT_EQ(slurp(dir.path / "before.txt"), slurp(dir.path / "after.txt"));
}

// darock's process: the child of the pane's shell.
int child_of(int pid) {
    std::string s =
        slurp("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    return std::atoi(s.c_str());
}

class SignalE2E : public ::testing::TestWithParam<int> {};

TEST_P(SignalE2E, InIncrementModeTheTerminalIsRestored) {
    REQUIRE_TMUX();
    TempDir dir;
    {
        std::ofstream f(dir.path / "site.dat", std::ios::binary);
        f << expected_site_file();
    }
    Tmux t(80, 25, wrapped("xterm-256color"), dir.path.string());
    ASSERT_TRUE(t.wait_row(25, kMain));
    press(t, "f", kFiles);
    press(t, "2", "LOAD from FILENAME");
    answer(t, "site.dat", kFiles);
    t.key("Enter");
    ASSERT_TRUE(t.wait_row(25, kMain));
    press(t, "i", kIncr);
    t.type("f");
    t.key("Up");
    ASSERT_TRUE(wait_cell(t, 7, tower_col(1), "   1.010"));
    int pid = child_of(t.pane_pid());
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, GetParam()), 0);
    ASSERT_TRUE(t.wait_for("FINISHED"));
    EXPECT_TRUE(t.wait_for("status=" + std::to_string(128 + GetParam())));
    EXPECT_FALSE(slurp(dir.path / "before.txt").empty());
    EXPECT_EQ(slurp(dir.path / "before.txt"), slurp(dir.path / "after.txt"));
}

INSTANTIATE_TEST_SUITE_P(TermAndHup, SignalE2E, ::testing::Values(SIGTERM, SIGHUP),
                         [](const auto& p) { return p.param == SIGTERM ? "SIGTERM" : "SIGHUP"; });

// Opens darock under `term` with the saved site loaded and increment mode entered.
std::vector<std::string> loaded_screen(const TempDir& dir, const std::string& term) {
    Tmux t(80, 25, {"env", "TERM=" + term, DAROCK_BINARY}, dir.path.string());
    if (!t.wait_row(25, kMain)) return {"no main prompt under " + term};
    t.type("l");
    if (!t.wait_row(25, "DA Location:")) return {"no location prompt"};
    t.type("Same text everywhere");
    t.key("Enter");
    if (!t.wait_row(25, kMain)) return {"no main prompt after the location"};
    t.type("f");
    if (!t.wait_row(25, kFiles)) return {"no Files menu"};
    t.type("2");
    if (!t.wait_row(25, "LOAD from FILENAME")) return {"no load prompt"};
    t.type("site.dat");
    t.key("Enter");
    if (!t.wait_row(25, kFiles)) return {"no Files menu after the load"};
    t.key("Enter");
    if (!t.wait_row(25, kMain)) return {"no main prompt after the load"};
    t.type("i");
    if (!t.wait_row(25, kIncr)) return {"no increment prompt"};
    return padded(t.capture());
}

TEST(TerminalTypesE2E, XtermScreenAndLinuxShowTheSameText) {
    REQUIRE_TMUX();
    TempDir dir;
    {
        std::ofstream f(dir.path / "site.dat", std::ios::binary);
        f << expected_site_file();
    }
    auto xterm = loaded_screen(dir, "xterm-256color");
    ASSERT_EQ(xterm.size(), 25u) << xterm[0];
    EXPECT_EQ(xterm[6].substr(tower_col(2) - 1, 8), "   0.800");
    // The increment prompt carries the arrows and triangles of code page 437.
    EXPECT_NE(xterm[24].find("INCR <\u2191>, DECR <\u2193>, <\u25c4-> TOWER # <-\u25ba>"),
              std::string::npos)
        << xterm[24];
    for (const char* term : {"screen", "linux"}) {
        auto other = loaded_screen(dir, term);
        ASSERT_EQ(other.size(), 25u) << other[0];
        for (int y = 0; y < 25; ++y) EXPECT_EQ(other[y], xterm[y]) << term << ", row " << y + 1;
    }
}

TEST(ResizeE2E, SixtyByTwentyAndBackRedrawsTheWholeScreen) {
    REQUIRE_TMUX();
    TempDir dir;
    {
        std::ofstream f(dir.path / "site.dat", std::ios::binary);
        f << expected_site_file();
    }
    Tmux t(80, 25, {"env", "TERM=xterm-256color", DAROCK_BINARY}, dir.path.string());
    ASSERT_TRUE(t.wait_row(25, kMain));
    press(t, "f", kFiles);
    press(t, "2", "LOAD from FILENAME");
    answer(t, "site.dat", kFiles);
    t.key("Enter");
    ASSERT_TRUE(t.wait_row(25, kMain));
    auto before = padded(t.capture());
    t.resize(60, 20);
    ASSERT_TRUE(t.wait_for("at least 80 x 25"));
    EXPECT_TRUE(t.wait_for("60 x 20"));
    t.resize(80, 25);
    ASSERT_TRUE(t.wait_row(25, kMain));
    ASSERT_TRUE(t.wait_row(4, "+------------"));
    auto after = padded(t.capture());
    for (int y = 0; y < 25; ++y) EXPECT_EQ(after[y], before[y]) << "row " << y + 1;
    // Still answering keys after the redraw.
    press(t, "q", "DO YOU REALLY WANT TO QUIT");
    t.type("y");
    EXPECT_EQ(t.wait_exit(), 0);
}

}  // namespace
}  // namespace darock::e2e
