#include "analysis/vector_calc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "analysis/analysis_fixture.h"
#include "model/layout.h"
#include "support/harness.h"

namespace darock {
namespace {

using testing::Harness;
using testing::set_array;
using testing::Twr;

// Expected magnitudes: the closed forms of a phasor sum where there is one, otherwise a
// separate sum of complex phasors in python3 with the same stored rad:
//   s = sum(f * cmath.exp(1j * (sp * math.cos((az - mpaz) / rad) + ph) / rad)); abs(s)
// (rad = 57.295779520316, not 180/pi, so a "perfect" null keeps about 4e-10).
struct VectorCase {
    const char* what;
    std::vector<Twr> towers;
    double mp_az;
    double expected;
    double tol;
};

TEST(Vector, MatchesIndependentFigures) {
    const std::vector<Twr> card = {{1, 0, 0, 0}, {1, -90, 0, 90}};
    const std::vector<Twr> half = {{1, 0, 0, 0}, {0.5, 0, 0, 180}};
    const std::vector<Twr> three = {{1.0, 0, 0, 0}, {0.85, -110, 45, 90}, {0.6, 140, 225, 180}};
    const std::vector<Twr> four = {
        {1.0, 0, 0, 0}, {1.8, 95, 120, 110}, {0.7, -130, 250, 200}, {1.2, 45.5, 30, 300}};
    const VectorCase cases[] = {
        // One tower: the field ratio, whatever the phase, azimuth and spacing.
        {"one tower", {{1.5, 30, 45, 90}}, 100, 1.5, 1e-12},
        {"one tower far out", {{0.25, -180, 360, -720}}, 0, 0.25, 1e-12},
        {"one tower big phase", {{7.5, 179.9, 12, 719}}, 271, 7.5, 1e-12},
        // Cardioid: equal towers 90 degrees apart fed 90 degrees apart.
        {"cardioid forward", card, 0, 2.0, 1e-9},
        {"cardioid null", card, 180, 0.0, 1e-9},
        {"cardioid broadside", card, 90, std::sqrt(2.0), 1e-9},
        {"cardioid other side", card, 270, std::sqrt(2.0), 1e-9},
        // Fields 1 and 0.5, half a wave apart: 1 - 0.5 on the line, 1 + 0.5 broadside.
        {"half along line", half, 0, 0.5, 1e-9},
        {"half along line back", half, 180, 0.5, 1e-9},
        {"half broadside", half, 90, 1.5, 1e-9},
        // python3 figures.
        {"three towers 10", three, 10, 2.352967408658858, 1e-12},
        {"three towers 135", three, 135, 0.4826508871059976, 1e-12},
        {"three towers 300", three, 300, 0.7104016708604625, 1e-12},
        {"four towers 0", four, 0, 2.441029810616458, 1e-12},
        {"four towers 75", four, 75, 0.7351162119459406, 1e-12},
        {"four towers 160", four, 160, 2.540697627211389, 1e-12},
        {"four towers 283.5", four, 283.5, 4.307084935315652, 1e-12},
    };
    for (const auto& c : cases) {
        Harness h;
        set_array(h.st, {}, {{c.mp_az, 100.0}});
        for (size_t i = 0; i < c.towers.size(); ++i) {
            int t = static_cast<int>(i) + 1;
            h.st.fld[t] = c.towers[i].fld;
            h.st.ph[t] = c.towers[i].ph;
            h.st.az[t] = c.towers[i].az;
            h.st.sp[t] = c.towers[i].sp;
            h.st.delta_fld[t] = 1.0;
            h.st.delta_ph[t] = 0.0;
            h.st.da_dat[t] = 0;
        }
        h.st.towers = static_cast<int16_t>(c.towers.size());
        double v = -1;
        h.run_routine([&](App& a) { v = vector(a, 1); });
        EXPECT_NEAR(v, c.expected, c.tol) << c.what;
        EXPECT_EQ(v, resultant(h.st, 1)) << c.what;
        EXPECT_TRUE(h.be.pauses().empty()) << c.what;
        EXPECT_EQ(h.be.bells(), 0) << c.what;
        // The cursor rests at (1, 2) while the terms are summed.
        EXPECT_EQ(h.con.wherex(), 1) << c.what;
        EXPECT_EQ(h.con.wherey(), 2) << c.what;
    }
}

TEST(Vector, AdjustmentsEnterAsEffectiveValues) {
    // Tower 2 of the half-wave pair at 0.5 * 2.0 = 1.0 cancels tower 1 on the line
    // (up to the rad residue); its phase turned by 180 makes 1 + 1 = 2 there.
    Harness h;
    set_array(h.st, {{1, 0, 0, 0}, {0.5, 0, 0, 180}}, {{0, 10}});
    h.st.delta_fld[2] = 2.0;
    double v = -1;
    h.run_routine([&](App& a) { v = vector(a, 1); });
    EXPECT_NEAR(v, 0.0, 1e-9);
    h.st.delta_ph[2] = 180.0;
    h.run_routine([&](App& a) { v = vector(a, 1); });
    EXPECT_NEAR(v, 2.0, 1e-9);
}

TEST(Vector, NoTowersIsZeroWithoutMessage) {
    Harness h;
    set_array(h.st, {}, {{0, 10}});
    double v = -1;
    h.run_routine([&](App& a) { v = vector(a, 1); });
    EXPECT_EQ(v, 0.0);
    EXPECT_TRUE(h.be.pauses().empty());
    EXPECT_EQ(h.be.bells(), 0);
}

// The message row as it stood during each pause.
struct PauseWatch {
    std::vector<std::string> rows;
    std::vector<bool> reverse;  // the message's cells in reverse video
    void attach(Harness& h, int col, int len) {
        h.be.on_present = [this, col, len](const Screen& s) {
            std::string r = s.row_text(kMessageRow);
            if (r == std::string(80, ' ')) return;
            rows.push_back(r);
            bool rev = true;
            for (int i = 0; i < len; ++i) rev = rev && s.attr_at(col + i, kMessageRow) == kReverse;
            reverse.push_back(rev);
        };
    }
};

TEST(Vector, IncompleteTowerShowsItsMessageOnceAndGivesZero) {
    struct Case {
        uint8_t flags2, flags3;
    };
    // Any nonzero byte counts as missing, also bits the entry never sets.
    for (auto c : {Case{1, 0}, Case{8, 15}, Case{0x40, 0}, Case{15, 2}}) {
        Harness h;
        set_array(h.st, {{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}}, {{0, 10}});
        h.st.da_dat[2] = c.flags2;
        h.st.da_dat[3] = c.flags3;
        PauseWatch w;
        w.attach(h, 22, 35);
        double v = -1;
        h.run_routine([&](App& a) { v = vector(a, 1); });
        EXPECT_EQ(v, 0.0) << int(c.flags2);
        ASSERT_EQ(h.be.pauses(), std::vector<int>{3000}) << int(c.flags2);
        EXPECT_EQ(h.be.bells(), 1);
        ASSERT_EQ(w.rows.size(), 1u);
        EXPECT_EQ(w.rows[0], testing::row80(std::string(21, ' ') + kTowerMissingMsg));
        EXPECT_TRUE(w.reverse[0]);
        // Wiped after the pause.
        EXPECT_EQ(h.row(kMessageRow), std::string(80, ' '));
    }
}

TEST(TestMp, MessageAtColumn18) {
    Harness h;
    set_array(h.st, {}, {{0, 10}, {90, 20}});
    h.st.mp_dat[2] = 2;
    PauseWatch w;
    w.attach(h, 18, 43);
    int k1 = -1, k2 = -1;
    h.run_routine([&](App& a) {
        k1 = test_mp(a, 1);
        k2 = test_mp(a, 2);
    });
    EXPECT_EQ(k1, 1);
    EXPECT_EQ(k2, 0);
    ASSERT_EQ(w.rows.size(), 1u);
    EXPECT_EQ(w.rows[0], testing::row80(std::string(17, ' ') + kMpMissingMsg));
    EXPECT_TRUE(w.reverse[0]);
    EXPECT_EQ(h.be.pauses(), std::vector<int>{3000});
    EXPECT_EQ(h.row(kMessageRow), std::string(80, ' '));
}

// calc_mp's two cells for one monitoring point. With a single tower at phase 0 and no
// spacing the resultant is exactly fld * delta_fld (cos 0 = 1, sin 0 = 0), so the ratio
// is exactly the chosen one.
struct CalcCase {
    const char* what;
    double fld;     // the one tower's field ratio
    double e_fld;   // the reference
    double mp_fld;  // the entered field
    uint8_t mp_dat;
    std::string fld_cell, vec_cell;
    int pauses;
};

TEST(CalcMp, CellsAtTheLimits) {
    const CalcCase cases[] = {
        {"unchanged", 1.0, 1.0, 100.0, 0, " 100.0", "1.0000", 0},
        {"ratio 1.2", 1.2, 1.0, 50.0, 0, "  60.0", "1.2000", 0},
        {"ratio 0.5", 0.5, 1.0, 12.5, 0, "   6.2", "0.5000",
         0},  // 6.25 -> 6.2 (binary 6.25 ties to even)
        {"ratio exactly 9.9999", 9.9999, 1.0, 1.0, 0, "  10.0", "9.9999", 0},
        {"ratio just over, rounds to 9.9999", 9.99994, 1.0, 1.0, 0, "  10.0", "*over*", 0},
        {"ratio 10", 10.0, 1.0, 1.0, 0, "  10.0", "*over*", 0},
        {"field exactly 9999.9", 1.0, 1.0, 9999.9, 0, "9999.9", "1.0000", 0},
        {"field just over, rounds to 9999.9", 1.0, 1.0, 9999.94, 0, "*over*", "1.0000", 0},
        {"field over by scaling", 1.5, 1.0, 9000.0, 0, "*over*", "1.5000", 0},
        {"both over", 10.0, 1.0, 9999.9, 0, "*over*", "*over*", 0},
        {"small ratio", 0.0001, 1.0, 100.0, 0, "   0.0", "0.0001", 0},
        // A resultant of exactly 0.0: like missing data, without a message.
        {"null", 0.0, 1.0, 100.0, 0, " 100.0", "      ", 0},
        // A reference of 0.0 with a positive vector: no ratio, base field.
        {"zero reference", 1.0, 0.0, 100.0, 0, " 100.0", "      ", 0},
        // An incomplete point: its message, the base field (0.0 when never entered).
        {"field missing", 1.0, 1.0, 0.0, 2, "   0.0", "      ", 1},
        {"azimuth missing", 1.0, 1.0, 33.3, 1, "  33.3", "      ", 1},
    };
    for (const auto& c : cases) {
        Harness h;
        set_array(h.st, {{c.fld, 0, 0, 0}}, {{45, c.mp_fld}});
        h.st.e_fld[1] = c.e_fld;
        h.st.mp_dat[1] = c.mp_dat;
        h.con.do_revers(mp_x(1), kMpFldRow, 6);
        // Leftovers of an earlier calculation are overwritten.
        h.con.gotoxy(mp_x(1), kVectorRow);
        h.con.puts("XXXXXX");
        h.run_routine([](App& a) { calc_mp(a); });
        EXPECT_EQ(h.text(mp_x(1), kMpFldRow, 6), c.fld_cell) << c.what;
        EXPECT_EQ(h.text(mp_x(1), kVectorRow, 6), c.vec_cell) << c.what;
        EXPECT_EQ(h.be.pauses().size(), static_cast<size_t>(c.pauses)) << c.what;
        // Plain output: the cells keep their look, the frame is untouched.
        EXPECT_TRUE(h.run_attr(mp_x(1), kMpFldRow, 6, kReverse)) << c.what;
        EXPECT_TRUE(h.run_attr(mp_x(1), kVectorRow, 6, kNormal)) << c.what;
        EXPECT_EQ(h.text(10, kMpFldRow, 1), " ") << c.what;  // not drawn in this test
        EXPECT_EQ(h.text(17, kVectorRow, 1), " ") << c.what;
    }
}

TEST(CalcMp, EveryPointInItsColumnAndNoneAbove) {
    Harness h;
    // Two cardioid towers: forward 2, back a near null, broadside sqrt 2 (see Vector).
    set_array(h.st, {{1, 0, 0, 0}, {1, -90, 0, 90}},
              {{0, 10},
               {90, 20},
               {270, 30},
               {0, 40},
               {0, 50},
               {0, 60},
               {0, 70},
               {0, 80},
               {0, 90},
               {90, 100}});
    for (int m = 1; m <= 10; ++m) h.st.e_fld[m] = 1.0;
    h.st.mps = 9;
    h.con.gotoxy(mp_x(10), kMpFldRow);
    h.con.puts("keep10");
    h.run_routine([](App& a) { calc_mp(a); });
    // 10 * 2, 20 * sqrt 2 = 28.28, 30 * sqrt 2 = 42.43, then 2 x the rest.
    const char* fld[] = {"  20.0", "  28.3", "  42.4", "  80.0", " 100.0",
                         " 120.0", " 140.0", " 160.0", " 180.0"};
    const char* vec[] = {"2.0000", "1.4142", "1.4142", "2.0000", "2.0000",
                         "2.0000", "2.0000", "2.0000", "2.0000"};
    for (int m = 1; m <= 9; ++m) {
        EXPECT_EQ(h.text(mp_x(m), kMpFldRow, 6), fld[m - 1]) << m;
        EXPECT_EQ(h.text(mp_x(m), kVectorRow, 6), vec[m - 1]) << m;
    }
    EXPECT_EQ(h.text(mp_x(10), kMpFldRow, 6), "keep10");
    EXPECT_EQ(h.text(mp_x(10), kVectorRow, 6), "      ");
}

// With ten points an incomplete tower once held the program for 30 s per recalculation:
// the message now stands once for the whole of it, and a key ends it early.
TEST(CalcMp, IncompleteTowerIsSaidOncePerRecalculation) {
    for (bool key : {false, true}) {
        Harness h;
        set_array(h.st, {{1, 0, 0, 0}, {1, 0, 0, 0}}, {{0, 10}, {90, 20}, {180, 30}});
        h.st.da_dat[2] = 4;
        for (int m = 1; m <= 3; ++m) h.st.e_fld[m] = 2.0;
        std::string shown;
        h.be.on_present = [&](const Screen& s) {
            if (s.row_text(kMessageRow).find("!!!") != std::string::npos)
                shown = s.row_text(kMessageRow);
        };
        if (key) h.be.during_pause("x");
        h.run_routine([](App& a) {
            calc_mp(a);
            ref_mp(a);
        });
        EXPECT_EQ(h.be.pauses(), (std::vector<int>{3000, 3000})) << key;
        EXPECT_EQ(h.be.clock_ms(), key ? 3000 : 6000) << key;
        EXPECT_FALSE(h.con.kbhit()) << "the key that ended the pause is dropped";
        EXPECT_NE(shown.find(kTowerMissingMsg), std::string::npos) << shown;
        for (int m = 1; m <= 3; ++m) EXPECT_EQ(h.text(mp_x(m), kVectorRow, 6), "      ");
        for (int m = 1; m <= 3; ++m) EXPECT_EQ(h.st.e_fld[m], 0.0);
        EXPECT_EQ(h.text(mp_x(3), kMpFldRow, 6), "  30.0");
        EXPECT_EQ(h.row(kMessageRow), std::string(80, ' '));
    }
}

TEST(RefMp, ResetsTheCountedTowersAndTakesTheReference) {
    Harness h;
    set_array(h.st, {{1, 0, 0, 0}, {0.5, 0, 0, 180}}, {{0, 10}, {90, 20}});
    h.st.delta_fld[1] = 1.3;
    h.st.delta_ph[2] = -7.0;
    h.st.delta_fld[3] = 5.0;  // above the count: untouched
    h.st.delta_ph[3] = 9.0;
    h.run_routine([](App& a) { ref_mp(a); });
    EXPECT_EQ(h.st.delta_fld[1], 1.0);
    EXPECT_EQ(h.st.delta_ph[1], 0.0);
    EXPECT_EQ(h.st.delta_fld[2], 1.0);
    EXPECT_EQ(h.st.delta_ph[2], 0.0);
    EXPECT_EQ(h.st.delta_fld[3], 5.0);
    EXPECT_EQ(h.st.delta_ph[3], 9.0);
    // Half-wave pair: 0.5 on the line, 1.5 broadside (see Vector).
    EXPECT_NEAR(h.st.e_fld[1], 0.5, 1e-9);
    EXPECT_NEAR(h.st.e_fld[2], 1.5, 1e-9);
    // Then every ratio is 1.
    h.run_routine([](App& a) { calc_mp(a); });
    EXPECT_EQ(h.text(mp_x(1), kVectorRow, 6), "1.0000");
    EXPECT_EQ(h.text(mp_x(2), kVectorRow, 6), "1.0000");
    EXPECT_EQ(h.text(mp_x(1), kMpFldRow, 6), "  10.0");
}

TEST(ReMark, RedrawsEffectiveValuesInReverse) {
    Harness h;
    set_array(h.st, {{1.25, -45, 0, 0}, {0.5, 179.96, 0, 0}, {10, -0.04, 0, 0}});
    h.st.delta_fld[1] = 1.1;  // 1.375 -> "1.375"
    h.st.delta_ph[2] = 1.0;   // 180.96 -> "181.0"
    h.st.fld[4] = 3.0;        // above the count: not drawn
    h.run_routine([](App& a) { re_mark(a); });
    struct Cell {
        int t, row;
        std::string text;  // 8 columns from 11t+4
    };
    const Cell cells[] = {
        {1, kFldRow, "   1.375"}, {1, kPhRow, "   -45.0"},  {2, kFldRow, "   0.500"},
        {2, kPhRow, "   181.0"},  {3, kFldRow, "  10.000"}, {3, kPhRow, "     0.0"},  // no "-0.0"
    };
    for (const auto& c : cells) {
        int x = tower_x(c.t);
        EXPECT_EQ(h.text(x, c.row, 8), c.text) << c.t << " " << c.row;
        // Tower 1's field and tower 2's phase have an adjustment: the stepped look.
        const bool stepped = (c.t == 1 && c.row == kFldRow) || (c.t == 2 && c.row == kPhRow);
        EXPECT_TRUE(h.run_attr(x + 1, c.row, 7, stepped ? kReverse | kIntensBit : kReverse)) << c.t;
        EXPECT_EQ(h.attr(x, c.row), kNormal) << c.t;
        EXPECT_EQ(h.attr(x + 8, c.row), kNormal) << c.t;  // not written by the redraw
    }
    EXPECT_EQ(h.text(tower_x(4), kFldRow, 8), std::string(8, ' '));
    EXPECT_EQ(h.con.attribute(), kBright);
}

// A value flagged missing has no number to show: its cell stays blank and in normal video,
// as the load left it, while the tower's other values are redrawn.
TEST(ReMark, AFlaggedValueStaysBlank) {
    Harness h;
    set_array(h.st, {{1.25, -45, 0, 0}, {0.5, 90, 0, 0}});
    h.st.da_dat[2] |= kMissPh;
    h.st.da_dat[1] |= kMissFld;
    h.run_routine([](App& a) { re_mark(a); });
    struct Cell {
        int t, row;
        std::string text;
    };
    const Cell cells[] = {{1, kFldRow, std::string(8, ' ')},
                          {1, kPhRow, "   -45.0"},
                          {2, kFldRow, "   0.500"},
                          {2, kPhRow, std::string(8, ' ')}};
    for (const auto& c : cells) {
        int x = tower_x(c.t);
        EXPECT_EQ(h.text(x, c.row, 8), c.text) << c.t << " " << c.row;
        const bool blank = c.text == std::string(8, ' ');
        EXPECT_TRUE(h.run_attr(x + 1, c.row, 7, blank ? kNormal : kReverse)) << c.t << c.row;
    }
}

TEST(ResetDelta, OnlyTowersOfTheCount) {
    Harness h;
    h.st.towers = 2;
    for (int t = 1; t <= 6; ++t) {
        h.st.delta_fld[t] = 0.5;
        h.st.delta_ph[t] = 3.0;
    }
    h.run_routine([](App& a) { reset_delta(a); });
    for (int t = 1; t <= 6; ++t) {
        EXPECT_EQ(h.st.delta_fld[t], t <= 2 ? 1.0 : 0.5) << t;
        EXPECT_EQ(h.st.delta_ph[t], t <= 2 ? 0.0 : 3.0) << t;
    }
}

// Towers whose sum overflows (values no file loads any more, but a state can still be
// built so): the MP rows show "*over*", not "nan". The reference is infinite as well, and
// inf / inf is NaN.
TEST(CalcMp, AResultantThatIsNotFiniteShowsOver) {
    Harness h;
    set_array(h.st, {{1e308, 0, 0, 0}, {1e308, 0, 0, 0}}, {{45, 100.0}});
    h.st.e_fld[1] = std::numeric_limits<double>::infinity();
    h.run_routine([](App& a) { calc_mp(a); });
    EXPECT_EQ(h.text(mp_x(1), kMpFldRow, 6), "*over*");
    EXPECT_EQ(h.text(mp_x(1), kVectorRow, 6), "*over*");
}

}  // namespace
}  // namespace darock

