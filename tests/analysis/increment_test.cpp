#include "analysis/increment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/analysis_fixture.h"
#include "analysis/analysis_screen.h"
#include "analysis/vector_calc.h"
#include "console/keys.h"
#include "model/layout.h"
#include "support/harness.h"

namespace darock {
namespace {

using testing::Harness;
using testing::set_array;

// The analysis screen with the tower cells as data entry leaves them: the highlight
// runs in reverse video.
void draw_tower_cells(Harness& h) {
    draw_analysis_screen(h.app);
    for (int t = 1; t <= h.st.towers; ++t) {
        for (int row : {kFldRow, kPhRow}) h.con.do_revers(tower_x(t) + 1, row, 8);
    }
}

// Runs increment on the harness's state after the reference was taken, as the I
// command does.
void run_increment(Harness& h) {
    h.run_routine([](App& a) {
        ref_mp(a);
        increment(a);
    });
}

TEST(Increment, PromptCursorAndBeepAtEveryTurn) {
    Harness h;
    set_array(h.st, {{1, 0, 0, 0}}, {{0, 100}});
    bool seen = false;
    h.be.then([&] {
        std::string want = "PRESS: <F>ields, <P>hases,  INCR <";
        want += '\x18';
        want += ">, DECR <";
        want += '\x19';
        want += ">, <";
        want += '\x11';
        want += "-> TOWER # <-";
        want += '\x10';
        want += ">, <ENTER>, < >";
        ASSERT_EQ(want.size(), 79u);
        EXPECT_EQ(h.row(25), testing::row80(want));
        EXPECT_TRUE(h.run_attr(1, 25, 79, kReverse));
        EXPECT_EQ(h.attr(80, 25), kNormal);
        EXPECT_EQ(h.text(77, 25, 3), "< >");
        EXPECT_EQ(h.con.wherex(), 78);
        EXPECT_EQ(h.con.wherey(), 25);
        EXPECT_EQ(h.be.bells(), 1);
        seen = true;
    });
    // An ignored key, an ignored extended key, F: one beep at the top of each turn.
    h.be.type("x").ext(kHome).type("f").then([&] { EXPECT_EQ(h.be.bells(), 4); });
    h.be.type("q");
    run_increment(h);
    EXPECT_TRUE(seen);
    EXPECT_EQ(h.be.bells(), 4);
    EXPECT_TRUE(h.be.script_done());  // q left the mode
}

TEST(Increment, EveryLeaveKeyLeavesWithAdjustmentsInForce) {
    for (const char* key : {"\r", "\x1b", "q", "Q"}) {
        Harness h;
        set_array(h.st, {{1, 0, 0, 0}}, {{0, 100}});
        draw_tower_cells(h);
        h.be.type("f").ext(kUp).type(key);
        bool returned = h.run_routine([](App& a) {
            ref_mp(a);
            increment(a);
        });
        EXPECT_TRUE(returned) << int(key[0]);
        EXPECT_NEAR(h.st.delta_fld[1], 1.01, 1e-12) << int(key[0]);
        // Both cells stop blinking; the value stays, the stepped field in its own look.
        EXPECT_TRUE(h.run_attr(tower_x(1) + 1, kFldRow, 8, kReverse | kIntensBit));
        EXPECT_TRUE(h.run_attr(tower_x(1) + 1, kPhRow, 8, kReverse));
        EXPECT_EQ(h.text(tower_x(1), kFldRow, 8), "   1.010");
    }
}

// Steps and their figures. Towers: the half-wave pair of vector_calc_test (fields 1 and
// 0.5, spacing 180, phase 0) with monitoring points on the line (az 0, reference 0.5)
// and broadside (az 90, reference 1.5). After n field steps on tower 2 its field is
// 0.5 (1 + 0.01 n): on the line 1 - 0.5(1 + 0.01n), broadside 1 + 0.5(1 + 0.01n).
//   n = +3: line 0.485 / 0.5 = 0.9700, broadside 1.515 / 1.5 = 1.0100
//   n = -2: line 0.51 / 0.5 = 1.0200, broadside 1.49 / 1.5 = 0.99333 -> 0.9933
// Phase steps on tower 2 turn its phasor by p degrees: |1 - 0.5 e^{jp}| on the line,
// |1 + 0.5 e^{jp}| broadside. python3: abs(1 - 0.5*cmath.exp(1j*math.radians(p)))
//   p = +10: line 0.514968 / 0.5 = 1.029936 -> 1.0299, x 10 = 10.3;
//            broadside 1.494927 / 1.5 = 0.996618 -> 0.9966, x 20 = 19.93 -> 19.9
// (the rad residue, about 2e-10 here, is far below the fourth decimal).
struct StepCase {
    const char* keys;  // F or P, then u / d for Up and Down
    double delta_fld, delta_ph;
    const char* cell;  // tower 2's cell of the quantity, 8 columns from 11t+4
    const char* vec1;
    const char* vec2;
    const char* fld1;  // MP FLD of the points, fields 10 and 20
    const char* fld2;
};

TEST(Increment, StepsAddToTheAdjustments) {
    const StepCase cases[] = {
        {"Fuuu", 1.03, 0.0, "   0.515", "0.9700", "1.0100", "   9.7", "  20.2"},
        {"Fdd", 0.98, 0.0, "   0.490", "1.0200", "0.9933", "  10.2", "  19.9"},
        {"Puuuuuuuuuu", 1.0, 10.0, "    10.0", "1.0299", "0.9966", "  10.3", "  19.9"},
        {"Pdddddddddduuuuuuuuuu", 1.0, 0.0, "     0.0", "1.0000", "1.0000", "  10.0", "  20.0"},
        {"Fuuuddd", 1.0, 0.0, "   0.500", "1.0000", "1.0000", "  10.0", "  20.0"},
        // Arrows before F or P: nothing changes, the rows are still recalculated.
        {"uud", 1.0, 0.0, "        ", "1.0000", "1.0000", "  10.0", "  20.0"},
    };
    for (const auto& c : cases) {
        Harness h;
        set_array(h.st, {{1, 0, 0, 0}, {0.5, 0, 0, 180}}, {{0, 10}, {90, 20}});
        h.st.tower = 2;
        draw_tower_cells(h);
        // The ratios must come from the recalculation: start from other text.
        for (int m = 1; m <= 2; ++m) {
            h.con.gotoxy(mp_x(m), kVectorRow);
            h.con.puts("------");
        }
        for (const char* k = c.keys; *k; ++k) {
            if (*k == 'u')
                h.be.ext(kUp);
            else if (*k == 'd')
                h.be.ext(kDown);
            else
                h.be.type(std::string(1, *k));
        }
        bool blink = false;
        const bool stepped = c.delta_fld != 1.0 || c.delta_ph != 0.0;
        h.be.then([&] {
            int row = c.keys[0] == 'P' ? kPhRow : kFldRow;
            // Blinking while selected, in high intensity while a step is in force.
            uint8_t want = stepped ? kBlinkReverse | kIntensBit : kBlinkReverse;
            blink = h.run_attr(tower_x(2) + 1, row, 8, want);
        });
        run_increment(h);
        EXPECT_TRUE(blink) << c.keys;
        EXPECT_NEAR(h.st.delta_fld[2], c.delta_fld, 1e-12) << c.keys;
        EXPECT_NEAR(h.st.delta_ph[2], c.delta_ph, 1e-12) << c.keys;
        EXPECT_EQ(h.st.delta_fld[1], 1.0) << c.keys;
        int row = c.keys[0] == 'P' ? kPhRow : kFldRow;
        EXPECT_EQ(h.text(tower_x(2), row, 8), c.cell) << c.keys;
        EXPECT_EQ(h.text(mp_x(1), kVectorRow, 6), c.vec1) << c.keys;
        EXPECT_EQ(h.text(mp_x(2), kVectorRow, 6), c.vec2) << c.keys;
        EXPECT_EQ(h.text(mp_x(1), kMpFldRow, 6), c.fld1) << c.keys;
        EXPECT_EQ(h.text(mp_x(2), kMpFldRow, 6), c.fld2) << c.keys;
        // The tower's frame and the neighbouring cells stay.
        EXPECT_EQ(h.text(tower_x(2) - 1, kFldRow, 1), "|");
        EXPECT_EQ(h.text(tower_x(2) + 10, kFldRow, 1), "|");
    }
}

TEST(Increment, HundredDownStepsReachZeroAndGoNegative) {
    Harness h;
    set_array(h.st, {{1.0, 0, 0, 0}}, {{0, 100}});
    draw_tower_cells(h);
    h.be.type("f");
    for (int i = 0; i < 100; ++i) h.be.ext(kDown);
    std::string at_zero, vec_at_zero;
    h.be.then([&] {
        at_zero = h.text(tower_x(1), kFldRow, 8);
        vec_at_zero = h.text(mp_x(1), kVectorRow, 6);
    });
    h.be.ext(kDown);
    run_increment(h);
    // 1 - 100 x 0.01, step by step, leaves a negative residue (python3: x = 1.0, then
    // x = x + (-1.0) * 0.01 a hundred times gives -7.5287e-16): the field would print as
    // "-0.000" and must print as zero. The residue is still a vector above 0.0, so the
    // ratio shows as 0.0000 rather than as a missing value.
    EXPECT_NEAR(h.st.delta_fld[1], -0.01, 1e-12);
    EXPECT_EQ(at_zero, "   0.000");
    EXPECT_EQ(vec_at_zero, "0.0000");
    // Negative factor: the phasor turned by 180 degrees, magnitude 0.01 of the reference.
    EXPECT_EQ(h.text(tower_x(1), kFldRow, 8), "  -0.010");
    EXPECT_EQ(h.text(mp_x(1), kVectorRow, 6), "0.0100");
    EXPECT_EQ(h.text(mp_x(1), kMpFldRow, 6), "   1.0");
}

TEST(Increment, OverflowStaysInsideTheCell) {
    // Tower 1's phase from -180 stepped down 820 times: -1000.0 needs nine columns in
    // its format. Its field from 10.0 stepped up 900 times: 100.000 needs nine.
    Harness h;
    set_array(h.st, {{10.0, -180, 0, 0}, {1.0, 0, 0, 0}}, {{0, 100}});
    draw_tower_cells(h);
    h.con.gotoxy(tower_x(2), kPhRow);
    h.con.puts("     0.0");
    h.be.type("p");
    for (int i = 0; i < 819; ++i) h.be.ext(kDown);
    std::string before;
    h.be.then([&] { before = h.text(tower_x(1), kPhRow, 8); });
    h.be.ext(kDown).type("f");
    for (int i = 0; i < 900; ++i) h.be.ext(kUp);
    run_increment(h);
    EXPECT_EQ(before, "  -999.0");
    EXPECT_NEAR(h.st.delta_ph[1], -820.0, 1e-9);
    EXPECT_EQ(h.text(tower_x(1), kPhRow, 8), "  *over*");
    EXPECT_NEAR(h.st.delta_fld[1], 10.0, 1e-9);
    EXPECT_EQ(h.text(tower_x(1), kFldRow, 8), "  *over*");
    // The cell's last two columns, the bar and the next tower are as they were.
    for (int row : {kFldRow, kPhRow}) EXPECT_EQ(h.text(tower_x(1) + 8, row, 3), "  |") << row;
    EXPECT_EQ(h.text(tower_x(2), kPhRow, 8), "     0.0");
}

TEST(Increment, LeftAndRightStayWithinTheTowers) {
    struct Case {
        int towers, start;
        const char* keys;  // l and r for the arrows
        int end;
    };
    const Case cases[] = {
        {3, 1, "l", 1},
        {3, 1, "r", 2},
        {3, 3, "r", 3},
        {3, 3, "ll", 1},
        {3, 1, "rrrr", 3},
        {1, 1, "rl", 1},
        {0, 1, "rl", 1},
        // A selection above the count (after a smaller load): Left steps down, Right is
        // ignored.
        {2, 5, "r", 5},
        {2, 5, "l", 4},
    };
    for (const auto& c : cases) {
        Harness h;
        set_array(h.st, {{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}});
        h.st.towers = static_cast<int16_t>(c.towers);
        h.st.tower = static_cast<int16_t>(c.start);
        for (const char* k = c.keys; *k; ++k) h.be.ext(*k == 'l' ? kLeft : kRight);
        run_increment(h);
        EXPECT_EQ(h.st.tower, c.end) << c.towers << " " << c.start << " " << c.keys;
    }
}

TEST(Increment, TheBlinkMovesWithTheSelectedTower) {
    Harness h;
    set_array(h.st, {{1, 0, 0, 0}, {0.5, 10, 0, 0}, {0.25, 20, 0, 0}});
    draw_tower_cells(h);
    // As soon as the mode starts, both cells of the selected tower blink; before F or P
    // a move takes both along.
    h.be.then([&] {
        for (int t = 1; t <= 3; ++t) {
            uint8_t want = t == 1 ? kBlinkReverse : kReverse;
            EXPECT_TRUE(h.run_attr(tower_x(t) + 1, kFldRow, 8, want)) << t;
            EXPECT_TRUE(h.run_attr(tower_x(t) + 1, kPhRow, 8, want)) << t;
        }
    });
    h.be.ext(kRight).then([&] {
        for (int t = 1; t <= 3; ++t) {
            uint8_t want = t == 2 ? kBlinkReverse : kReverse;
            EXPECT_TRUE(h.run_attr(tower_x(t) + 1, kFldRow, 8, want)) << t;
            EXPECT_TRUE(h.run_attr(tower_x(t) + 1, kPhRow, 8, want)) << t;
        }
    });
    h.be.type("p").then([&] {
        EXPECT_TRUE(h.run_attr(tower_x(2) + 1, kFldRow, 8, kReverse));
        EXPECT_TRUE(h.run_attr(tower_x(2) + 1, kPhRow, 8, kBlinkReverse));
        EXPECT_EQ(h.text(tower_x(2), kPhRow, 8), "    10.0");
    });
    h.be.ext(kRight).then([&] {
        EXPECT_TRUE(h.run_attr(tower_x(2) + 1, kPhRow, 8, kReverse));
        EXPECT_TRUE(h.run_attr(tower_x(3) + 1, kPhRow, 8, kBlinkReverse));
        EXPECT_EQ(h.text(tower_x(3), kPhRow, 8), "    20.0");
    });
    // F: the phase cell stops, the field cell of the same tower blinks.
    h.be.type("F").then([&] {
        EXPECT_TRUE(h.run_attr(tower_x(3) + 1, kPhRow, 8, kReverse));
        EXPECT_TRUE(h.run_attr(tower_x(3) + 1, kFldRow, 8, kBlinkReverse));
        EXPECT_EQ(h.text(tower_x(3), kFldRow, 8), "   0.250");
    });
    h.be.ext(kLeft).ext(kLeft).then([&] {
        EXPECT_TRUE(h.run_attr(tower_x(3) + 1, kFldRow, 8, kReverse));
        EXPECT_TRUE(h.run_attr(tower_x(1) + 1, kFldRow, 8, kBlinkReverse));
        // At most one cell blinks.
        int blinking = 0;
        for (int y = 1; y <= 25; ++y)
            for (int x = 1; x <= 80; ++x) blinking += (h.attr(x, y) & kBlinkBit) ? 1 : 0;
        EXPECT_EQ(blinking, 8);
    });
    h.be.type("\r");
    run_increment(h);
    EXPECT_EQ(h.st.tower, 1);
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x) EXPECT_EQ(h.attr(x, y) & kBlinkBit, 0) << x << "," << y;
}

TEST(Increment, KeysTypedDuringARecalculationAreDropped) {
    // Monitoring point 2 is incomplete, so every recalculation pauses 3 s for its message;
    // a q and an Up typed in that pause must not act.
    Harness h;
    set_array(h.st, {{1, 0, 0, 0}}, {{0, 10}, {90, 20}});
    h.st.mp_dat[2] = 1;
    h.be.type("f").ext(kUp);
    h.be.during_pause(std::string("q\0H", 3));
    bool still_in = false;
    h.be.then([&] {
        still_in = h.text(1, 25, 6) == "PRESS:" && h.con.wherex() == 78;
        EXPECT_EQ(h.be.key_waiting(), false);
    });
    h.be.type("q");
    run_increment(h);
    EXPECT_TRUE(still_in);
    EXPECT_NEAR(h.st.delta_fld[1], 1.01, 1e-12);
    EXPECT_TRUE(h.be.script_done());
    // ref_mp does not test the points; the one recalculation paused once.
    EXPECT_EQ(h.be.pauses(), std::vector<int>{3000});
}

TEST(Increment, DownArrowIsNotTheLetterP) {
    // Down's code is 80, P's character code: after F, Down steps the field and does not
    // switch to phase.
    Harness h;
    set_array(h.st, {{1, 0, 0, 0}}, {{0, 10}});
    draw_tower_cells(h);
    h.be.type("f").ext(kDown).then([&] {
        EXPECT_TRUE(h.run_attr(tower_x(1) + 1, kFldRow, 8, kBlinkReverse | kIntensBit));
        EXPECT_TRUE(h.run_attr(tower_x(1) + 1, kPhRow, 8, kReverse));
    });
    run_increment(h);
    EXPECT_NEAR(h.st.delta_fld[1], 0.99, 1e-12);
    EXPECT_EQ(h.st.delta_ph[1], 0.0);
}

TEST(Increment, PhaseGoesPast180WithoutWrapping) {
    Harness h;
    set_array(h.st, {{1, 180, 0, 0}}, {{0, 10}});
    h.be.type("p").ext(kUp);
    run_increment(h);
    EXPECT_EQ(h.st.delta_ph[1], 1.0);
    EXPECT_EQ(h.text(tower_x(1), kPhRow, 8), "   181.0");
}

TEST(Increment, NoTowersMarksTowerOneWithWhatItHolds) {
    Harness h;
    set_array(h.st, {}, {{0, 10}});
    h.st.fld[1] = 2.5;  // left from before a restart
    h.st.delta_fld[1] = 1.0;
    h.be.type("f").ext(kUp);
    run_increment(h);
    EXPECT_NEAR(h.st.delta_fld[1], 1.01, 1e-12);
    EXPECT_EQ(h.text(tower_x(1), kFldRow, 8), "   2.525");
    EXPECT_EQ(h.text(mp_x(1), kMpFldRow, 6), "  10.0");
    EXPECT_EQ(h.text(mp_x(1), kVectorRow, 6), "      ");
    EXPECT_TRUE(h.be.pauses().empty());
}

// A stepped value looks unlike an entered one until R, whichever way the step came: from
// increment mode or from a fit; the selection's blink is on top of it.
TEST(StepLook, SteppedCellsKeepTheirLookUntilR) {
    Harness h;
    set_array(h.st, {{1, 0, 0, 0}, {0.5, 0, 0, 180}}, {{0, 10}, {90, 20}});
    draw_tower_cells(h);
    h.st.tower = 2;
    const uint8_t stepped = kReverse | kIntensBit;
    // Tower 2: phase up two, then field up one and down one (back to neutral).
    h.be.type("p").ext(kUp).ext(kUp).type("f").ext(kUp).ext(kDown).then([&] {
        EXPECT_TRUE(h.run_attr(tower_x(2) + 1, kPhRow, 8, stepped));
        EXPECT_TRUE(h.run_attr(tower_x(2) + 1, kFldRow, 8, kBlinkReverse));
        EXPECT_TRUE(h.run_attr(tower_x(1) + 1, kPhRow, 8, kReverse));
    });
    h.be.ext(kLeft).type("\r");
    run_increment(h);
    EXPECT_TRUE(h.run_attr(tower_x(2) + 1, kPhRow, 8, stepped));
    EXPECT_TRUE(h.run_attr(tower_x(2) + 1, kFldRow, 8, kReverse));
    EXPECT_TRUE(h.run_attr(tower_x(1) + 1, kFldRow, 8, kReverse));
    EXPECT_EQ(h.text(tower_x(2), kPhRow, 8), "     2.0");  // the text as before

    // A new reference (I again, M, a load) makes every adjustment neutral: the look goes,
    // though the cell keeps its text until it is next drawn.
    Harness again;
    set_array(again.st, {{1, 0, 0, 0}, {0.5, 0, 0, 180}}, {{0, 10}, {90, 20}});
    draw_tower_cells(again);
    again.be.type("p").ext(kUp).type("\r").type("\r");
    again.run_routine([](App& a) {
        ref_mp(a);
        increment(a);
        ref_mp(a);
    });
    EXPECT_TRUE(again.run_attr(tower_x(1) + 1, kPhRow, 8, kReverse));
    EXPECT_EQ(again.text(tower_x(1), kPhRow, 8), "     1.0");

    // The redraw of an applied fit marks what it moved; R's reset and redraw clears it.
    h.st.delta_fld[1] = 1.05;
    h.run_routine([](App& a) { re_mark(a); });
    EXPECT_TRUE(h.run_attr(tower_x(1) + 1, kFldRow, 7, stepped));
    EXPECT_TRUE(h.run_attr(tower_x(1) + 1, kPhRow, 7, kReverse));
    h.run_routine([](App& a) {
        reset_delta(a);
        re_mark(a);
    });
    for (int t = 1; t <= 2; ++t)
        for (int row : {kFldRow, kPhRow})
            EXPECT_TRUE(h.run_attr(tower_x(t) + 1, row, 7, kReverse)) << t << " " << row;
}

}  // namespace
}  // namespace darock
