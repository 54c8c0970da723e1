// The screen model: 25 rows of 80 cells, each a code page 437 character byte and an
// attribute byte, plus a cursor and the current text attribute. Every routine of the
// program writes here; a backend only ever reads it to show it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace darock {

inline constexpr int kCols = 80;
inline constexpr int kRows = 25;

// Attribute bytes: bits 0-2 foreground colour (blue 1, green 2, red 4), bit 3 bright,
// bits 4-6 background colour, bit 7 blink.
inline constexpr uint8_t kNormal = 7;
inline constexpr uint8_t kReverse = 112;
inline constexpr uint8_t kBlinkReverse = 240;
inline constexpr uint8_t kBright = 15;
inline constexpr uint8_t kBlue = 1;
inline constexpr uint8_t kBlinkBit = 128;
inline constexpr uint8_t kIntensBit = 8;
inline constexpr uint8_t kBackgroundBits = 112;

struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = kNormal;
    friend bool operator==(const Cell&, const Cell&) = default;
};

// The whole text screen, row by row: the saved copy of push_scrn is one of these.
using screen_type = std::array<std::array<Cell, kCols>, kRows>;

class Screen {
  public:
    Screen() { clrscr(); }

    // 1-based column x, row y, as every routine of the program counts them.
    Cell& at(int x, int y) { return cells_[y - 1][x - 1]; }
    const Cell& at(int x, int y) const { return cells_[y - 1][x - 1]; }
    uint8_t char_at(int x, int y) const { return at(x, y).ch; }
    uint8_t attr_at(int x, int y) const { return at(x, y).attr; }

    const screen_type& cells() const { return cells_; }
    screen_type& cells() { return cells_; }

    int wherex() const { return cx_; }
    int wherey() const { return cy_; }
    // Positions outside the screen are pulled onto its edge; nothing is ever written
    // outside the 80 x 25 cells.
    void gotoxy(int x, int y);

    uint8_t attribute() const { return attr_; }
    void textattr(uint8_t a) { attr_ = a; }

    // Plain output: the character byte only, the cell keeps its attribute.
    // Attributed output: character and the current attribute.
    // Both: 7 is the bell (the caller sounds it; nothing is written), 8 moves left without
    // erasing and never past column 1, 13 goes to column 1, 10 to column 1 of the next
    // row; any other byte is stored and the cursor moves on, wrapping after column 80
    // and scrolling the screen up after (80, 25).
    // Return true when the byte was the bell.
    bool put_plain(uint8_t c) { return put(c, false); }
    bool put_attr(uint8_t c) { return put(c, true); }

    void clrscr();  // every cell blank in the current attribute, cursor (1, 1)
    void clreol();  // from the cursor to column 80, blanks in the current attribute

    // The characters of row y (1-based) as 80 bytes, and the whole screen as 25 such
    // lines separated by '\n'; used by tests and the screen dump alike.
    std::string row_text(int y) const;
    std::string to_string() const;

    // How often the screen has scrolled; the program never means to scroll it.
    int scroll_count() const { return scrolls_; }

  private:
    bool put(uint8_t c, bool with_attr);
    void newline();
    void scroll_up();

    screen_type cells_{};
    int cx_ = 1;
    int cy_ = 1;
    uint8_t attr_ = kNormal;
    int scrolls_ = 0;
};

}  // namespace darock
