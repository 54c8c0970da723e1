// The real binary in a real terminal: type an array in, save it, clear, load it back, dump
// the screen; then look at the screen and at both files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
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
