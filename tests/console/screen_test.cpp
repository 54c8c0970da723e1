/*
 * Checks the in-memory text screen through its cursor, cell and attribute accessors, without a
 * terminal. Coordinates are 1-based with the column first. Each test starts from a fresh screen,
 * moves the cursor, writes bytes and then reads back both the cells and the cursor, since a write
 * changes both.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

namespace darock {
namespace {

TEST(Screen, StartsBlankInNormalWithCursorHome) {
    Screen s;
    for (int y = 1; y <= kRows; ++y)
        for (int x = 1; x <= kCols; ++x) {
            ASSERT_EQ(s.char_at(x, y), ' ');
            ASSERT_EQ(s.attr_at(x, y), kNormal);
        }
    EXPECT_EQ(s.wherex(), 1);
    EXPECT_EQ(s.wherey(), 1);
}

TEST(Screen, PlainOutputKeepsAttributeAttributedOutputSetsIt) {
    Screen s;
    // The attributes are planted directly in the cells, so that plain output has something other
    // than the default to preserve.
    s.at(5, 3).attr = kReverse;
    s.at(6, 3).attr = kBlinkReverse;
    s.gotoxy(5, 3);
    s.put_plain('A');
    s.put_plain('B');
    EXPECT_EQ(s.char_at(5, 3), 'A');
    EXPECT_EQ(s.attr_at(5, 3), kReverse);
    EXPECT_EQ(s.attr_at(6, 3), kBlinkReverse);
    s.textattr(kBright);
    s.gotoxy(5, 3);
    s.put_attr('C');
    EXPECT_EQ(s.char_at(5, 3), 'C');
    EXPECT_EQ(s.attr_at(5, 3), kBright);
    EXPECT_EQ(s.wherex(), 6);
}

// The wrap happens as soon as column 80 is written, not at the next character. Only the last cell
// of row 25 has no row to wrap to, so filling it scrolls at once.
TEST(Screen, WrapsAfterColumn80AndScrollsOnlyAfterTheLastCell) {
    Screen s;
    s.gotoxy(80, 24);
    s.put_plain('x');
    EXPECT_EQ(s.wherex(), 1);
    EXPECT_EQ(s.wherey(), 25);
    EXPECT_EQ(s.scroll_count(), 0);
    s.gotoxy(1, 1);
    s.put_plain('T');
    s.gotoxy(80, 25);
    s.put_plain('y');
    EXPECT_EQ(s.scroll_count(), 1);
    // Row 1 went off the top: its 'T' is gone, the 'x' of row 24 is now on row 23 and
    // the 'y' of row 25 on row 24; the new row 25 is blank.
    EXPECT_EQ(s.char_at(1, 1), ' ');
    EXPECT_EQ(s.char_at(80, 23), 'x');
    EXPECT_EQ(s.char_at(80, 24), 'y');
    EXPECT_EQ(s.row_text(25), std::string(80, ' '));
    EXPECT_EQ(s.wherex(), 1);
    EXPECT_EQ(s.wherey(), 25);
}

// The 'Q' at column 9 leaves the cursor at 10, from which the expected columns follow: backspace
// gives 9 and the bell stays at 10.
TEST(Screen, ControlBytesActAndAreNeverStored) {
    struct Case {
        uint8_t byte;
        int x_after, y_after;
        bool bell;
    };
    const Case cases[] = {
        {7, 10, 5, true},   // bell: nothing written, cursor stays
        {8, 9, 5, false},   // backspace: one left, no erasing
        {13, 1, 5, false},  // carriage return
        {10, 1, 6, false},  // line feed starts a new line
    };
    for (const auto& c : cases) {
        Screen s;
        s.gotoxy(9, 5);
        s.put_plain('Q');
        EXPECT_EQ(s.put_plain(c.byte), c.bell) << int(c.byte);
        EXPECT_EQ(s.wherex(), c.x_after) << int(c.byte);
        EXPECT_EQ(s.wherey(), c.y_after) << int(c.byte);
        EXPECT_EQ(s.char_at(9, 5), 'Q') << int(c.byte);
        EXPECT_EQ(s.char_at(10, 5), ' ') << int(c.byte);
    }
}

// Sent through put_attr, so the attributed path is shown to act on control bytes too.
TEST(Screen, BackspaceNeverPassesColumnOne) {
    Screen s;
    s.gotoxy(1, 4);
    s.put_attr(8);
    EXPECT_EQ(s.wherex(), 1);
    EXPECT_EQ(s.wherey(), 4);
}

TEST(Screen, ClearToEndOfRowUsesCurrentAttribute) {
    Screen s;
    s.gotoxy(1, 2);
    for (char c : std::string(80, '#')) s.put_plain(static_cast<uint8_t>(c));
    s.textattr(kReverse);
    // Filling all 80 columns wrapped the cursor to row 3, so it must be put back on row 2 before
    // clearing. The cursor's own cell, column 41, is cleared too.
    s.gotoxy(41, 2);
    s.clreol();
    EXPECT_EQ(s.row_text(2), std::string(40, '#') + std::string(40, ' '));
    EXPECT_EQ(s.attr_at(40, 2), kNormal);
    EXPECT_EQ(s.attr_at(41, 2), kReverse);
    EXPECT_EQ(s.attr_at(80, 2), kReverse);
    EXPECT_EQ(s.wherex(), 41);
}

}  // namespace
}  // namespace darock
