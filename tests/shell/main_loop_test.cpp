/*
 * Plays scripted keys through the main prompt and checks the screen, cursor, bells and array state
 * that result. Each test queues keys and callbacks on h.be and then calls run(); a callback sees
 * the state at its place in the script, while the checks after run() see the final one. Text that
 * is on screen only for a moment is caught through on_present. run() also returns when the script
 * ends without a quit, which is how most tests finish.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "console/keys.h"
#include "model/layout.h"
#include "support/harness.h"

namespace darock {
namespace {

using testing::Harness;
using testing::row80;

// Compared as a full 80-column row, so a leftover of a question or an echoed key makes the test
// fail.
const std::string kPrompt =
    row80("<L>OC <D>A <M>P  <R>st <C>lr DATA  <I>NCR DA Towers   <F>iles  <?>  <Q>uit  < >");

TEST(Quit, EveryQuitKeyAsksAndOnlyYEnds) {
    struct Case {
        std::string key;  // what opens the question
        char answer;
        bool ends;
    };
    // Enter and Esc open the question just as q does, but as answers they count as no; only y and
    // Y end the program.
    const Case cases[] = {
        {"q", 'y', true},  {"Q", 'Y', true},   {"\r", 'y', true},    {"\x1b", 'Y', true},
        {"q", 'n', false}, {"q", '\r', false}, {"Q", '\x1b', false}, {"q", 'x', false},
    };
    for (const auto& c : cases) {
        Harness h;
        bool asked = false;
        std::string echoed;
        h.be.type(c.key).then([&] {
            asked = h.row(25).substr(0, 45) == "DO YOU REALLY WANT TO QUIT <Y>es or <N>o? < >";
            // The question is 45 characters long and ends in "< >", so column 44 is the blank
            // between the brackets, where the answer goes.
            EXPECT_EQ(h.con.wherex(), 44);
        });
        // The echoed answer is gone again once run() returns, so it is picked from the screens
        // presented while the question is still up. Index 43 of the row is column 44, as substr
        // counts from 0.
        h.be.on_present = [&](const Screen& s) {
            if (s.row_text(25).substr(0, 10) == "DO YOU REA") echoed = s.row_text(25).substr(43, 1);
        };
        h.be.type(std::string(1, c.answer));
        h.run();
        EXPECT_TRUE(asked) << c.key << c.answer;
        EXPECT_EQ(h.quit, c.ends) << c.key << c.answer;
        if (c.ends) {
            for (int y = 1; y <= 25; ++y) {
                EXPECT_EQ(h.row(y), std::string(80, ' ')) << y;
                EXPECT_TRUE(h.run_attr(1, y, 80, kNormal)) << y;
            }
            EXPECT_EQ(h.con.wherex(), 1);
            EXPECT_EQ(h.con.wherey(), 1);
            // The blank screen must also have been presented, not just drawn in memory.
            EXPECT_EQ(h.be.last_presented().cells(), h.screen().cells());
        } else {
            // Back at the main prompt, the question and the echo gone.
            EXPECT_EQ(h.row(25), kPrompt) << c.key << c.answer;
            // Enter (13) and Esc (27) are control codes with no letter to echo, so only answers
            // from 32 up are compared.
            if (c.answer >= 32) {
                EXPECT_EQ(echoed, std::string(1, c.answer));
            }
        }
    }
}

TEST(Clear, ConfirmedClearRestartsButKeepsValuesInMemory) {
    Harness h;
    h.be.type("L").type("Tower Hill").type("\r");
    // These go straight into the state, each unlike what the clear should leave: towers 3 must
    // become 0 and da_dat[1] must go from 0 to 15. fld[1] is the opposite case and has to stay
    // 1.25.
    h.be.then([&] {
        h.st.towers = 3;
        h.st.mps = 2;
        h.st.da_dat[1] = 0;
        h.st.mp_dat[1] = 0;
        h.st.fld[1] = 1.25;
        h.st.tower = 2;
    });
    bool asked = false;
    h.be.type("c").then([&] {
        asked = h.row(25).substr(0, 63) ==
                "DO YOU REALLY WANT TO CLEAR DATA & RESTART?  <Y>es or <N>o? < >";
        // The question is 63 characters long, which puts the blank between its last brackets in
        // column 62.
        EXPECT_EQ(h.con.wherex(), 62);
    });
    h.be.set_date({2027, 1, 2});
    h.be.type("Y").then([] {});
    h.run();
    EXPECT_TRUE(asked);
    EXPECT_EQ(h.st.towers, 0);
    EXPECT_EQ(h.st.mps, 0);
    EXPECT_EQ(h.st.tower, 1);
    EXPECT_EQ(h.st.da_dat[1], 15);
    EXPECT_EQ(h.st.mp_dat[1], 3);
    EXPECT_EQ(h.st.fld[1], 1.25);
    // The clear empties the field on the screen but not the string in memory: row 3 shows the bare
    // label while st.location still holds the old text.
    EXPECT_EQ(std::string(h.st.location, 10), "Tower Hill");
    EXPECT_EQ(h.row(3), row80("<L>OCATION:"));
    // Month first: the date {2027, 1, 2} reads 01/02/2027.
    EXPECT_EQ(h.text(70, 2, 10), "01/02/2027");
    EXPECT_EQ(h.be.bells(), 3);  // start, the question, the restart
}

TEST(Clear, AnyOtherAnswerKeepsEverything) {
    Harness h;
    h.be.type("L").type("Site").type("\r");
    h.be.type("C").type("n").then([] {});
    h.run();
    EXPECT_EQ(h.text(13, 3, 4), "Site");
    EXPECT_EQ(h.row(25), kPrompt);
}

TEST(Location, EntryFillsTheFieldAndKeeps57Characters) {
    struct Case {
        std::string typed;
        // One column wider than the 57 characters that are kept, so the last column must stay
        // blank even after a full entry.
        std::string shown;  // columns 13 to 70 of row 3
        int extra_bells;
    };
    // The longest location accepted. With 57 typed, one more key rings the bell and is lost; a
    // Backspace first leaves 56, so the Q after it fits as the 57th without a bell.
    const std::string s57(57, 'W');
    const Case cases[] = {
        {"KXYZ 1230 kHz", "KXYZ 1230 kHz" + std::string(45, ' '), 0},
        {s57, s57 + " ", 0},
        {s57 + "Z", s57 + " ", 1},                      // 58th refused with the bell
        {s57 + "\bQ", std::string(56, 'W') + "Q ", 0},  // Backspace at the limit
        {"", std::string(58, ' '), 0},                  // empty entry blanks it
    };
    for (const auto& c : cases) {
        Harness h;
        // An older, longer text is put in first, so that a short or empty entry which failed to
        // blank the rest of the field would show.
        h.be.type("L").type("Old location that is long").type("\r");
        h.be.type("l");
        bool blinking = false;
        h.be.then([&] {
            // 240 is 112 plus 128, the blink bit of a PC text attribute: the "<L>" of the label
            // blinks during the entry and the O after it does not.
            blinking = h.attr(1, 3) == 240 && h.attr(3, 3) == 240 && h.attr(4, 3) == 112;
            EXPECT_EQ(h.text(1, 25, 13), "DA Location: ");
            // The prompt's 13th character is a blank in normal video, and the typing starts right
            // after it in column 14.
            EXPECT_EQ(h.attr(12, 25), kReverse);
            EXPECT_EQ(h.attr(13, 25), kNormal);
            EXPECT_EQ(h.con.wherex(), 14);
        });
        h.be.type(c.typed).type("\r").then([] {});
        h.run();
        EXPECT_TRUE(blinking) << c.typed;
        EXPECT_EQ(h.text(13, 3, 58), c.shown) << c.typed;
        EXPECT_TRUE(h.run_attr(1, 3, 11, kReverse)) << "un_blink after the entry";
        EXPECT_TRUE(h.run_attr(13, 3, 58, kReverse));
        // The stored string is padded with blanks to 57 characters whatever was typed: 13
        // characters get 44 blanks, and an empty entry gives 57.
        EXPECT_EQ(std::strlen(h.st.location), 57u);
        EXPECT_EQ(std::string(h.st.location), c.shown.substr(0, 57));
        // The 1 is the bell at the start.
        EXPECT_EQ(h.be.bells(), 1 + c.extra_bells) << c.typed;
    }
}

TEST(Version, NoticeForThreeSecondsAndKeysDuringItAreDropped) {
    Harness h;
    std::string shown;
    // If these keys outlived the pause, q would open the quit question and y would confirm it, so
    // h.quit would turn true.
    h.be.type("v").during_pause("qy");
    h.be.then([&] { shown = h.be.last_presented().row_text(25); });
    h.run();
    EXPECT_FALSE(h.quit);  // the q and y typed during the pause were thrown away
    ASSERT_EQ(h.be.pauses().size(), 1u);
    EXPECT_EQ(h.be.pauses()[0], 3000);
    // One bell at the start and one for the notice.
    EXPECT_EQ(h.be.bells(), 2);
    EXPECT_EQ(h.row(25), kPrompt);
    // What was shown during the pause: the notice in reverse video from column 1.
    ASSERT_FALSE(kVersionNotice.empty());
    EXPECT_LE(kVersionNotice.size(), 79u);
    EXPECT_NE(kVersionNotice.find("darock"), std::string_view::npos);
}

TEST(Version, NoticeIsOnRow25DuringThePause) {
    Harness h;
    std::string during;
    uint8_t attr = 0;
    h.be.type("V");
    // The screen shown just before the pause holds the notice.
    h.be.on_present = [&](const Screen& s) {
        // The prompt is back on row 25 by the end of the run, so the text and its attribute are
        // copied from the presented screen that holds the notice.
        if (s.row_text(25).substr(0, 6) == "darock") {
            during = s.row_text(25);
            attr = s.attr_at(1, 25);
        }
    };
    h.run();
    EXPECT_EQ(during.substr(0, kVersionNotice.size()), std::string(kVersionNotice));
    EXPECT_EQ(attr, kReverse);
}

TEST(NonCommands, BeepOnceAndChangeNothing) {
    struct Case {
        std::string name;
        // Chooses between ext() and a plain byte. The two must not be mixed up: the Right key has
        // code 77, which as a plain byte is M, a command at this prompt.
        bool extended;
        uint8_t code;
    };
    const Case cases[] = {
        {"x", false, 'x'},
        {"1", false, '1'},
        {"space", false, ' '},
        {"tab", false, 9},
        {"zero", false, 0},
        {"high", false, 200},
        {"Up", true, kUp},
        {"Right (77 is M)", true, kRight},
        {"Down (80 is P)", true, kDown},
        {"Left (75 is K)", true, kLeft},
        {"F1", true, kF1},
        {"Alt-K", true, kAltK},
        {"Del", true, kDel},
        {"Alt-Q (16)", true, 16},
        {"Alt-D (32 is a blank)", true, 32},
    };
    for (const auto& c : cases) {
        // A run without any key gives the screen and state to compare with; the second harness
        // differs from it only by the one key.
        Harness h;
        h.be.then([] {});
        h.run();
        Screen before = h.screen();
        ArrayState st_before = h.st;
        Harness h2;
        if (c.extended)
            h2.be.ext(c.code);
        else
            h2.be.burst(std::string(1, static_cast<char>(c.code)));
        h2.be.then([] {});
        h2.run();
        // The bell at the start plus one for the refused key.
        EXPECT_EQ(h2.be.bells(), 2) << c.name;
        EXPECT_EQ(h2.screen().cells(), before.cells()) << c.name;
        EXPECT_TRUE(h2.st == st_before) << c.name;
        EXPECT_FALSE(h2.quit) << c.name;
    }
}

TEST(Reset, RightAfterStartChangesNothingVisible) {
    Harness h;
    h.be.then([] {});
    h.run();
    Screen before = h.screen();
    Harness h2;
    // Reset asks nothing: no answer follows the r, and the screen must already equal that of a
    // fresh start.
    h2.be.type("r").then([] {});
    h2.run();
    EXPECT_EQ(h2.screen().cells(), before.cells());
}

}  // namespace
}  // namespace darock
