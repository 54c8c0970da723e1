// The real binary in a real terminal: two towers and three monitoring points typed in,
// tower 2 rocked in field and phase, the monitoring point rows read off the screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux.h"

namespace darock::e2e {
namespace {

namespace fs = std::filesystem;

// Columns of the screen, 1-based, as the analysis screen lays them out.
int tower_col(int t) {
    return 11 * t + 4;
}
int mp_col(int m) {
    return 7 * m + 4;
}

std::string cell(const std::vector<std::string>& rows, int row, int col, int width) {
    if (static_cast<int>(rows.size()) < row) return {};
    std::string r = rows[row - 1];
    r.resize(80, ' ');  // capture-pane trims trailing blanks
    return r.substr(col - 1, width);
}

// Polls the pane until the cell holds `text`: the step is shown only once the program
// has finished its recalculation and waits for the next key.
bool wait_cell(Tmux& t, int row, int col, const std::string& text, int timeout_ms = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
        if (cell(t.capture(), row, col, static_cast<int>(text.size())) == text) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// One value at a tower or MP edit menu: the key, its prompt, the text, back at the menu.
void enter_value(Tmux& t, const std::string& key, const std::string& prompt,
                 const std::string& text, const std::string& menu) {
    t.type(key);
    ASSERT_TRUE(t.wait_row(25, prompt)) << prompt;
    t.type(text);
    t.key("Enter");
    ASSERT_TRUE(t.wait_row(25, menu)) << menu;
}

TEST(AnalysisE2E, TypedArrayRockedAndReset) {
    if (!have_tmux()) GTEST_FAIL() << "tmux is needed for the end-to-end tests";
    TempDir dir;
    Tmux t(80, 25, {DAROCK_BINARY}, dir.path.string(), {"TERM=xterm-256color"});
    const std::string main_prompt = "<L>OC <D>A <M>P";
    ASSERT_TRUE(t.wait_row(25, main_prompt));

    // Tower 1: field 1, phase 0, at the centre. Tower 2: field 0.8, phase 90, spacing 90
    // towards azimuth 90.
    struct Tower {
        const char* fld;
        const char* ph;
        const char* az;
        const char* sp;
    };
    const Tower towers[] = {{"1", "0", "0", "0"}, {"0.8", "90", "90", "90"}};
    t.type("d");
    ASSERT_TRUE(t.wait_row(25, "ENTER TOWER # <1 to  1>:"));
    for (int i = 1; i <= 2; ++i) {
        const Tower& tw = towers[i - 1];
        if (i == 2) {
            t.type("t");
            ASSERT_TRUE(t.wait_row(25, "ENTER TOWER # <1 to  2>:"));
        }
        t.type(std::to_string(i));
        t.key("Enter");
        std::string n = " " + std::to_string(i);
        std::string menu = "FOR TOWER # " + n + ": EDIT";
        ASSERT_TRUE(t.wait_row(25, menu));
        enter_value(t, "f", "FOR TOWER # " + n + "  ENTER Field Ratio", tw.fld, menu);
        enter_value(t, "p", "FOR TOWER # " + n + "  ENTER Phase", tw.ph, menu);
        enter_value(t, "a", "FOR TOWER # " + n + "  ENTER Azimuth", tw.az, menu);
        enter_value(t, "s", "FOR TOWER # " + n + "  ENTER Spacing", tw.sp, menu);
    }
    t.key("Enter");
    ASSERT_TRUE(t.wait_row(25, main_prompt));
    auto rows = t.capture();
    EXPECT_EQ(cell(rows, 7, tower_col(2), 8), "   0.800");
    EXPECT_EQ(cell(rows, 9, tower_col(2), 8), "    90.0");
    EXPECT_EQ(cell(rows, 13, tower_col(2), 8), "    90.0");

    // Monitoring points: azimuth 0 field 10, azimuth 90 field 20, azimuth 225 field 5.
    const char* mps[][2] = {{"0", "10"}, {"90", "20"}, {"225", "5"}};
    t.type("m");
    for (int m = 1; m <= 3; ++m) {
        if (m > 1) t.type("m");
        ASSERT_TRUE(t.wait_row(25, "ENTER MP # <1 to  " + std::to_string(m) + ">:"));
        t.type(std::to_string(m));
        t.key("Enter");
        std::string menu = "FOR MP #  " + std::to_string(m) + ": EDIT";
        ASSERT_TRUE(t.wait_row(25, menu));
        enter_value(t, "a", "FOR MP #  " + std::to_string(m) + "  ENTER Azimuth", mps[m - 1][0],
                    menu);
        enter_value(t, "f", "FOR MP # " + std::to_string(m) + "  ENTER Field", mps[m - 1][1], menu);
    }
    t.key("Enter");
    ASSERT_TRUE(t.wait_row(25, main_prompt));
    rows = t.capture();
    const char* base[] = {"  10.0", "  20.0", "   5.0"};
    for (int m = 1; m <= 3; ++m) {
        EXPECT_EQ(cell(rows, 21, mp_col(m), 6), base[m - 1]) << m;
        EXPECT_EQ(cell(rows, 23, mp_col(m), 6), "1.0000") << m;
    }

    // Increment mode: tower 2, three field steps up, two phase steps down. Each step is
    // awaited on the tower's cell before the next key.
    t.type("i");
    ASSERT_TRUE(t.wait_row(25, "PRESS: <F>ields, <P>hases,"));
    t.key("Right");
    t.type("f");
    ASSERT_TRUE(wait_cell(t, 7, tower_col(2), "   0.800"));
    for (const char* v : {"   0.808", "   0.816", "   0.824"}) {
        t.key("Up");
        ASSERT_TRUE(wait_cell(t, 7, tower_col(2), v)) << v;
    }
    // Field steps alone, python3 with cmath (rad = 57.295779520316):
    //   ref = abs(sum(f * exp(1j * (sp * cos((az - mpaz) / rad) + ph) / rad)))
    //   over (1, 0, 0, 0) and (0.8, 90, 90, 90); adjusted tower 2 field 0.8 * 1.03:
    //   MP az 0: 1.0118, x 10 = 10.1; az 90: 0.8800, x 20 = 17.6; az 225: 1.0132, x 5 = 5.1
    rows = t.capture();
    const char* f_vec[] = {"1.0118", "0.8800", "1.0132"};
    const char* f_fld[] = {"  10.1", "  17.6", "   5.1"};
    for (int m = 1; m <= 3; ++m) {
        EXPECT_EQ(cell(rows, 23, mp_col(m), 6), f_vec[m - 1]) << m;
        EXPECT_EQ(cell(rows, 21, mp_col(m), 6), f_fld[m - 1]) << m;
    }
    t.type("p");
    ASSERT_TRUE(wait_cell(t, 9, tower_col(2), "    90.0"));
    for (const char* v : {"    89.0", "    88.0"}) {
        t.key("Down");
        ASSERT_TRUE(wait_cell(t, 9, tower_col(2), v)) << v;
    }
    // With tower 2 at field 0.824 and phase 88 (same python3 sum):
    //   az 0: 1.317760 / 1.280625 = 1.028997 -> 1.0290, x 10 = 10.29 -> 10.3
    //   az 90: 0.178829 / 0.2 = 0.894146 -> 0.8941, x 20 = 17.88 -> 17.9
    //   az 225: 1.783326 / 1.753177 = 1.017197 -> 1.0172, x 5 = 5.086 -> 5.1
    rows = t.capture();
    const char* vec[] = {"1.0290", "0.8941", "1.0172"};
    const char* fld[] = {"  10.3", "  17.9", "   5.1"};
    for (int m = 1; m <= 3; ++m) {
        EXPECT_EQ(cell(rows, 23, mp_col(m), 6), vec[m - 1]) << m;
        EXPECT_EQ(cell(rows, 21, mp_col(m), 6), fld[m - 1]) << m;
    }
    // Tower 1 and the frame are untouched.
    EXPECT_EQ(cell(rows, 7, tower_col(1), 8), "   1.000");
    EXPECT_EQ(cell(rows, 9, tower_col(1) - 1, 1), "|");
    EXPECT_EQ(cell(rows, 9, tower_col(2) + 10, 1), "|");

    // Leave, reset: the base values and the reference again.
    t.type("q");
    ASSERT_TRUE(t.wait_row(25, main_prompt));
    t.type("r");
    ASSERT_TRUE(wait_cell(t, 9, tower_col(2), "    90.0"));
    ASSERT_TRUE(wait_cell(t, 23, mp_col(2), "1.0000"));
    rows = t.capture();
    EXPECT_EQ(cell(rows, 7, tower_col(2), 8), "   0.800");
    for (int m = 1; m <= 3; ++m) {
        EXPECT_EQ(cell(rows, 21, mp_col(m), 6), base[m - 1]) << m;
        EXPECT_EQ(cell(rows, 23, mp_col(m), 6), "1.0000") << m;
    }

    t.type("q");
    ASSERT_TRUE(t.wait_row(25, "DO YOU REALLY WANT TO QUIT"));
    t.type("y");
    EXPECT_EQ(t.wait_exit(), 0);
}

}  // namespace
}  // namespace darock::e2e
