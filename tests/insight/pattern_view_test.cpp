#include "insight/pattern_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "analysis/analysis_screen.h"
#include "console/keys.h"
#include "insight/pattern_test_sum.h"
#include "model/layout.h"
#include "model/licence.h"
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
    // J0(pi/2) = 0.4720012), max sqrt(1.25) = 1.1180 toward 0 (or 180), minima of 0.5
    // toward 90 and 270, only 20 log10(1.118 / 0.5) = 7.0 dB down: no nulls. RMS change
    // 0.88204 / 1.41421 - 1 = -37.63 %.
    EXPECT_EQ(at(60, 7, 20), "    1.4142    0.8820");
    EXPECT_EQ(at(60, 8, 20), "    2.0000    1.1180");
    EXPECT_EQ(at(60, 9, 10), "       0.0");
    std::string adj_at = at(70, 9, 10);
    EXPECT_TRUE(adj_at == "       0.0" || adj_at == "     180.0") << adj_at;
    EXPECT_EQ(at(70, 10, 10), "  -37.63 %");
    EXPECT_EQ(at(50, 14, 13), "180.0  0.0000");
    EXPECT_EQ(at(50, 15, 13), std::string(13, ' '));
    EXPECT_EQ(at(66, 14, 13), "NONE         ");
    EXPECT_EQ(at(66, 15, 13), std::string(13, ' '));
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

// The rules' three towers in line with their heights, 5 kW and 685 mV/m, and one MP at
// 105 degrees reading 100 mV/m at the reference, licensed at 110 mV/m.
struct LicensedView {
    Harness h;
    Licence lic;
    LicensedView() {
        ArrayState st =
            make_array({{1.0, -128.5, 0, 0}, {1.89, 0, 285, 110}, {1.0, 128.5, 285, 220}}, {105.0});
        prepare(h, st);
        lic.height[1] = {TowerForm::Plain, 120, 0, 0, 0};
        lic.height[2] = {TowerForm::TopLoaded, 120, 20, 0, 0};
        lic.height[3] = {TowerForm::Sectionalized, 120, 20, 220, 15};
        lic.power_kw = 5.0;
        lic.rms_mv_m = 685.0;
        lic.mp_limit[1] = 110.0;
        h.app.licence = &lic;
    }
};

TEST(PatternView, LicensedPatternsInMillivoltsWithTheLimits) {
    LicensedView v;
    Harness& h = v.h;
    // Far above the standard pattern's 89.87 there, so that it shows beside it.
    v.lic.augs = {{240, 40, 400}};
    Screen s;
    h.be.then([&] { s = h.screen(); });
    h.be.type("\x1b");
    h.run_routine(pattern_view);
    auto at = [&](int x, int y, int n) { return s.row_text(y).substr(x - 1, n); };
    EXPECT_EQ(at(1, 1, 22), " mV/m AT 1 KM  EL  0  ");
    // The rules' figures: k = 685 / 2.116908, RSS 763.83, Q 22.36, standard RMS 719.63.
    EXPECT_EQ(at(50, 8, 20), "K 323.5852 FROM RMS ");
    EXPECT_EQ(at(50, 9, 26), "RMS REF. 685.0  ADJ. 685.0");
    EXPECT_EQ(at(50, 10, 20), "RSS 763.83  Q 22.36 ");
    EXPECT_EQ(at(50, 11, 14), "RMS STD. 719.6");
    EXPECT_EQ(at(50, 12, 18), "LINEAR SCALE, mV/m");
    // MP 1 toward 105 sees its reference field, 100, under its limit; the limit's mark
    // stands where the pattern would put 110 there: 1225.30 * 1.1 = 1347.83 at 1 km, the
    // largest field of the plot, so on its outer radius.
    EXPECT_EQ(at(50, 15, 27), "  1 105.0   100.00   110.00");
    EXPECT_EQ(s.at(55, 15).attr, kNormal);
    int col = static_cast<int>(std::floor(kPlotCx + kPlotRadius * std::sin(105 * M_PI / 180))) + 1;
    int row =
        2 + static_cast<int>(std::floor(kPlotCy - kPlotRadius * std::cos(105 * M_PI / 180))) / 2;
    EXPECT_EQ(s.at(col, row).ch, kLimitMark);
    // Every curve drawn in its colour (the adjusted one only once it differs from the
    // reference), and the limit's mark on the MP's bearing.
    bool seen[16] = {};
    int stars = 0;
    for (int y = 2; y <= 24; ++y)
        for (int x = 1; x <= kPlotDotsX; ++x) {
            const Cell& c = s.at(x, y);
            if (c.ch == kUpperHalf || c.ch == kLowerHalf || c.ch == kFullBlock) {
                seen[c.attr & 0x0F] = true;
                if (c.attr >> 4) seen[c.attr >> 4] = true;
            }
            if (c.ch == kLimitMark && c.attr == kBright) ++stars;
        }
    for (uint8_t a : {kRefDotAttr, kStdDotAttr, kAugDotAttr}) EXPECT_TRUE(seen[a]) << int(a);
    EXPECT_EQ(stars, 1);
}

