// The only file that knows curses.
#include "console/terminal_backend.h"

#include <errno.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <optional>
#include <string>

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <ncursesw/curses.h>

#include "console/attr_map.h"
#include "console/cp437.h"
#include "console/key_decode.h"
#include "console/term_signals.h"

namespace darock {

namespace {

// A terminfo string capability, empty when the terminal has none.
std::string cap(const char* name) {
    char* v = tigetstr(const_cast<char*>(name));
    if (v == nullptr || v == reinterpret_cast<char*>(-1)) return {};
    return v;
}

// Whether the locale can encode a character for the terminal.
bool locale_can_show(char32_t cp) {
    char buf[MB_LEN_MAX];
    std::mbstate_t st{};
    return std::wcrtomb(buf, static_cast<wchar_t>(cp), &st) != static_cast<std::size_t>(-1);
}

std::optional<TermKeyName> name_of(int code) {
    switch (code) {
        case KEY_UP:
            return TermKeyName::Up;
        case KEY_DOWN:
            return TermKeyName::Down;
        case KEY_LEFT:
            return TermKeyName::Left;
        case KEY_RIGHT:
            return TermKeyName::Right;
        case KEY_HOME:
            return TermKeyName::Home;
        case KEY_END:
            return TermKeyName::End;
        case KEY_PPAGE:
            return TermKeyName::PgUp;
        case KEY_NPAGE:
            return TermKeyName::PgDn;
        case KEY_IC:
            return TermKeyName::Ins;
        case KEY_DC:
            return TermKeyName::Del;
        case KEY_BACKSPACE:
            return TermKeyName::Backspace;
        case KEY_ENTER:
            return TermKeyName::Enter;
        case KEY_A1:
            return TermKeyName::Home;  // keypad corners
        case KEY_C1:
            return TermKeyName::End;
        case KEY_A3:
            return TermKeyName::PgUp;
        case KEY_C3:
            return TermKeyName::PgDn;
        // The shifted keys terminfo names: the key is what counts.
        case KEY_SR:
            return TermKeyName::Up;
        case KEY_SF:
            return TermKeyName::Down;
        case KEY_SLEFT:
            return TermKeyName::Left;
        case KEY_SRIGHT:
            return TermKeyName::Right;
        case KEY_SHOME:
            return TermKeyName::Home;
        case KEY_SEND:
            return TermKeyName::End;
        case KEY_SPREVIOUS:
            return TermKeyName::PgUp;
        case KEY_SNEXT:
            return TermKeyName::PgDn;
        case KEY_SIC:
            return TermKeyName::Ins;
        case KEY_SDC:
            return TermKeyName::Del;
        default:
            // F13 and up are F1 to F12 with Shift, Ctrl, Alt and their mixes, twelve by
            // twelve.
            if (code >= KEY_F(1) && code <= KEY_F(63)) {
                int n = (code - KEY_F(1)) % 12;
                if (n < 10) return static_cast<TermKeyName>(static_cast<int>(TermKeyName::F1) + n);
            }
            return std::nullopt;
    }
}

constexpr const char* kTooSmall = "darock needs at least 80 x 25; this is ";

}  // namespace

struct TerminalBackend::Impl : TermEventSource {
    bool active = false;
    int colours = 0;
    bool can_blink = false;
    bool too_small = false;
    bool force_redraw = true;
    Screen shown;  // what the terminal shows now
    bool shown_valid = false;
    int cursor_x = 0, cursor_y = 0;  // where the last refresh left the cursor (1-based)
    Screen model;                    // the last model handed to present
    std::deque<uint8_t> queue;
    // Colour pairs made so far, by foreground and background (0 to 7); bright_pairs
    // has the background 8 to 15 of the same index plus 8.
    short pairs[16][8] = {};
    short bright_pairs[16][8] = {};
    short next_pair = 1;
    std::array<char32_t, 256> glyphs{};  // what each byte is drawn as in this locale
    std::optional<KeyDecoder> decoder;

