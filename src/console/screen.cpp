/*
 * Turns a byte stream into a grid of cells: put acts on the control bytes, stores the others at
 * the cursor, and leaves line ends to newline, which scrolls only from the bottom row. The cursor
 * stays within the grid throughout, so writes at it need no bounds check.
 */
#include "console/screen.h"

#include <algorithm>

namespace darock {

void Screen::gotoxy(int x, int y) {
    cx_ = std::clamp(x, 1, kCols);
    cy_ = std::clamp(y, 1, kRows);
}

void Screen::clrscr() {
    for (auto& row : cells_) row.fill(Cell{' ', attr_});
    cx_ = 1;
    cy_ = 1;
}

void Screen::clreol() {
    for (int x = cx_; x <= kCols; ++x) at(x, cy_) = Cell{' ', attr_};
}

void Screen::scroll_up() {
    // Top down, so each row is copied up before it is itself overwritten.
    for (int y = 0; y < kRows - 1; ++y) cells_[y] = cells_[y + 1];
    cells_[kRows - 1].fill(Cell{' ', attr_});
    ++scrolls_;
}

void Screen::newline() {
    cx_ = 1;
    if (cy_ == kRows)
        scroll_up();
    else
        ++cy_;
}

bool Screen::put(uint8_t c, bool with_attr) {
    switch (c) {
        case 7:
            return true;
        case 8:
            if (cx_ > 1) --cx_;
            return false;
        case 13:
            cx_ = 1;
            return false;
        case 10:
            newline();
            return false;
        default:
            break;
    }
    Cell& cell = at(cx_, cy_);
    cell.ch = c;
    if (with_attr) cell.attr = attr_;
    // Wraps as column 80 is filled, not at the next byte: one stored at (80, 25) scrolls at once
    // and leaves the cursor at (1, 25).
    if (cx_ == kCols)
        newline();
    else
        ++cx_;
    return false;
}

std::string Screen::row_text(int y) const {
    std::string s(kCols, ' ');
    for (int x = 1; x <= kCols; ++x) s[x - 1] = static_cast<char>(char_at(x, y));
    return s;
}

std::string Screen::to_string() const {
    std::string s;
    for (int y = 1; y <= kRows; ++y) {
        s += row_text(y);
        if (y < kRows) s += '\n';
    }
    return s;
}

}  // namespace darock
