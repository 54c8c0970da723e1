/*
 * Starts the program on the test harness and compares the first analysis screen with a
 * hand-written copy: characters, attributes, cursor, bell and the last presented image. The
 * fixture fixes the date and lets the script run out at the first main prompt, so its tests see
 * the same untouched screen. The StartState tests use their own harness to check the array state
 * after start-up, the date format and the degree constant.
 */
#include <gtest/gtest.h>

#include "console/keys.h"
#include "model/layout.h"
#include "support/harness.h"

namespace darock {
namespace {

using testing::Harness;
using testing::row80;

// The analysis screen as it must look after start-up, written out from its description.
const char* const kExpectedRows[24] = {
    nullptr,  // the title, checked on its own
    "File Name :                                                          12/30/2026",
    "<L>OCATION:",
    "+------------+----------+----------+----------+----------+----------+----------+",
    "| <D>A TWR # ->   1     |    2     |    3     |    4     |    5     |    6     |",
    "|============|==========|==========|==========|==========|==========|==========|",
    "| FIELD RAT. |          |          |          |          |          |          |",
    "+------------+----------+----------+----------+----------+----------+----------+",
    "| PHASE DEG. |          |          |          |          |          |          |",
    "+------------+----------+----------+----------+----------+----------+----------+",
    "| AZMTH DEG. |          |          |          |          |          |          |",
    "+------------+----------+----------+----------+----------+----------+----------+",
    "| SPACE DEG. |          |          |          |          |          |          |",
    "+------------+----------+----------+----------+----------+----------+----------+",
    "",
    "+--------+------+------+------+------+------+------+------+------+------+------+",
    "| <M>P # -> 1   |  2   |  3   |  4   |  5   |  6   |  7   |  8   |  9   |  10  |",
    "|========|======|======|======|======|======|======|======|======|======|======|",
    "| MP AZ  |      |      |      |      |      |      |      |      |      |      |",
    "+--------+------+------+------+------+------+------+------+------+------+------+",
    "| MP FLD |      |      |      |      |      |      |      |      |      |      |",
    "+--------+------+------+------+------+------+------+------+------+------+------+",
    "| Vector |      |      |      |      |      |      |      |      |      |      |",
    "+--------+------+------+------+------+------+------+------+------+------+------+",
};

// The text is 79 characters long: the brackets stand in columns 77 and 79, the blank for the
// cursor in 78, and column 80 stays empty.
const char* const kPrompt =
    "<L>OC <D>A <M>P  <R>st <C>lr DATA  <I>NCR DA Towers   <F>iles  <?>  <Q>uit  < >";

struct StartScreen : ::testing::Test {
    Harness h;
    void SetUp() override {
        // The date has to be set before run(), since start-up draws it on row 2.
        h.be.set_date({2026, 12, 30});
        h.be.then([] {});  // stop at the first main prompt
        h.run();
    }
};

TEST_F(StartScreen, EveryCharacterAsDrawn) {
    EXPECT_EQ(h.row(1).size(), 80u);
    EXPECT_EQ(h.row(1), std::string(kTitleLine));
    EXPECT_NE(h.row(1).find("darock"), std::string::npos);
    // Screen rows count from 1 and the table from 0. Starting at row 2 also avoids the null entry
    // for the title.
    for (int y = 2; y <= 24; ++y) EXPECT_EQ(h.row(y), row80(kExpectedRows[y - 1])) << "row " << y;
    EXPECT_EQ(h.row(25), row80(kPrompt));
    EXPECT_EQ(h.screen().scroll_count(), 0);
}

TEST_F(StartScreen, EveryAttributeAsDrawn) {
    struct Run {
        int x, y, len;
    };
    // Each run is column, row and length, counted from 1. For example {1, 3, 11} covers the
    // location label in columns 1 to 11, column 12 stays normal, and {13, 3, 58} covers columns 13
    // to 70.
    const Run reverse[] = {{1, 3, 11}, {13, 3, 58}, {3, 5, 10}, {3, 17, 6}, {1, 25, 79}};
    auto in_reverse = [&](int x, int y) {
        for (const auto& r : reverse)
            if (y == r.y && x >= r.x && x < r.x + r.len) return true;
        return false;
    };
    // ASSERT stops at the first wrong cell, where EXPECT could report up to 2000 of them.
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x)
            ASSERT_EQ(h.attr(x, y), in_reverse(x, y) ? kReverse : kNormal) << x << "," << y;
}

TEST_F(StartScreen, CursorWaitsBetweenTheBracketsAndOneBeepSounded) {
    EXPECT_EQ(h.con.wherex(), 78);
    EXPECT_EQ(h.con.wherey(), 25);
    EXPECT_EQ(h.be.bells(), 1);
    // Equal cells mean nothing was drawn after the last presentation, so the user sees what the
    // model holds.
    EXPECT_EQ(h.be.last_presented().cells(), h.screen().cells());
}

TEST(StartState, FlagsCountsAndSelection) {
    Harness h;
    // These leftover values are set before the run, so the zero counts and tower 1 below show that
    // start-up overwrites them.
    h.st.towers = 4;
    h.st.mps = 7;
    h.st.tower = 3;
    h.run();
    // The flags are bit masks in which 0 means nothing is missing. Slot 0 is checked too, though
    // towers and points count from 1.
    for (int t = 0; t <= 6; ++t) EXPECT_EQ(h.st.da_dat[t], 15) << t;
    for (int m = 0; m <= 10; ++m) EXPECT_EQ(h.st.mp_dat[m], 3) << m;
    EXPECT_EQ(h.st.towers, 0);
    EXPECT_EQ(h.st.mps, 0);
    EXPECT_EQ(h.st.tower, 1);
    EXPECT_EQ(h.st.today.da_year, 2026);
    EXPECT_EQ(h.st.today.da_mon, 12);
    EXPECT_EQ(h.st.today.da_day, 30);
}

TEST(StartState, DateHasLeadingZeros) {
    Harness h;
    h.be.set_date({2027, 3, 7});
    h.run();
    // The date fills columns 70 to 79; the eleventh character checks that column 80 is blank.
    EXPECT_EQ(h.text(70, 2, 11), "03/07/2027 ");
}

// The constant differs from 180 / pi by about 7.2e-9. Both comparisons are exact, so replacing it
// with the more precise value fails here.
TEST(StartState, RadIsTheStoredConstant) {
    EXPECT_EQ(ArrayState::rad, 57.295779520316);
    EXPECT_NE(ArrayState::rad, 57.29577951308232);
}

}  // namespace
}  // namespace darock
