// The yardstick for start-up time and memory: a bare ncursesw program that sets the
// terminal up the way darock does, draws one full 80 x 25 screen with a few reverse-video
// runs and waits for a key. Any key ends it.
#include <clocale>
#include <cstdio>

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <ncursesw/curses.h>

int main() {
    std::setlocale(LC_ALL, "");
    initscr();
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    if (has_colors()) {
        start_color();
        init_pair(1, COLOR_WHITE, COLOR_BLACK);
        init_pair(2, COLOR_BLACK, COLOR_WHITE);
    }
    // A frame with as many printing cells as darock's analysis screen.
    for (int y = 0; y < 24; ++y) {
        char row[81];
        for (int x = 0; x < 80; ++x) row[x] = (y % 2 == 0) ? '-' : (x % 11 == 0 ? '|' : 'x');
        row[80] = '\0';
        attrset(COLOR_PAIR(1));
        mvaddnstr(y, 0, row, 80);
    }
    attrset(COLOR_PAIR(2) | A_REVERSE);
    // 79 cells, like darock's prompt, so the last column is never written.
    char prompt[80];
    std::snprintf(prompt, sizeof prompt, "%-73s%s", "bare ncurses screen: any key ends it",
                  "<Q>uit");
    mvaddstr(24, 0, prompt);
    attrset(A_NORMAL);
    move(24, 78);
    refresh();
    getch();
    endwin();
    return 0;
}
