#include "console/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.h"
#include "console/scripted_backend.h"

namespace darock {
namespace {

struct ConsoleTest : ::testing::Test {
    ScriptedBackend be;
    Console con{be};
    uint8_t attr(int x, int y) { return con.screen().attr_at(x, y); }
};

TEST_F(ConsoleTest, AttributeRunsFollowTheirOrder) {
    struct Case {
        const char* name;
        void (Console::*first)(int, int, int);
        void (Console::*second)(int, int, int);
        uint8_t start, expected;
    };
    const Case cases[] = {
        {"revers then blink", &Console::do_revers, &Console::do_blink, kNormal, 240},
        {"blink then revers", &Console::do_blink, &Console::do_revers, kNormal, 112},
        {"revers then un_blink", &Console::do_revers, &Console::un_blink, kNormal, 112},
        {"blink, un_blink on plain", &Console::do_blink, &Console::un_blink, kNormal, 7},
        {"un_blink, un_blink", &Console::un_blink, &Console::un_blink, kReverse, 112},
        {"intens then un_intens", &Console::do_intens, &Console::un_intens, kBright, 7},
        {"revers then un_revers", &Console::do_revers, &Console::un_revers, 240, 7},
        {"intens on reverse", &Console::un_blink, &Console::do_intens, kReverse, 120},
    };
    for (const auto& c : cases) {
        for (int x = 10; x < 14; ++x) con.screen().at(x, 6).attr = c.start;
        (con.*c.first)(10, 6, 4);
        (con.*c.second)(10, 6, 4);
        for (int x = 10; x < 14; ++x) EXPECT_EQ(attr(x, 6), c.expected) << c.name << " x=" << x;
        EXPECT_EQ(attr(9, 6), kNormal) << c.name;
        EXPECT_EQ(attr(14, 6), kNormal) << c.name;
    }
}

TEST_F(ConsoleTest, AttributeRunKeepsCharactersAndLeavesCursorOnLastCell) {
    con.gotoxy(1, 4);
    con.puts("+----+");
    con.gotoxy(50, 20);
    con.do_blink(1, 4, 6);
    EXPECT_EQ(con.screen().row_text(4).substr(0, 6), "+----+");
    EXPECT_EQ(con.wherex(), 6);
    EXPECT_EQ(con.wherey(), 4);
    con.gotoxy(50, 20);
    con.do_revers(3, 4, 0);
    con.un_revers(3, 4, -2);
    EXPECT_EQ(con.wherex(), 50);
    EXPECT_EQ(con.wherey(), 20);
    EXPECT_EQ(attr(3, 4), 128 | kNormal);
}

TEST_F(ConsoleTest, RevPrintfIsReverseAndLeavesNormalWhateverWasCurrent) {
    con.black_white();
    con.gotoxy(1, 25);
    con.rev_printf("ABC < >\b\b");
    EXPECT_EQ(con.attribute(), kNormal);
    for (int x = 1; x <= 7; ++x) EXPECT_EQ(attr(x, 25), kReverse) << x;
    EXPECT_EQ(attr(8, 25), kNormal);
    EXPECT_EQ(con.wherex(), 6);  // on the blank between the brackets
    // Plain output over a reverse run shows reverse; over normal cells, normal.
    con.gotoxy(1, 25);
    con.puts("xyzxyzxyz");
    EXPECT_EQ(attr(2, 25), kReverse);
    EXPECT_EQ(attr(9, 25), kNormal);
}

TEST_F(ConsoleTest, CurrentAttributeSetters) {
    struct Case {
        void (Console::*set)();
        uint8_t before, after;
    };
    const Case cases[] = {
        {&Console::blink_on, 0x17, 0x9F},   // (a & 112) | 143
        {&Console::blink_off, 0x97, 0x1F},  // (a & 112) | 15
        {&Console::black_white, 0x70, 15},
        {&Console::white_black, 0x07, 112},
    };
    for (const auto& c : cases) {
        con.textattr(c.before);
        (con.*c.set)();
        EXPECT_EQ(con.attribute(), c.after) << int(c.before);
    }
}

TEST_F(ConsoleTest, ClrCmdLineBlanksRow25InCurrentAttribute) {
    con.gotoxy(1, 25);
    con.rev_printf("SOMETHING");
    con.gotoxy(30, 10);
    con.clr_cmd_line();
    EXPECT_EQ(con.screen().row_text(25), std::string(80, ' '));
    EXPECT_EQ(attr(1, 25), kNormal);
    EXPECT_EQ(con.wherex(), 1);
    EXPECT_EQ(con.wherey(), 25);
}

TEST_F(ConsoleTest, ClrKybrdDropsBothCodesOfAnExtendedKey) {
    be.burst(std::string("\0\x48", 2) + "x").type("y");
    EXPECT_EQ(con.getch(), 0);  // releases the burst; the 0 is taken
    con.clr_kybrd();            // the 72 and the 'x' go
    EXPECT_FALSE(con.kbhit());
    EXPECT_EQ(con.getch(), 'y');
    con.clr_kybrd();  // nothing waiting: returns at once
    EXPECT_THROW(con.getch(), ScriptEnd);
}

TEST_F(ConsoleTest, PushPopRestoresEveryCellButNotTheCursor) {
    con.gotoxy(3, 5);
    con.puts("<D>A");
    con.do_revers(3, 5, 4);
    con.do_blink(3, 5, 2);
    Screen before = con.screen();
    con.push_scrn();
    con.textattr(kBright);
    con.clrscr();
    con.puts("viewer");
    con.gotoxy(40, 12);
    con.pop_scrn();
    EXPECT_EQ(con.screen().cells(), before.cells());
    EXPECT_EQ(attr(3, 5), 240);
    EXPECT_EQ(attr(5, 5), 112);
    EXPECT_EQ(con.wherex(), 40);
    EXPECT_EQ(con.wherey(), 12);
}

TEST_F(ConsoleTest, BeepLeavesScreenAndCursor) {
    con.gotoxy(7, 7);
    Screen before = con.screen();
    con.beep();
    con.putch_plain(7);
    EXPECT_EQ(be.bells(), 2);
    EXPECT_EQ(con.screen().cells(), before.cells());
    EXPECT_EQ(con.wherex(), 7);
}

TEST_F(ConsoleTest, MessagePauseHoldsThreeSecondsUnlessAKeyEndsIt) {
    con.gotoxy(1, 25);
    con.message_pause("NOTICE");
    EXPECT_EQ(be.clock_ms(), 3000);
    EXPECT_EQ(be.last_presented().row_text(25).substr(0, 6), "NOTICE");

    // A key typed while the message stands ends the pause at once and is dropped, with
    // every other key typed during it.
    be.during_pause("zz");
    con.message_pause("AGAIN");
    EXPECT_EQ(be.clock_ms(), 3000);
    EXPECT_FALSE(con.kbhit());
    EXPECT_EQ(be.pauses(), (std::vector<int>{3000, 3000}));
}

TEST_F(ConsoleTest, GetchePrintsPrintableKeyInCurrentAttribute) {
    be.type("y").type("\r");
    con.gotoxy(44, 25);
    con.screen().at(44, 25).attr = kReverse;
    EXPECT_EQ(con.getche(), 'y');
    EXPECT_EQ(con.screen().char_at(44, 25), 'y');
    EXPECT_EQ(attr(44, 25), kNormal);
    EXPECT_EQ(con.getche(), '\r');
    EXPECT_EQ(con.wherex(), 45);  // Enter is not echoed
}

// Text at a cell stops at the end of its row instead of running on into the next one.
TEST_F(ConsoleTest, TextAtACellStaysOnItsRow) {
    con.text_at(75, 4, "abcdefghij");
    EXPECT_EQ(con.screen().row_text(4).substr(74), "abcdef");
    EXPECT_EQ(con.screen().row_text(5), std::string(80, ' '));
    con.text_at(3, 7, "xy");
    EXPECT_EQ(con.screen().row_text(7).substr(0, 6), "  xy  ");
    EXPECT_EQ(con.wherex(), 5);
}

// A view's key loop: only its closing keys end it; every other key beeps, and an
// extended key is taken whole (Down's second code is 80, a 'P').
TEST_F(ConsoleTest, ViewKeyLoopEndsOnlyOnItsClosers) {
    be.type("x").ext(80).type("Q");
    EXPECT_EQ(wait_for_keys(con, 40, "\x1bQ"), 'Q');
    EXPECT_EQ(be.bells(), 2);
    EXPECT_EQ(con.wherex(), 40);
    EXPECT_EQ(con.wherey(), 25);
    be.ext(kEsc).type("\x1b");  // an extended key whose code is 27 is not Esc
    EXPECT_EQ(wait_for_keys(con, 40, "\x1b"), kEsc);
    EXPECT_EQ(be.bells(), 3);
}

// Texts of every length around the first pass's buffer (255 characters and its end) come
// out whole, and a longer one's second pass reads the same arguments again.
TEST(Strprintf, TextsOfAnyLength) {
    EXPECT_EQ(strprintf("%s", ""), "");
    EXPECT_EQ(strprintf("%d/%.2f/%s", 42, 2.5, "x"), "42/2.50/x");
    for (size_t n : {1u, 249u, 250u, 251u, 252u, 511u, 4000u}) {
        const std::string body(n, 'a');
        const std::string s = strprintf("%s%d|%s", body.c_str(), 7, "end");
        EXPECT_EQ(s, body + "7|end") << n;
        EXPECT_EQ(s.size(), n + 5) << n;
    }
}

}  // namespace
}  // namespace darock