    // Reads one terminal event; blocking or not. Resizes and continues after a stop are
    // handled here.
    std::optional<TermEvent> next(bool block) override;
    // Decodes one key into the queue; false when !block and none is there.
    bool take_key(bool block);
    void redraw_if_resumed();
    attr_t curses_attr(uint8_t attr, short* pair);
    // The pair of these colours in `table`, made on first use; 0 when none is left.
    short pair_for(short (&table)[16][8], int fg, int bg);
    void draw(const Screen& s);
    void check_size();
};

TerminalBackend::TerminalBackend() : impl_(std::make_unique<Impl>()) {
    // The user's locale gives the terminal's character set; numbers stay in the C form
    // whatever it says, so cells and entries always use a decimal point.
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
    impl_->glyphs = cp437_glyphs(locale_can_show);
    impl_->decoder.emplace(*impl_);

    TerminalModes modes;
    tcgetattr(STDIN_FILENO, &modes.shell);
    // Keys with modifiers that only terminfo's extended names describe (Alt-Up as kUP3)
    // would come as codes of their own; left undecoded, the key decoder reads them.
    use_extended_names(FALSE);
    initscr();
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    set_escdelay(25);
    intrflush(stdscr, FALSE);
    if (has_colors()) {
        start_color();
        impl_->colours = COLORS >= 16 ? 16 : 8;
    }
    impl_->can_blink = !cap("blink").empty();
    // Every refresh is drawn whole: curses would otherwise look for typed-ahead keys
    // twice a refresh and leave the rest of the update for later when one is there.
    typeahead(-1);

    // Until the screen has once been left and entered again, ncurses flushes its output
    // after every cursor jump, so one refresh became a write per changed run. Doing that
    // round trip before the first frame gives one write per refresh.
    endwin();
    refresh();
    tcgetattr(STDIN_FILENO, &modes.program);
    // Leaving as endwin does: plain looks, the cursor on the last line and shown, the
    // keypad back in its local mode, the shell's screen.
    std::string to_last_line;
    if (std::string cup = cap("cup"); !cup.empty())
        if (const char* s = tiparm(cup.c_str(), LINES - 1, 0)) to_last_line = s;
    modes.leave = cap("sgr0") + to_last_line + cap("cnorm") + cap("rmkx") + cap("rmcup");
    modes.enter = cap("smcup") + cap("smkx");
    take_terminal_signals(modes);
    impl_->active = true;
    impl_->check_size();
}

TerminalBackend::~TerminalBackend() {
    shutdown();
}

void TerminalBackend::shutdown() {
    if (!impl_->active) return;
    impl_->active = false;
    {
        TerminalWriteGuard guard;
        endwin();
    }
    release_terminal_signals();
}

void TerminalBackend::Impl::check_size() {
    int rows = 0, cols = 0;
    getmaxyx(stdscr, rows, cols);
    bool small = rows < kRows || cols < kCols;
    if (small) {
        erase();
        std::string msg = kTooSmall + std::to_string(cols) + " x " + std::to_string(rows);
        // Wrapped over as many rows as it needs, so the size present always shows.
        for (int row = 0; cols > 0 && row < rows && row * cols < static_cast<int>(msg.size());
             ++row)
            mvaddnstr(row, 0, msg.c_str() + row * cols, cols);
        TerminalWriteGuard guard;
        refresh();
    }
    if (too_small && !small) force_redraw = true;
    too_small = small;
}

short TerminalBackend::Impl::pair_for(short (&table)[16][8], int fg, int bg) {
    short& p = table[fg & 15][bg & 7];
    if (p == 0 && next_pair < COLOR_PAIRS) {
        p = next_pair++;
        init_pair(p, static_cast<short>(fg), static_cast<short>(bg));
    }
    return p;
}

attr_t TerminalBackend::Impl::curses_attr(uint8_t attr, short* pair) {
    TermLook look = term_look(attr, colours, can_blink);
    attr_t a = A_NORMAL;
    if (look.bold) a |= A_BOLD;
    if (look.blink) a |= A_BLINK;
    if (look.reverse) a |= A_REVERSE;
    if (look.underline) a |= A_UNDERLINE;
    *pair = 0;
    // Light grey on black is curses' own pair 0. Ending an update on pair 0 spares the
    // reset to it that ncurses sends after every refresh left on another pair.
    if (colours > 0 && !(look.fg == COLOR_WHITE && look.bg == COLOR_BLACK)) {
        // With 16 colours a blink shown as a bright background needs bg 8 to 15: those
        // pairs have a table of their own, and a terminal out of pairs shows the normal
        // background instead.
        if (look.bg >= 8) *pair = pair_for(bright_pairs, look.fg, look.bg);
        if (*pair == 0) *pair = pair_for(pairs, look.fg, look.bg & 7);
    }
    return a;
}

void TerminalBackend::Impl::draw(const Screen& s) {
    bool changed = force_redraw;
    if (force_redraw) {
        clearok(curscr, TRUE);
        shown_valid = false;
        force_redraw = false;
    }
    for (int y = 1; y <= kRows; ++y) {
        for (int x = 1; x <= kCols; ++x) {
            const Cell& c = s.at(x, y);
            if (shown_valid && shown.at(x, y) == c) continue;
            wchar_t wc[2] = {static_cast<wchar_t>(glyphs[c.ch]), 0};
            short pair = 0;
            attr_t a = curses_attr(c.attr, &pair);
            cchar_t cc;
            setcchar(&cc, wc, a, pair, nullptr);
            mvadd_wch(y - 1, x - 1, &cc);
            shown.at(x, y) = c;
            changed = true;
        }
    }
    shown_valid = true;
    // The same screen with the cursor where it was: the terminal has nothing to learn.
    if (!changed && s.wherex() == cursor_x && s.wherey() == cursor_y) return;
    cursor_x = s.wherex();
    cursor_y = s.wherey();
    move(cursor_y - 1, cursor_x - 1);
    TerminalWriteGuard guard;
    refresh();
}

void TerminalBackend::present(const Screen& screen) {
    impl_->model = screen;
    if (impl_->too_small) return;
    impl_->draw(screen);
}

void TerminalBackend::Impl::redraw_if_resumed() {
    if (!take_resumed()) return;
    // The shell had the terminal meanwhile: what it shows is unknown.
    force_redraw = true;
    check_size();
    if (!too_small) draw(model);
}

std::optional<TermEvent> TerminalBackend::Impl::next(bool block) {
    for (;;) {
        redraw_if_resumed();
        nodelay(stdscr, block ? FALSE : TRUE);
        int c = wgetch(stdscr);
        if (c == ERR) {
            if (!block) return std::nullopt;
            continue;  // interrupted by a signal; wait again
        }
        if (c == KEY_RESIZE) {
            check_size();
            // Curses has redrawn its screens for the new size: all of it goes out again.
            force_redraw = true;
            if (!too_small) draw(model);
            continue;
        }
        if (too_small) continue;  // nothing to act on while the screen cannot be seen
        if (c >= KEY_MIN) {
            auto name = name_of(c);
            return TermEvent::of_key(name ? *name : TermKeyName::Other);
        }
        return TermEvent::of_byte(static_cast<uint8_t>(c));
    }
}

bool TerminalBackend::Impl::take_key(bool block) {
    auto key = decoder->decode(block);
    if (!key) return false;
    if (key->suspend) {
        suspend_self();
        redraw_if_resumed();
    }
    for (uint8_t b : key->bytes) queue.push_back(b);
    return true;
}

uint8_t TerminalBackend::read_key() {
    while (impl_->queue.empty()) impl_->take_key(true);
    uint8_t b = impl_->queue.front();
    impl_->queue.pop_front();
    return b;
}

bool TerminalBackend::key_waiting() {
    while (impl_->queue.empty())
        if (!impl_->take_key(false)) return false;
    return true;
}

void TerminalBackend::bell() {
    beep();
}

void TerminalBackend::delay(int ms) {
    {
        TerminalWriteGuard guard;
        refresh();
    }
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += ms / 1000;
    until.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    }
    // A stop during the pause: the screen comes back at the continue, and the pause
    // ends when it would have.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR)
        impl_->redraw_if_resumed();
}

