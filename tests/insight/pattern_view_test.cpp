#include "insight/pattern_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "console/keys.h"
#include "insight/pattern_test_sum.h"
#include "model/layout.h"
#include "shell/main_loop.h"
#include "support/harness.h"

namespace darock {
namespace {

using testing::Harness;
using testing::make_array;

// The analysis screen with a blinking cell and a value, as the view finds it.
void prepare(Harness& h, const ArrayState& st) {
    h.st = st;
    h.run_routine(draw_analysis_screen);
    h.con.gotoxy(15, 7);
    h.con.puts("  1.000");
    h.con.do_revers(16, 7, 8);
    h.con.do_blink(16, 7, 8);
}

// The dots of the plot area as the cells show them: (x, y) in dots, x = column - 1,
// y = 2 (row - 2) for the upper half.
struct Dots {
    bool lit[kPlotDotsY][kPlotDotsX] = {};
    uint8_t attr[kPlotDotsY][kPlotDotsX] = {};
};
Dots read_dots(const Screen& s) {
    Dots d;
    for (int row = 2; row <= 24; ++row)
        for (int col = 1; col <= kPlotDotsX; ++col) {
            const Cell& c = s.at(col, row);
            int y = 2 * (row - 2), x = col - 1;
            bool up = c.ch == kUpperHalf || c.ch == kFullBlock;
            bool low = c.ch == kLowerHalf || c.ch == kFullBlock;
            // Two patterns in one cell: the half block is the foreground's dot, the other
            // half is lit by the background colour.
            bool two = (c.attr >> 4) != 0 && (c.ch == kUpperHalf || c.ch == kLowerHalf);
            if (up || two) d.lit[y][x] = true;
            if (low || two) d.lit[y + 1][x] = true;
            d.attr[y][x] = d.attr[y + 1][x] = c.attr;
        }
    return d;
}

TEST(PatternView, EscReturnsAndEveryCellComesBackOtherKeysOnlyBeep) {
    Harness h;
    prepare(h, make_array({{1, 0, 0, 0}, {1, -90, 0, 90}}, {45.0}));
    screen_type before = h.screen().cells();
    std::string title;
    h.be.then([&] { title = h.row(1); });
    // A letter, Enter and an extended key beep; the Up arrow's code (72, an 'H') must not
    // be taken as a key of its own, or it would beep a fourth time.
    h.be.type("x").type("\r").ext(kUp).type("\x1b");
    EXPECT_TRUE(h.run_routine(pattern_view));
    EXPECT_EQ(title.substr(0, 19), " HORIZONTAL PATTERN");
    EXPECT_EQ(h.be.bells(), 3);
    EXPECT_EQ(h.screen().cells(), before);
    EXPECT_EQ(h.con.attribute(), kNormal);
}

TEST(PatternView, CircleIsAsWideAsItIsTallInDots) {
    // One tower: the pattern is a circle of the full plot radius, 19 dots. On screen that
    // is 39 dots across (columns) and 39 dots down (half rows, 19.5 rows); drawn without
    // the half blocks it would be half as tall as wide.
    Harness h;
    prepare(h, make_array({{1.3, 0, 0, 0}}, {}));
    Dots d;
    h.be.then([&] { d = read_dots(h.screen()); });
    h.be.type("\x1b");
    h.run_routine(pattern_view);
    int x0 = kPlotDotsX, x1 = -1, y0 = kPlotDotsY, y1 = -1;
    for (int y = 0; y < kPlotDotsY; ++y)
        for (int x = 0; x < kPlotDotsX; ++x)
            if (d.lit[y][x]) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    EXPECT_EQ(x1 - x0 + 1, 39);
    EXPECT_EQ(y1 - y0 + 1, 39);
    // Centred on the centre mark: column 25, row 13.
    EXPECT_EQ(h.be.last_presented().at(25, 13).ch, '+');
    EXPECT_EQ((x0 + x1) / 2, 24);
    EXPECT_EQ((y0 + y1) / 2, 23);
}

TEST(PatternView, CardioidPointsNorthAndTheMpsStandAtTheirBearings) {
    Harness h;
    ArrayState st = make_array({{1, 0, 0, 0}, {1, -90, 0, 90}}, {90.0, 270.0});
    st.mps = 10;
    for (int m = 3; m <= 9; ++m) st.mp_dat[m] = kMpAllMissing;  // no bearing, no mark
    st.mp_az[10] = 180.0;
    st.mp_dat[10] = kMissMpFld;  // bearing known
    prepare(h, st);
    Screen shown;
    h.be.then([&] { shown = h.screen(); });
    h.be.type("\x1b");
    h.run_routine(pattern_view);
    Dots d = read_dots(shown);
    // The tip of the main lobe: 19 dots above the centre dot (24, 23), dot (24, 4), the
    // upper half of column 25, row 4, in the adjusted colour (no adjustment: the two
    // patterns are one, and the adjusted one is drawn over the reference).
    EXPECT_TRUE(d.lit[4][24]);
    EXPECT_FALSE(d.lit[3][24]);
    EXPECT_EQ(shown.at(25, 4).attr & 0x0F, kAdjDotAttr);
    // Toward south the cardioid has its null: nothing lit below the centre on its column.
    for (int y = 25; y < kPlotDotsY; ++y) EXPECT_FALSE(d.lit[y][24]) << y;
    // Compass letters, and the MPs by number just outside the lobes: east (90) on the
    // centre's row to the right, west (270) to the left, MP 10 (180) below.
    EXPECT_EQ(shown.at(25, 2).ch, 'N');
    EXPECT_EQ(shown.at(47, 13).ch, 'E');
    EXPECT_EQ(shown.at(25, 24).ch, 'S');
    EXPECT_EQ(shown.at(3, 13).ch, 'W');
    EXPECT_EQ(shown.at(45, 13).ch, '1');  // 24 + 20.5 dots: column 45
    EXPECT_EQ(shown.at(45, 13).attr, kReverse);
    EXPECT_EQ(shown.at(4, 13).ch, '2');                 // 24 - 20.5 dots: column 4
    EXPECT_EQ(shown.row_text(23).substr(24, 2), "10");  // 23 + 20.5 dots: row 23
    for (int m = 3; m <= 9; ++m)
        for (int y = 2; y <= 24; ++y)
            EXPECT_EQ(shown.row_text(y).substr(0, 48).find(static_cast<char>('0' + m)),
                      std::string::npos)
                << "MP " << m << " has no bearing";
}

TEST(PatternView, FiguresOfBothPatternsBesideThePlot) {
    Harness h;
    ArrayState st = make_array({{1, 0, 0, 0}, {1, -90, 0, 90}}, {});
    st.delta_fld[2] = 0.5;
    st.delta_ph[2] = -90.0;
    prepare(h, st);
    Screen s;
    h.be.then([&] { s = h.screen(); });
    h.be.type("\x1b");
    h.run_routine(pattern_view);
    auto at = [&](int x, int y, int n) { return s.row_text(y).substr(x - 1, n); };
    // Reference: the cardioid, RMS sqrt 2, 2 toward 0, one null toward 180 of 0.
    // Adjusted: tower 2 at 0.5 and -180: RMS 0.8820 (by hand: sqrt(1.25 - J0(pi/2)),
    // J0(pi/2) = 0.4720012), max sqrt(1.25) = 1.1180 toward 0 (or 180), nulls of 0.5
    // toward 90 and 270. RMS change 0.88204 / 1.41421 - 1 = -37.63 %.
    EXPECT_EQ(at(60, 7, 20), "    1.4142    0.8820");
    EXPECT_EQ(at(60, 8, 20), "    2.0000    1.1180");
    EXPECT_EQ(at(60, 9, 10), "       0.0");
    std::string adj_at = at(70, 9, 10);
    EXPECT_TRUE(adj_at == "       0.0" || adj_at == "     180.0") << adj_at;
    EXPECT_EQ(at(70, 10, 10), "  -37.63 %");
    EXPECT_EQ(at(50, 14, 13), "180.0  0.0000");
    EXPECT_EQ(at(50, 15, 13), std::string(13, ' '));
    EXPECT_EQ(at(66, 14, 13), " 90.0  0.5000");
    EXPECT_EQ(at(66, 15, 13), "270.0  0.5000");
    // Both patterns drawn, each in its colour: the reference's lobe reaches north, where
    // the adjusted pattern is smaller.
    Dots d = read_dots(s);
    EXPECT_TRUE(d.lit[4][24]);
    EXPECT_EQ(s.at(25, 4).attr & 0x0F, kRefDotAttr);
    bool adj_seen = false;
    for (int y = 2; y <= 24; ++y)
        for (int x = 1; x <= 48; ++x)
            if ((s.at(x, y).attr & 0x0F) == kAdjDotAttr) adj_seen = true;
    EXPECT_TRUE(adj_seen);
    EXPECT_EQ(s.row_text(25).substr(0, std::string(kPatternPrompt).size()), kPatternPrompt);
}

TEST(PatternView, WithoutCompleteTowersNoViewOpens) {
    {
        Harness h;
        ArrayState st = make_array({{1, 0, 0, 0}, {1, -90, 0, 90}}, {});
        st.da_dat[2] = kMissPh;
        prepare(h, st);
        screen_type before = h.screen().cells();
        // No key is scripted: a view that opened would wait for one and end the script.
        // The tower message, where it is shown, is gone from row 15 again afterwards.
        EXPECT_TRUE(h.run_routine(pattern_view));
        EXPECT_EQ(h.screen().cells(), before);
    }
    {
        Harness h;
        prepare(h, ArrayState{});
        std::string during;
        h.be.on_present = [&](const Screen& s) { during = s.row_text(25); };
        EXPECT_TRUE(h.run_routine(pattern_view));
        EXPECT_EQ(during.substr(0, std::string(kPatternNoTowersMsg).size()), kPatternNoTowersMsg);
        ASSERT_EQ(h.be.pauses().size(), 1u);
        EXPECT_EQ(h.be.pauses()[0], 3000);
        EXPECT_EQ(h.be.bells(), 1);
    }
}

TEST(PatternView, PFromTheMainPromptOpensItAndReturnsToThePrompt) {
    Harness h;
    std::string title;
    screen_type before;
    h.be.then([&] {
        ArrayState st = make_array({{1, 0, 0, 0}, {1, -90, 0, 90}}, {});
        st.today = h.st.today;
        h.st = st;
        before = h.screen().cells();
    });
    h.be.type("p").then([&] { title = h.row(1); });
    h.be.type("\x1b").then([] {});
    h.run();
    EXPECT_EQ(title.substr(0, 19), " HORIZONTAL PATTERN");
    EXPECT_EQ(h.row(25).substr(0, 10), std::string(kMainPrompt).substr(0, 10));
    EXPECT_EQ(h.screen().cells(), before);
}

}  // namespace
}  // namespace darock