TEST(PatternView, UpAndDownStepTheElevationDTheScale) {
    LicensedView v;
    Harness& h = v.h;
    v.h.st.delta_ph[2] = 10.0;  // the adjusted pattern apart from the reference
    std::vector<std::string> titles, scales, rms;
    bool ref = false, adj = false;
    auto look = [&] {
        titles.push_back(h.row(1).substr(0, 22));
        scales.push_back(h.row(12).substr(49, 22));
        rms.push_back(h.row(11).substr(49, 14));
        for (int y = 2; y <= 24; ++y)
            for (int x = 1; x <= kPlotDotsX; ++x) {
                uint8_t a = h.attr(x, y);
                ref = ref || (a & 0x0F) == kRefDotAttr || (a >> 4) == kRefDotAttr;
                adj = adj || (a & 0x0F) == kAdjDotAttr;
            }
    };
    h.be.then(look);
    // Down at 0 beeps; Up twice is 10 degrees; D the decibel scale and back.
    h.be.ext(kDown).ext(kUp).then(look).ext(kUp).then(look).type("d").then(look).type("D").then(
        look);
    h.be.type("\x1b");
    h.run_routine(pattern_view);
    ASSERT_EQ(titles.size(), 5u);
    EXPECT_EQ(titles[0], " mV/m AT 1 KM  EL  0  ");
    EXPECT_EQ(titles[1], " mV/m AT 1 KM  EL  5  ");
    EXPECT_EQ(titles[2], " mV/m AT 1 KM  EL 10  ");
    EXPECT_EQ(h.be.bells(), 1);
    EXPECT_EQ(scales[2], "LINEAR SCALE, mV/m    ");
    EXPECT_EQ(scales[3].substr(0, 17), "DB SCALE, 0 DB = ");
    EXPECT_EQ(scales[4], scales[2]);
    // The standard RMS at 10 degrees is below the horizontal one.
    EXPECT_EQ(rms[0], "RMS STD. 719.6");
    EXPECT_NE(rms[2], rms[0]);
    // Both theoretical curves in sight: the adjusted one over the reference.
    EXPECT_TRUE(ref);
    EXPECT_TRUE(adj);
}

TEST(PatternView, WithoutHeightsTheElevationStaysAtZero) {
    LicensedView v;
    for (TowerHeight& t : v.lic.height) t = {};
    v.lic.power_kw = kNoValue;  // k from the RMS alone, no standard pattern
    Harness& h = v.h;
    std::string title, rss;
    h.be.ext(kUp).then([&] {
        title = h.row(1).substr(0, 22);
        rss = h.row(10).substr(49, 31);
    });
    h.be.type("\x1b");
    h.run_routine(pattern_view);
    EXPECT_EQ(title, " mV/m AT 1 KM  EL  0  ");
    EXPECT_EQ(rss, "RSS 763.83  NO POWER: NO Q     ");
    EXPECT_EQ(h.be.bells(), 1);
}

}  // namespace
}  // namespace darock