namespace darock {
namespace {

// A cardioid: tower 2 a quarter wave north of tower 1, fed 90 degrees behind it. Toward
// bearing 0 its term is 90 cos 0 - 90 = 0 (|1 + 1| = 2, the maximum); toward 180 it is
// -180 (|1 - 1| = 0, but 180 / rad is not exactly pi: about 1e-10 is left), and toward 90
// it is -90 (|1 - j| = sqrt 2).
TEST(NullPoint, AReferenceOnANullIsNoReference) {
    Harness h;
    testing::set_array(h.st, {{1, 0, 0, 0}, {1, -90, 0, 90}}, {{0, 100}, {180, 100}, {90, 100}});
    EXPECT_GT(resultant(h.st, 2), 0.0);  // what the sum leaves at the null
    EXPECT_LT(resultant(h.st, 2), 1e-9);
    EXPECT_NEAR(pattern_peak(h.st), 2.0, 1e-12);
    h.run_routine([](App& a) {
        ref_mp(a);
        calc_mp(a);
    });
    EXPECT_NEAR(h.st.e_fld[1], 2.0, 1e-12);
    EXPECT_EQ(h.st.e_fld[2], 0.0);
    EXPECT_NEAR(h.st.e_fld[3], std::sqrt(2.0), 1e-9);  // the stored rad again
    EXPECT_EQ(h.text(mp_x(1), kVectorRow, 6), "1.0000");
    EXPECT_EQ(h.text(mp_x(2), kVectorRow, 6), "      ");  // blank, not 0.0000 or a huge ratio
    EXPECT_EQ(h.text(mp_x(2), kMpFldRow, 6), " 100.0");
    EXPECT_EQ(h.text(mp_x(3), kVectorRow, 6), "1.0000");

    // 1e-9 of the maximum is the line: a field just above it is a field.
    EXPECT_EQ(unless_null(2.1e-9, 2.0), 2.1e-9);
    EXPECT_EQ(unless_null(1.9e-9, 2.0), 0.0);
}

}  // namespace
}  // namespace darock