// Blocks in poll() on the terminal: a key ends the pause at once; a resize or another
// signal only wakes it to wait out the rest.
bool TerminalBackend::wait_key(int ms) {
    {
        TerminalWriteGuard guard;
        refresh();
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (key_waiting()) return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        until - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) return false;
        pollfd fd{STDIN_FILENO, POLLIN, 0};
        int r = poll(&fd, 1, static_cast<int>(left));
        if (r == 0) return key_waiting();
        // A stop during the pause: the screen comes back at the continue.
        if (r < 0 && errno == EINTR) impl_->redraw_if_resumed();
    }
}

Date TerminalBackend::today() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return Date{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

}  // namespace darock

// Last, because term.h defines every capability name as a macro (bell, lines, columns ...).
#include <ncursesw/term.h>

namespace darock {

std::optional<std::string> TerminalBackend::unusable_terminal() {
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0')
        return "TERM is not set; darock needs a full-screen terminal";
    int err = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &err) != OK) {
        if (err == -1)
            return std::string("the terminal type \"") + term +
                   "\" is not known to terminfo; darock needs a full-screen terminal";
        return std::string("the terminal type \"") + term +
               "\" cannot place the cursor; darock needs a full-screen terminal";
    }
    bool usable = !cap("cup").empty() && tigetflag(const_cast<char*>("hc")) <= 0 &&
                  tigetflag(const_cast<char*>("gn")) <= 0;
    del_curterm(cur_term);
    cur_term = nullptr;
    if (usable) return std::nullopt;
    return std::string("the terminal type \"") + term +
           "\" cannot place the cursor; darock needs a full-screen terminal";
}

}  // namespace darock
