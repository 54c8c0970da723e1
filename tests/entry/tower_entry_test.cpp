#include "entry/tower_entry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/keys.h"
#include "model/layout.h"
#include "support/harness.h"

namespace darock {
namespace {

using testing::Harness;
using testing::row80;

bool run_array_data(Harness& h) {
    return h.run_routine([](App& a) { array_data(a); });
}

TEST(TowerNo, NumberQuirks) {
    struct Case {
        int towers_before;
        const char* typed;
        int result;
        int towers_after;
        int bells;
    };
    // Only 1 to the count + 1 (at most 6) is a tower number; anything else beeps and
    // selects nothing, without raising the count.
    const Case cases[] =
        {
            {0, "1", 1, 1, 0},          {2, "3", 3, 3, 0},
            {2, "5", 0, 2, 1},  // beyond the next free tower
            {3, "9", 0, 3, 1},          {6, "7", 0, 6, 1},
            {6, "6", 6, 6, 0},          {5, "6", 6, 6, 0},
            {2, "1", 1, 2, 0},          {2, "", 0, 2, 0},  // nothing typed: no tower, no beep
            {2, " 2", 0, 2, 0},                            // a leading blank is an empty entry
            {2, "\x1b", 0, 2, 0},                          // Esc abandons the entry without a beep
            {2, "2\x1b", 0, 2, 0},      {2, "-1", 0, 2, 1},
            {2, "0", 0, 2, 1},          {2, "abc", 0, 2, 1},
            {2, "4x", 0, 2, 1},  // text after the number: refused, not taken as 4
            {2, "1,5", 0, 2, 1},        {2, "2 ", 2, 2, 0},  // blanks after it are fine
            {2, "+2", 2, 2, 0},         {1, "2.9", 0, 1, 1},
            {5, "9999999999", 0, 5, 1},  // ten digits, the entry's limit
        };
    for (const auto& c : cases) {
        Harness h;
        h.empty_screen();
        h.st.towers = static_cast<int16_t>(c.towers_before);
        std::string prompt;
        h.be.then([&] {
            prompt = h.row(25);
            EXPECT_TRUE(h.run_attr(1, 25, 24, kReverse)) << c.typed;
            EXPECT_EQ(h.attr(25, 25), kNormal) << c.typed;
            EXPECT_EQ(h.con.wherex(), 26) << c.typed;
        });
        h.be.type(c.typed).type("\r");
        int r = -1;
        h.run_routine([&](App& a) { r = tower_no(a); });
        char want[40];
        // The prompt names the highest number the entry takes: 6 with six towers.
        std::snprintf(want, sizeof want,
                      "ENTER TOWER # <1 to %2d>: ", std::min(c.towers_before + 1, 6));
        EXPECT_EQ(prompt.substr(0, 25), want) << c.typed;
        EXPECT_EQ(r, c.result) << c.typed;
        EXPECT_EQ(h.st.towers, c.towers_after) << c.typed;
        EXPECT_EQ(h.be.bells(), c.bells) << c.typed;
    }
}

TEST(TowerNo, KeysTypedAheadAreDropped) {
    Harness h;
    h.be.burst("x9\r");
    h.be.type("1\r");
    int r = -1;
    // "9" and Enter are still waiting when tower_no starts: they must not make the entry.
    h.run_routine([&](App& a) {
        a.con.getch();  // the program blocks once: the burst arrives, x is read
        r = tower_no(a);
    });
    EXPECT_EQ(r, 1);
}

// One value typed for tower 2 (x = 26), from the menu.
struct ValueCase {
    char key;
    const char* typed;
    bool accepted;
    double value;      // stored afterwards
    const char* cell;  // 8 columns from x
};

TEST(TowerValue, RangeBoundariesOfAllFour) {
    const ValueCase cases[] = {
        {'f', "0", false, 0.0, "        "},      {'f', "0.0001", true, 0.0001, "   0.000"},
        {'f', "0.5", true, 0.5, "   0.500"},     {'f', "1", true, 1.0, "   1.000"},
        {'f', "10", true, 10.0, "  10.000"},     {'f', "10.0001", false, 0.0, "        "},
        {'f', "10.5", false, 0.0, "        "},   {'f', "-1", false, 0.0, "        "},
        {'p', "-180", true, -180.0, "  -180.0"}, {'p', "180", true, 180.0, "   180.0"},
        {'p', "-45", true, -45.0, "   -45.0"},   {'p', "-181", false, 0.0, "        "},
        {'p', "181", false, 0.0, "        "},    {'p', "180.01", false, 0.0, "        "},
        {'p', "-0", true, 0.0, "     0.0"},  // zero shows as zero
        {'a', "0", true, 0.0, "     0.0"},       {'a', "360", true, 360.0, "   360.0"},
        {'a', "-1", false, 0.0, "        "},     {'a', "361", false, 0.0, "        "},
        {'a', "12.34", true, 12.34, "    12.3"}, {'s', "-720", true, -720.0, "  -720.0"},
        {'s', "720", true, 720.0, "   720.0"},   {'s', "-721", false, 0.0, "        "},
        {'s', "721", false, 0.0, "        "},    {'s', "1e2", true, 100.0, "   100.0"},
        {'s', "45x", false, 5.0, "        "},  // more than a number: kept as it was
        {'s', "1,5", false, 5.0, "        "},    {'s', "1.2abc", false, 5.0, "        "},
        {'s', "1.5.5", false, 5.0, "        "},  {'s', "45 ", true, 45.0, "    45.0"},
        {'s', "+90", true, 90.0, "    90.0"},    {'p', "nan", false, 5.0, "        "},
        {'a', "inf", false, 5.0, "        "},    {'p', "1e999", false, 0.0, "        "},
        {'p', "1e-999", true, 0.0, "     0.0"},
    };
    for (const auto& c : cases) {
        Harness h;
        h.empty_screen();
        h.st.towers = 2;
        const int x = tower_x(2);
        int row = 0, bit = 0, run = 0;
        const char* prompt = nullptr;
        double* table = nullptr;
        switch (c.key) {
            case 'f':
                row = kFldRow;
                bit = kMissFld;
                run = 46;
                prompt = kTowerFieldPrompt;
                table = h.st.fld;
                break;
            case 'p':
                row = kPhRow;
                bit = kMissPh;
                run = 46;
                prompt = kTowerPhasePrompt;
                table = h.st.ph;
                break;
            case 'a':
                row = kAzRow;
                bit = kMissAz;
                run = 49;
                prompt = kTowerAzimuthPrompt;
                table = h.st.az;
                break;
            default:
                row = kSpRow;
                bit = kMissSp;
                run = 63;
                prompt = kTowerSpacingPrompt;
                table = h.st.sp;
                break;
        }
        // A value in place before, so a refusal is seen to wipe it.
        table[2] = 5.0;
        h.st.da_dat[2] = 15;
        h.st.delta_fld[2] = 1.37;
        h.st.delta_ph[2] = 4.0;
        h.st.tower = 5;
        h.be.type("2\r").type(std::string(1, c.key));
        h.be.then([&] {
            // While typing: the cell blinks in reverse, the prompt's run is reverse.
            char want[80];
            std::snprintf(want, sizeof want, prompt, 2);
            EXPECT_EQ(h.row(25), row80(want)) << c.key << c.typed;
            EXPECT_TRUE(h.run_attr(1, 25, run, kReverse)) << c.key;
            EXPECT_EQ(h.attr(run + 1, 25), kNormal) << c.key;
            EXPECT_TRUE(h.run_attr(x + 1, row, 8, kBlinkReverse)) << c.key;
            EXPECT_EQ(h.attr(x, row), kNormal) << c.key;
        });
        h.be.type(c.typed).type("\r");
        h.be.type("\r");  // leave the menu
        h.be.reset_bells();
        ASSERT_TRUE(run_array_data(h)) << c.typed;
        EXPECT_EQ(table[2], c.value) << c.key << c.typed;
        EXPECT_EQ(h.st.da_dat[2], c.accepted ? 15 - bit : 15) << c.key << c.typed;
        EXPECT_EQ(h.text(x, row, 8), c.cell) << c.key << c.typed;
        EXPECT_TRUE(h.run_attr(x + 1, row, 8, c.accepted ? kReverse : kNormal)) << c.key << c.typed;
        EXPECT_EQ(h.be.bells(), c.accepted ? 0 : 1) << c.key << c.typed;
        // The frame around the cell is untouched.
        EXPECT_EQ(h.text(x - 1, row, 1), "|");
        EXPECT_EQ(h.text(x + 10, row, 1), "|");
        // Only an accepted field ratio touches an adjustment; the selection is kept.
        EXPECT_EQ(h.st.delta_fld[2], c.key == 'f' && c.accepted ? 1.0 : 1.37) << c.key << c.typed;
        EXPECT_EQ(h.st.delta_ph[2], 4.0) << c.key << c.typed;
        EXPECT_EQ(h.st.tower, 5);
    }
}

TEST(TowerValue, EmptyOrNumberlessEntryChangesNothing) {
    // A typo without any number is taken like an empty entry, never as 0.0: a beep, and
    // the value, its flag and its cell stay as the first, good entry left them.
    struct Key {
        char key;
        int row;
        uint8_t bit;
        const char* cell;
    };
    const Key keys[] = {{'f', kFldRow, kMissFld, "   7.000"},
                        {'p', kPhRow, kMissPh, "     7.0"},
                        {'a', kAzRow, kMissAz, "     7.0"},
                        {'s', kSpRow, kMissSp, "     7.0"}};
    for (const char* typed : {"", " 45", "x45", "abc", "-", "+", ".", "e5", "--5"}) {
        for (const auto& k : keys) {
            Harness h;
            h.empty_screen();
            const std::string key(1, k.key);
            h.be.type("1\r").type(key).type("7\r");
            h.be.type(key).type(typed).type("\r").type("\r");
            ASSERT_TRUE(run_array_data(h));
            const double* table = k.key == 'f'   ? h.st.fld
                                  : k.key == 'p' ? h.st.ph
                                  : k.key == 'a' ? h.st.az
                                                 : h.st.sp;
            EXPECT_EQ(table[1], 7.0) << k.key << " [" << typed << "]";
            EXPECT_EQ(h.st.da_dat[1], 15 - k.bit) << k.key << " [" << typed << "]";
            EXPECT_EQ(h.text(tower_x(1), k.row, 8), k.cell) << k.key << " [" << typed << "]";
            EXPECT_TRUE(h.run_attr(tower_x(1) + 1, k.row, 8, kReverse)) << k.key << typed;
            EXPECT_EQ(h.be.bells(), 1) << k.key << " [" << typed << "]";
        }
    }
}

TEST(TowerValue, RefusedAfterValidLosesTheOldValue) {
    Harness h;
    h.empty_screen();
    h.be.type("1\r").type("f").type("2.5\r");
    h.be.then([&] {
        EXPECT_EQ(h.text(tower_x(1), kFldRow, 8), "   2.500");
        EXPECT_EQ(h.st.da_dat[1], 14);
    });
    h.be.type("F").type("11\r").type("\x1b");
    ASSERT_TRUE(run_array_data(h));
    EXPECT_EQ(h.st.fld[1], 0.0);
    EXPECT_EQ(h.st.da_dat[1], 15);
    EXPECT_EQ(h.text(tower_x(1), kFldRow, 8), "        ");
    EXPECT_TRUE(h.run_attr(tower_x(1) + 1, kFldRow, 8, kNormal));
}

TEST(TowerMenu, PromptKeysAndTowerSwitch) {
    Harness h;
    h.empty_screen();
    h.st.towers = 1;
    h.be.type("1\r").then([&] {
        EXPECT_EQ(h.row(25), row80("FOR TOWER #  1: EDIT <F>ield, <P>hase, <A>zimuth, <S>pace, "
                                   "<T>wr or <ENTER>: "));
        EXPECT_TRUE(h.run_attr(1, 25, 76, kReverse));
        EXPECT_EQ(h.attr(77, 25), kNormal);
        EXPECT_EQ(h.con.wherex(), 78);
    });
    // An unknown key is echoed, beeps and the menu comes back; an arrow's second code
    // (80, a P) does not act.
    h.be.type("z").ext(kDown).then([&] {
        EXPECT_EQ(h.be.bells(), 2);
        EXPECT_EQ(h.text(1, 25, 15), "FOR TOWER #  1:");
    });
    // T: another tower (the count grows), then its values.
    h.be.type("t").type("2\r").type("a").type("90\r").then(
        [&] { EXPECT_EQ(h.text(1, 25, 15), "FOR TOWER #  2:"); });
    h.be.type("s").type("-90\r").type("T").type("\r");  // empty tower number: leave
    ASSERT_TRUE(run_array_data(h));
    EXPECT_EQ(h.st.towers, 2);
    EXPECT_EQ(h.st.az[2], 90.0);
    EXPECT_EQ(h.st.sp[2], -90.0);
    EXPECT_EQ(h.st.da_dat[2], 15 - kMissAz - kMissSp);
    EXPECT_EQ(h.text(tower_x(2), kAzRow, 8), "    90.0");
    EXPECT_EQ(h.text(tower_x(2), kSpRow, 8), "   -90.0");
    EXPECT_EQ(h.be.bells(), 2);
    EXPECT_TRUE(h.be.script_done());
}

TEST(TowerMenu, TowerBeyondTheNextFreeOneIsRefused) {
    // With 2 towers, D 5 would otherwise edit a tower that the count (and so the save)
    // does not hold: it beeps and leaves, and column 5 stays empty.
    Harness h;
    h.empty_screen();
    h.st.towers = 2;
    h.be.type("5\r").type("p").type("33\r").type("\r");
    ASSERT_TRUE(run_array_data(h));
    EXPECT_EQ(h.st.towers, 2);
    EXPECT_EQ(h.st.ph[5], 0.0);
    EXPECT_EQ(h.text(tower_x(5), kPhRow, 8), "        ");
    EXPECT_GE(h.be.bells(), 1);
}

TEST(TowerMenu, EmptyTowerNumberLeavesAtOnce) {
    Harness h;
    h.empty_screen();
    h.be.type("\r");
    ASSERT_TRUE(run_array_data(h));
    EXPECT_EQ(h.be.bells(), 0);
    EXPECT_TRUE(h.be.script_done());
}

}  // namespace
}  // namespace darock
