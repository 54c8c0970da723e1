// Whole sessions at the main prompt: Esc in every entry, the unsaved-changes warning and
// code page 437 letters in the location.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console/keys.h"
#include "entry/tower_entry.h"
#include "files/files_menu.h"
#include "insight/pattern_test_sum.h"
#include "insight/solver_dialogue.h"
#include "model/layout.h"
#include "support/harness.h"
#include "support/temp_files.h"

namespace darock {
namespace {

using testing::Harness;
using testing::row80;

// A location, one complete tower and one complete MP, typed at the main prompt: the state
// every Esc case starts from (complete, so that no missing-value message beeps).
void enter_some(Harness& h) {
    for (const char* keys : {"LOld Hill\r", "D1\rf2.5\rp10\ra0\rs0\r\r", "M1\ra45\rf100\r\r"})
        for (const char* k = keys; *k; ++k) h.be.type(std::string(1, *k));
}

TEST(EscInEntries, LeavesEverythingAsItWas) {
    struct Case {
        const char* name;
        std::string keys;   // at the main prompt, ending in an Esc inside an entry
        const char* back;   // how row 25 starts once the Esc has ended the entry
        const char* leave;  // then the keys back to the main prompt
    };
    const Case cases[] = {
        {"location", "LNew place\x1b", "<L>OC <D>A", ""},
        {"location, empty", "L\x1b", "<L>OC <D>A", ""},
        {"tower number", "D3\x1b", "<L>OC <D>A", ""},
        {"tower value", "D1\rf7.25\x1b", "FOR TOWER #  1:", "\r"},
        {"tower value, tower 1 phase", "D1\rp-30\x1b", "FOR TOWER #  1:", "\r"},
        {"MP number", "M2\x1b", "<L>OC <D>A", ""},
        {"MP value", "M1\ra3\x1b", "FOR MP #  1:", "\r"},
        {"MP field", "M1\rf100\x1b", "FOR MP #  1:", "\r"},
        {"load file name", "F2nofile.dat\x1b", "PRESS: <1>", "\r"},
        {"save file name", "F3out.dat\x1b", "PRESS: <1>", "\r"},
        {"screen dump name", "F1dump.txt\x1b", "PRESS: <1>", "\r"},
    };
    for (const auto& c : cases) {
        Harness ref;
        enter_some(ref);
        ref.run();
        Harness h;
        enter_some(h);
        h.be.then([&] { h.be.reset_bells(); });
        for (char k : c.keys) h.be.type(std::string(1, k));
        std::string row25;
        h.be.then([&] { row25 = h.row(25); });
        for (const char* k = c.leave; *k; ++k) h.be.type(std::string(1, *k));
        h.run();
        EXPECT_EQ(row25.substr(0, std::strlen(c.back)), c.back) << c.name;
        EXPECT_EQ(h.st, ref.st) << c.name;
        for (int y = 1; y <= 24; ++y) EXPECT_EQ(h.row(y), ref.row(y)) << c.name << " row " << y;
        for (int y = 1; y <= 24; ++y)
            for (int x = 1; x <= 80; ++x)
                EXPECT_EQ(h.attr(x, y), ref.attr(x, y)) << c.name << " at " << x << "," << y;
        EXPECT_EQ(h.be.bells(), 0) << c.name;
    }
}

TEST(EscInEntries, EscAtAnyReadingEndsTheSolverDialogue) {
    const std::vector<testing::TowerSpec> two = {{1, 0, 0, 0}, {0.9, -110, 60, 100}};
    // Esc at the meter accuracy (0) or at reading 1, 2 or 3.
    for (int at = 0; at <= 3; ++at) {
        Harness h;
        ArrayState st = testing::make_array(two, {10, 95, 180});
        // A reading from an earlier S run, kept when this one is abandoned.
        st.reading[2] = 77.0;
        st.have_reading[2] = true;
        h.be.then([&] {
            st.today = h.st.today;
            h.st = st;
        });
        h.be.type("s");
        if (at > 0) h.be.type("5\r");  // a new meter accuracy, undone by the Esc
        for (int m = 1; m < at; ++m) h.be.type("99\r");
        h.be.type("12").type("\x1b");
        bool back = false;
        h.be.then([&] { back = h.row(25).substr(0, 10) == "<L>OC <D>A"; });
        h.run();
        EXPECT_TRUE(back) << "Esc at reading " << at;
        EXPECT_EQ(h.st.meter_accuracy_pct, st.meter_accuracy_pct) << at;
        EXPECT_EQ(h.st.reading[2], 77.0) << at;
        EXPECT_TRUE(h.st.have_reading[2]) << at;
        EXPECT_FALSE(h.st.have_reading[1]) << at;
        EXPECT_EQ(h.st.delta_ph[2], 0.0) << at;  // nothing fitted or applied
    }
}

// The warning as the question or prompt shows it: row 15 from column 29 in reverse video.
bool warned(const Harness& h) {
    return h.row(kMessageRow) == row80(std::string(28, ' ') + kUnsavedMsg) &&
           h.run_attr(kUnsavedCol, kMessageRow, 23, kReverse);
}

TEST(Unsaved, WarningAtQuitClearAndLoadWhileChanged) {
    struct Case {
        const char* name;
        std::string before;  // keys that leave the array changed or not
        bool changed;
    };
    const Case cases[] = {
        {"nothing entered", "", false},
        {"location", "LHill\r", true},
        {"tower value", "D1\rf1\r\r", true},
        {"MP value", "M1\rf50\r\r", true},
        {"tower number only", "D1\r\r", false},
        {"value refused", "D1\rfabc\r\r", false},     // a typo changes nothing
        {"value out of range", "D1\rf11\r\r", true},  // the old value is wiped: a change
        {"location abandoned", "LHill\x1b", false},
        {"entered, then cleared", "LHill\rcy", false},
    };
    // Each question or prompt: the keys that open it, and the answer that closes it.
    struct Ask {
        const char* name;
        const char* open;
        const char* answer;
    };
    const Ask asks[] = {{"quit", "q", "n"}, {"clear", "c", "n"}, {"load", "F2", "\x1b\r"}};
    for (const auto& c : cases) {
        for (const auto& a : asks) {
            Harness h;
            for (char k : c.before) h.be.type(std::string(1, k));
            for (const char* k = a.open; *k; ++k) h.be.type(std::string(1, *k));
            bool shown = false, other_rows_kept = true;
            std::string row14;
            h.be.then([&] {
                shown = warned(h);
                // The question or prompt itself is unchanged by the warning.
                other_rows_kept = h.row(25).find("!!!") == std::string::npos;
            });
            for (const char* k = a.answer; *k; ++k) h.be.type(std::string(1, *k));
            bool cleared = false;
            h.be.then([&] { cleared = h.row(kMessageRow) == std::string(80, ' '); });
            h.run();
            EXPECT_EQ(shown, c.changed) << c.name << " / " << a.name;
            EXPECT_TRUE(other_rows_kept) << c.name << " / " << a.name;
            EXPECT_TRUE(cleared) << c.name << " / " << a.name;
        }
    }
}

TEST(Unsaved, SaveAndLoadMarkTheArrayUnchanged) {
    testing::TempDir dir;
    const std::string file = dir / "a.dat";
    Harness h;
    h.be.type("LHill\r");
    h.be.type("F3");
    h.be.type(file + "\r");
    h.be.type("\r");  // leave the Files menu
    bool after_save = true;
    h.be.type("q").then([&] { after_save = warned(h); }).type("n");
    h.be.type("LOther\r");
    bool before_load = false;
    h.be.type("F2").then([&] { before_load = warned(h); });
    h.be.type(file + "\r").type("\r");
    bool after_load = true;
    h.be.type("c").then([&] { after_load = warned(h); }).type("n");
    h.run();
    EXPECT_FALSE(after_save);
    EXPECT_TRUE(before_load);
    EXPECT_FALSE(after_load);
    EXPECT_EQ(std::string(h.st.location, 4), "Hill");
}

// A location typed on a Unicode keyboard: the terminal delivers each letter as its code
// page 437 byte (u with diaeresis 0x81, e acute 0x82), which is stored, shown and saved.
TEST(Location, Cp437LettersAreKeptAndSaved) {
    testing::TempDir dir;
    const std::string file = dir / "z.dat";
    Harness h;
    h.be.type("L").type("Z\x81rich Caf\x82").type("\r");
    h.be.type("F3").type(file + "\r").type("\r");
    h.run();
    EXPECT_EQ(std::string(h.st.location, 11), "Z\x81rich Caf\x82");
    EXPECT_EQ(h.text(kValueCol, kLocationRow, 11), "Z\x81rich Caf\x82");
    EXPECT_EQ(testing::slurp(file).substr(0, 12), "Z\x81rich Caf\x82 ");
}

}  // namespace
}  // namespace darock
