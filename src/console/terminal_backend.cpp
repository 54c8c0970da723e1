// The only file that knows curses.
#include "console/terminal_backend.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <ncursesw/curses.h>

#include "console/attr_map.h"
#include "console/cp437.h"
#include "console/key_decode.h"

namespace darock {

namespace {

// What a signal handler needs to give the terminal back: only async-signal-safe work
// (tcsetattr and write) is done there, on values prepared before the program started.
struct termios g_saved_termios;
bool g_have_termios = false;
char g_reset_seq[256];
size_t g_reset_len = 0;

extern "C" void restore_and_exit(int sig) {
    if (g_have_termios) tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved_termios);
    if (g_reset_len > 0) {
        ssize_t r = write(STDOUT_FILENO, g_reset_seq, g_reset_len);
        (void)r;
    }
    _exit(128 + sig);
}

void append_cap(const char* name) {
    char* s = tigetstr(const_cast<char*>(name));
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) return;
    size_t n = std::strlen(s);
    if (g_reset_len + n >= sizeof g_reset_seq) return;
    std::memcpy(g_reset_seq + g_reset_len, s, n);
    g_reset_len += n;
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
        default:
            if (code >= KEY_F(1) && code <= KEY_F(10))
                return static_cast<TermKeyName>(static_cast<int>(TermKeyName::F1) +
                                                (code - KEY_F(1)));
            return std::nullopt;
    }
}

constexpr const char* kTooSmall = "darock needs at least 80 x 25; this is ";

}  // namespace

struct TerminalBackend::Impl {
    bool active = false;
    int colours = 0;
    bool can_blink = false;
    bool too_small = false;
    bool force_redraw = true;
    Screen shown;  // what the terminal shows now
    bool shown_valid = false;
    Screen model;  // the last model handed to present
    std::deque<uint8_t> queue;
    short pairs[16][8] = {};
    short next_pair = 1;

    // Reads one terminal event; blocking or not. Resizes are handled here.
    std::optional<TermEvent> next_event(bool block);
    void push_decoded(TermEvent ev);
    attr_t curses_attr(uint8_t attr, short* pair);
    void draw(const Screen& s);
    void check_size();
};

TerminalBackend::TerminalBackend() : impl_(std::make_unique<Impl>()) {
    // The user's locale gives the terminal's character set; numbers stay in the C form
    // whatever it says, so cells and entries always use a decimal point.
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
    if (tcgetattr(STDIN_FILENO, &g_saved_termios) == 0) g_have_termios = true;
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
    char* blink = tigetstr(const_cast<char*>("blink"));
    impl_->can_blink = blink != nullptr && blink != reinterpret_cast<char*>(-1);

    g_reset_len = 0;
    append_cap("sgr0");
    append_cap("cnorm");
    append_cap("clear");
    append_cap("rmcup");
    struct sigaction sa {};
    sa.sa_handler = restore_and_exit;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    // In raw mode Ctrl-C is a key; these come only from outside (kill).
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGQUIT, &sa, nullptr);
    // Until the screen has once been left and entered again, ncurses flushes its output
    // after every cursor jump, so one refresh became a write per changed run. Doing that
    // round trip before the first frame gives one write per refresh.
    endwin();
    refresh();
    impl_->active = true;
    impl_->check_size();
}

TerminalBackend::~TerminalBackend() {
    shutdown();
}

void TerminalBackend::shutdown() {
    if (!impl_->active) return;
    impl_->active = false;
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
    endwin();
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
        refresh();
    }
    if (too_small && !small) force_redraw = true;
    too_small = small;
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
        short& p = pairs[look.fg & 15][look.bg & 7];
        if (p == 0 && next_pair < COLOR_PAIRS) {
            p = next_pair++;
            init_pair(p, static_cast<short>(look.fg), static_cast<short>(look.bg & 7));
        }
        // With 16 colours the blink-as-bright-background needs bg 8 to 15.
        if (look.bg >= 8 && p != 0) {
            static short bright_pairs[16][8] = {};
            short& bp = bright_pairs[look.fg & 15][look.bg & 7];
            if (bp == 0 && next_pair < COLOR_PAIRS) {
                bp = next_pair++;
                init_pair(bp, static_cast<short>(look.fg), static_cast<short>(look.bg));
            }
            if (bp != 0) p = bp;
        }
        *pair = p;
    }
    return a;
}

void TerminalBackend::Impl::draw(const Screen& s) {
    if (force_redraw) {
        clearok(curscr, TRUE);
        shown_valid = false;
        force_redraw = false;
    }
    for (int y = 1; y <= kRows; ++y) {
        for (int x = 1; x <= kCols; ++x) {
            const Cell& c = s.at(x, y);
            if (shown_valid && shown.at(x, y) == c) continue;
            wchar_t wc[2] = {static_cast<wchar_t>(cp437_to_unicode(c.ch)), 0};
            short pair = 0;
            attr_t a = curses_attr(c.attr, &pair);
            cchar_t cc;
            setcchar(&cc, wc, a, pair, nullptr);
            mvadd_wch(y - 1, x - 1, &cc);
            shown.at(x, y) = c;
        }
    }
    shown_valid = true;
    move(s.wherey() - 1, s.wherex() - 1);
    refresh();
}

void TerminalBackend::present(const Screen& screen) {
    impl_->model = screen;
    if (impl_->too_small) return;
    impl_->draw(screen);
}

std::optional<TermEvent> TerminalBackend::Impl::next_event(bool block) {
    for (;;) {
        nodelay(stdscr, block ? FALSE : TRUE);
        wint_t wch = 0;
        int r = wget_wch(stdscr, &wch);
        if (r == ERR) {
            if (!block) return std::nullopt;
            continue;  // interrupted by a signal; wait again
        }
        if (r == KEY_CODE_YES) {
            if (wch == KEY_RESIZE) {
                check_size();
                if (!too_small) draw(model);
                continue;
            }
            if (too_small) continue;
            auto name = name_of(static_cast<int>(wch));
            return TermEvent::of_key(name ? *name : TermKeyName::Other);
        }
        if (too_small) continue;  // nothing to act on while the screen cannot be seen
        return TermEvent::of_char(static_cast<char32_t>(wch));
    }
}

void TerminalBackend::Impl::push_decoded(TermEvent ev) {
    auto bytes = decode_key(ev, [this] { return next_event(false); });
    for (uint8_t b : bytes) queue.push_back(b);
}

uint8_t TerminalBackend::read_key() {
    while (impl_->queue.empty()) {
        auto ev = impl_->next_event(true);
        if (ev) impl_->push_decoded(*ev);
    }
    uint8_t b = impl_->queue.front();
    impl_->queue.pop_front();
    return b;
}

bool TerminalBackend::key_waiting() {
    while (impl_->queue.empty()) {
        auto ev = impl_->next_event(false);
        if (!ev) return false;
        impl_->push_decoded(*ev);
    }
    return true;
}

void TerminalBackend::bell() {
    beep();
}

void TerminalBackend::delay(int ms) {
    refresh();
    napms(ms);
}

// Blocks in poll() on the terminal: a key ends the pause at once; a resize or another
// signal only wakes it to wait out the rest.
bool TerminalBackend::wait_key(int ms) {
    refresh();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (key_waiting()) return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        until - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) return false;
        pollfd fd{STDIN_FILENO, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left)) == 0) return key_waiting();
    }
}

Date TerminalBackend::today() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return Date{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

}  // namespace darock
