/*
 * Puts text and attributes into the screen model and passes keys, pauses and the bell to the
 * backend. Output alone changes only the model; it becomes visible when present is called, which
 * getch, delay and message_wait do before they block. The bell bypasses the model and sounds at
 * once, even if the text around it is not yet shown.
 */
#include "console/console.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "console/keys.h"

namespace darock {

namespace {

std::string vformat(const char* fmt, va_list ap) {
    // Most texts are a line or less: one pass into a buffer on the stack, and a second
    // into the string only for a longer one.
    char buf[256];
    va_list copy;
    // vsnprintf uses up the list it is given, so the first pass works on a copy and `ap` stays
    // fresh for the second.
    va_copy(copy, ap);
    int n = std::vsnprintf(buf, sizeof buf, fmt, copy);
    va_end(copy);
    if (n <= 0) return {};
    // The returned length leaves out the terminator: 255 characters still fit in the buffer, 256
    // need the second pass.
    if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
    std::string s(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(s.data(), s.size(), fmt, ap);
    s.resize(static_cast<size_t>(n));
    return s;
}

}  // namespace

std::string strprintf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string s = vformat(fmt, ap);
    va_end(ap);
    return s;
}

void Console::putch_plain(uint8_t c) {
    if (screen_.put_plain(c)) backend_.bell();
}

void Console::putch_attr(uint8_t c) {
    if (screen_.put_attr(c)) backend_.bell();
}

void Console::text_at(int x, int y, std::string_view text) {
    gotoxy(x, y);
    // Must come before the subtraction, which would turn negative and wrap to a huge length for a
    // column far beyond the row. At x = kCols exactly one character is left.
    if (x < 1 || x > kCols) return;
    puts(text.substr(0, static_cast<size_t>(kCols + 1 - x)));
}

void Console::puts(std::string_view text) {
    for (char c : text) putch_plain(static_cast<uint8_t>(c));
}

void Console::cputs(std::string_view text) {
    for (char c : text) putch_attr(static_cast<uint8_t>(c));
}

void Console::printf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string s = vformat(fmt, ap);
    va_end(ap);
    puts(s);
}

void Console::cprintf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string s = vformat(fmt, ap);
    va_end(ap);
    cputs(s);
}

uint8_t Console::getch() {
    backend_.present(screen_);
    return backend_.read_key();
}

uint8_t Console::getche() {
    uint8_t c = getch();
    // Control codes and the zero byte of an extended key are not echoed: they would
    // move the cursor or sound the bell rather than show the key.
    if (c >= 32) {
        putch_attr(c);
        backend_.present(screen_);  // the answer shows before it takes effect
    }
    return c;
}

void Console::delay(int ms) {
    backend_.present(screen_);
    backend_.delay(ms);
}

void Console::beep() {
    backend_.bell();
}

// Ends in kNormal, not in the attribute that was current before the call.
void Console::rev_printf(std::string_view text) {
    textattr(kReverse);
    cputs(text);
    textattr(kNormal);
}

void Console::clr_cmd_line() {
    gotoxy(1, kCmdRow);
    clreol();
}

void Console::clr_kybrd() {
    while (backend_.key_waiting()) backend_.read_key();
}

// There is one buffer, so a second push replaces the first. A pop leaves it filled and can be
// repeated.
void Console::push_scrn() {
    scrn_buff_ = screen_.cells();
}

void Console::pop_scrn() {
    screen_.cells() = scrn_buff_;
}

void Console::message_pause(std::string_view text) {
    rev_printf(text);
    message_wait();
}

void Console::message_wait() {
    backend_.present(screen_);
    if (backend_.wait_key(kMessagePauseMs)) clr_kybrd();
}

// Cells off the screen are skipped one by one, so a run may start left of column 1: x = -1 with
// length 4 changes columns 1 and 2. The cursor moves along and stays on the last cell changed.
template <typename Change>
void Console::attr_run(int x, int y, int length, Change change) {
    for (int i = 0; i < length; ++i) {
        int cx = x + i;
        if (cx < 1 || cx > kCols || y < 1 || y > kRows) continue;
        gotoxy(cx, y);
        Cell& cell = screen_.at(cx, y);
        cell.attr = static_cast<uint8_t>(change(cell.attr));
    }
}

void Console::do_blink(int x, int y, int length) {
    attr_run(x, y, length, [](uint8_t a) { return a | kBlinkBit; });
}
void Console::un_blink(int x, int y, int length) {
    attr_run(x, y, length, [](uint8_t a) { return a & ~kBlinkBit; });
}
void Console::do_intens(int x, int y, int length) {
    attr_run(x, y, length, [](uint8_t a) { return a | kIntensBit; });
}
void Console::un_intens(int x, int y, int length) {
    attr_run(x, y, length, [](uint8_t a) { return a & ~kIntensBit; });
}
// Replaces the whole attribute, blink and intensity included, so un_revers sets kNormal and cannot
// bring back the earlier look.
void Console::do_revers(int x, int y, int length) {
    attr_run(x, y, length, [](uint8_t) { return kReverse; });
}
void Console::un_revers(int x, int y, int length) {
    attr_run(x, y, length, [](uint8_t) { return kNormal; });
}

uint8_t wait_for_keys(Console& con, int key_x, std::string_view closers) {
    for (;;) {
        con.gotoxy(key_x, kCmdRow);
        con.clr_kybrd();
        uint8_t ch = con.getch();
        if (ch != kExtended && closers.find(static_cast<char>(ch)) != std::string_view::npos)
            return ch;
        // The second code is read only if it is waiting, so getch cannot block here. For a key
        // sent as 0 then 68, the 68 is dropped rather than matched as 'D'.
        if (ch == kExtended && con.kbhit()) con.getch();
        con.beep();
    }
}

}  // namespace darock
