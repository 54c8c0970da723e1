/*
 * Checks the choice of a point number and the editing of its azimuth and field by playing scripted
 * keys against the real routines. A test first queues its keys, with checks placed between them by
 * `then`, and only then runs the routine, which consumes the script. The checks in between see
 * prompts and blinking cells that are gone by the end; those after the run look at stored values,
 * missing-data flags, screen cells and bells.
 */
#include "entry/mp_entry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "console/keys.h"
#include "model/layout.h"
#include "support/harness.h"

namespace darock {
namespace {

using testing::Harness;
using testing::row80;

bool run_mp_data(Harness& h) {
    return h.run_routine([](App& a) { mp_data(a); });
}

TEST(MpNo, NumberQuirks) {
    struct Case {
        int mps_before;
        const char* typed;
        int result;
        int mps_after;
        int bells;
    };
    // Only 1 to the count + 1 (at most 10) is a point number; anything else beeps and
    // selects nothing, without raising the count.
    const Case cases[] = {
        {0, "1", 1, 1, 0},
        {2, "3", 3, 3, 0},
        {2, "5", 0, 2, 1},  // beyond the next free point
        {4, "8", 0, 4, 1},
        {10, "11", 0, 10, 1},
        {9, "10", 10, 10, 0},
        {10, "10", 10, 10, 0},
        {2, "", 0, 2, 1},      // nothing typed: a beep, unlike the tower number
        {2, "\x1b", 0, 2, 0},  // Esc abandons the entry without a beep
        {2, "-1", 0, 2, 1},
        {2, "0", 0, 2, 1},
        {2, "abc", 0, 2, 1},
        {2, "3rd", 0, 2, 1},  // text after the number: refused, not taken as 3
        {2, "2.5", 0, 2, 1},
        {9, "9999999999", 0, 9, 1},  // ten digits, the entry's limit
    };
    for (const auto& c : cases) {
        Harness h;
        h.empty_screen();
        h.st.mps = static_cast<int16_t>(c.mps_before);
        std::string prompt;
        // Queued ahead of the typed number, so it sees the prompt before any key is read.
        h.be.then([&] {
            prompt = h.row(25);
            // The prompt is 22 columns long: the reverse run takes in the colon in column 21 and
            // leaves out the blank after it.
            EXPECT_TRUE(h.run_attr(1, 25, 21, kReverse)) << c.typed;
            EXPECT_EQ(h.attr(22, 25), kNormal) << c.typed;
        });
        h.be.type(c.typed).type("\r");
        // No case expects -1, so it would show up if the routine never returned a number.
        int r = -1;
        h.run_routine([&](App& a) { r = mp_no(a); });
        char want[40];
        // The upper limit is the next free point, capped at 10: a count of 2 gives "<1 to  3>",
        // and counts of 9 and 10 both give 10.
        std::snprintf(want, sizeof want, "ENTER MP # <1 to %2d>: ", std::min(c.mps_before + 1, 10));
        EXPECT_EQ(prompt.substr(0, 22), want) << c.typed;
        EXPECT_EQ(r, c.result) << c.typed;
        EXPECT_EQ(h.st.mps, c.mps_after) << c.typed;
        EXPECT_EQ(h.be.bells(), c.bells) << c.typed;
    }
}

TEST(MpNo, KeysTypedAheadAreKept) {
    Harness h;
    // All three keys arrive at once. Unlike tower_no, which drops such waiting keys, mp_no must
    // use them as its entry.
    h.be.burst("x1\r");
    int r = -1;
    h.run_routine([&](App& a) {
        a.con.getch();  // x; then "1" and Enter are waiting when mp_no starts
        r = mp_no(a);
    });
    EXPECT_EQ(r, 1);
}

// One value typed for point `m`. `value` is what the table holds afterwards, starting from 5.0: a
// number out of range wipes it to 0.0, while text that isn't purely a number leaves 5.0.
struct ValueCase {
    int m;
    char key;
    const char* typed;
    bool accepted;
    double value;
    const char* cell;  // 6 columns from 7m+4
};

// Azimuth takes both of its ends, 0 and 360. Field excludes its lower end, so 0.1 is refused and
// 0.100001 passes, but includes 9999.9. The cell rounds to one decimal while the table keeps what
// was typed: 359.99 shows as 360.0.
TEST(MpValue, RangeBoundaries) {
    const ValueCase cases[] = {
        {1, 'a', "0", true, 0.0, "   0.0"},
        {1, 'a', "360", true, 360.0, " 360.0"},
        {1, 'a', "-1", false, 0.0, "      "},
        {1, 'a', "361", false, 0.0, "      "},
        {1, 'a', "-0.01", false, 0.0, "      "},
        {10, 'a', "359.99", true, 359.99, " 360.0"},
        {1, 'f', "0.1", false, 0.0, "      "},
        {1, 'f', "0.2", true, 0.2, "   0.2"},
        {1, 'f', "0.100001", true, 0.100001, "   0.1"},
        {1, 'f', "9999.9", true, 9999.9, "9999.9"},
        {1, 'f', "9999.91", false, 0.0, "      "},
        {1, 'f', "10000", false, 0.0, "      "},
        {1, 'f', "12.5", true, 12.5, "  12.5"},
        {1, 'f', "0", false, 0.0, "      "},
        {10, 'f', "100", true, 100.0, " 100.0"},
        {1, 'f', "55mV", false, 5.0, "      "},  // more than a number: kept as it was
        {1, 'a', "1,5", false, 5.0, "      "},
        {1, 'f', "55 ", true, 55.0, "  55.0"},
    };
    for (const auto& c : cases) {
        Harness h;
        h.empty_screen();
        h.st.mps = 10;
        const int x = mp_x(c.m);
        const bool az = c.key == 'a';
        const int row = az ? kMpAzRow : kMpFldRow;
        // Length of the reverse part of the prompt, which differs between the two values.
        const int run = az ? 46 : 43;
        double* table = az ? h.st.mp_az : h.st.mp_fld;
        const uint8_t bit = az ? kMissMpAz : kMissMpFld;
        // A value other than zero, so that wiping it and keeping it can be told apart. It is never
        // drawn, which is why the cell is blank even in the cases that keep 5.0.
        table[c.m] = 5.0;
        // Both missing-data bits are set. An accepted value clears just its own: azimuth leaves 2,
        // field leaves 1.
        h.st.mp_dat[c.m] = 3;
        h.be.type(std::to_string(c.m)).type("\r").type(std::string(1, c.key));
        // Runs after the menu key and before the value, the only time the cell blinks.
        h.be.then([&] {
            char want[80];
            std::snprintf(want, sizeof want, az ? kMpAzimuthPrompt : kMpFieldPrompt, c.m);
            EXPECT_EQ(h.row(25), row80(want)) << c.m << c.key;
            EXPECT_TRUE(h.run_attr(1, 25, run, kReverse)) << c.m << c.key;
            EXPECT_EQ(h.attr(run + 1, 25), kNormal) << c.m << c.key;
            EXPECT_TRUE(h.run_attr(x, row, 6, kBlinkReverse)) << c.m << c.key;
        });
        // The first Enter ends the value, the second leaves the menu.
        h.be.type(c.typed).type("\r").type("\r");
        h.be.reset_bells();
        ASSERT_TRUE(run_mp_data(h)) << c.typed;
        EXPECT_EQ(table[c.m], c.value) << c.key << c.typed;
        EXPECT_EQ(h.st.mp_dat[c.m], c.accepted ? 3 - bit : 3) << c.key << c.typed;
        EXPECT_EQ(h.text(x, row, 6), c.cell) << c.key << c.typed;
        EXPECT_TRUE(h.run_attr(x, row, 6, c.accepted ? kReverse : kNormal)) << c.key << c.typed;
        EXPECT_EQ(h.be.bells(), c.accepted ? 0 : 1) << c.key << c.typed;
        // The frame on both sides of the six columns must survive the redraw.
        EXPECT_EQ(h.text(x - 1, row, 1), "|");
        EXPECT_EQ(h.text(x + 6, row, 1), "|");
    }
}

TEST(MpValue, FieldPromptOfPointTenEndsItsRunBeforeTheColon) {
    Harness h;
    h.empty_screen();
    h.st.mps = 10;
    // The check comes while the field prompt is up. The two Enters queued below then give an empty
    // value and leave the menu.
    h.be.type("10\r").type("f").then([&] {
        EXPECT_EQ(h.text(1, 25, 45), "FOR MP # 10  ENTER Field <0.1 to 9999 mV/M>: ");
        EXPECT_TRUE(h.run_attr(1, 25, 43, kReverse));
        EXPECT_EQ(h.attr(44, 25), kNormal);  // the colon
    });
    h.be.type("\r").type("\r");
    ASSERT_TRUE(run_mp_data(h));
}

TEST(MpValue, EmptyOrNumberlessEntryChangesNothing) {
    for (const char* typed : {"", " 5", "abc", "x45", "-", "."}) {
        for (char key : {'a', 'f'}) {
            Harness h;
            h.empty_screen();
            const std::string k(1, key);
            // Stores a good 77 first, then makes the bad entry for the same value. The single bell
            // expected below therefore belongs to the second entry, and the cell must still show
            // the first.
            h.be.type("1\r").type(k).type("77\r").type(k).type(typed).type("\r").type("\r");
            ASSERT_TRUE(run_mp_data(h));
            const int row = key == 'a' ? kMpAzRow : kMpFldRow;
            EXPECT_EQ(key == 'a' ? h.st.mp_az[1] : h.st.mp_fld[1], 77.0)
                << key << " [" << typed << "]";
            // Only the flag of the other value is left: 2 for field after an azimuth, 1 for
            // azimuth after a field.
            EXPECT_EQ(h.st.mp_dat[1], key == 'a' ? 2 : 1) << key << typed;
            EXPECT_EQ(h.text(mp_x(1), row, 6), "  77.0") << key << typed;
            EXPECT_TRUE(h.run_attr(mp_x(1), row, 6, kReverse)) << key << typed;
            EXPECT_EQ(h.be.bells(), 1) << key << " [" << typed << "]";
        }
    }
}

TEST(MpMenu, PromptKeysAndNextPoint) {
    Harness h;
    h.empty_screen();
    h.be.type("1\r").then([&] {
        EXPECT_EQ(h.row(25), row80("FOR MP #  1: EDIT <A>zimuth, <F>ield, next <M>p or <ENTER>: "));
        EXPECT_TRUE(h.run_attr(1, 25, 59, kReverse));
        EXPECT_EQ(h.attr(60, 25), kNormal);
        // The prompt fills 60 columns, so the cursor waits in column 61.
        EXPECT_EQ(h.con.wherex(), 61);
    });
    // Read without echo: an unknown key beeps and shows nothing.
    h.be.type("z").then([&] {
        EXPECT_EQ(h.be.bells(), 1);
        EXPECT_EQ(h.text(61, 25, 1), " ");
    });
    // Right arrow: its second code, 77, is an M but must not act.
    h.be.ext(kRight).then([&] { EXPECT_EQ(h.text(1, 25, 12), "FOR MP #  1:"); });
    // Fills in both values of point 1, so that its flags end at 0, before moving on.
    h.be.type("a").type("45\r").type("f").type("100\r");
    h.be.type("m").type("2\r").then([&] { EXPECT_EQ(h.text(1, 25, 12), "FOR MP #  2:"); });
    // Capital letters work like small ones.
    h.be.type("F").type("50\r").type("M").type("\r");  // empty number: beep, leave
    ASSERT_TRUE(run_mp_data(h));
    EXPECT_EQ(h.st.mps, 2);
    EXPECT_EQ(h.st.mp_dat[1], 0);
    EXPECT_EQ(h.st.mp_dat[2], kMissMpAz);  // its azimuth is still missing
    EXPECT_EQ(h.text(mp_x(1), kMpAzRow, 6), "  45.0");
    EXPECT_EQ(h.text(mp_x(1), kMpFldRow, 6), " 100.0");
    EXPECT_EQ(h.text(mp_x(2), kMpFldRow, 6), "  50.0");
    // One bell each for the unknown z, the arrow key and the empty point number.
    EXPECT_EQ(h.be.bells(), 3);
    // Keys left over would mean that the menu was left too early.
    EXPECT_TRUE(h.be.script_done());
}

}  // namespace
}  // namespace darock
