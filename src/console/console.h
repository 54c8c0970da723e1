// The console toolkit every screen uses: the bell, reverse-video prompts, the command
// line, typed-ahead keys, saving and restoring the screen, attribute runs and the
// current attribute, all over one screen model and one backend.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/backend.h"
#include "console/prompt.h"  // the questions asked on the console, for its users
#include "console/screen.h"

namespace darock {

inline constexpr int kCmdRow = 25;
inline constexpr int kMessagePauseMs = 3000;

class Console {
  public:
    explicit Console(Backend& backend) : backend_(backend) {}

    Screen& screen() { return screen_; }
    const Screen& screen() const { return screen_; }
    Backend& backend() { return backend_; }

    // Cursor and clearing, 1-based.
    void gotoxy(int x, int y) { screen_.gotoxy(x, y); }
    int wherex() const { return screen_.wherex(); }
    int wherey() const { return screen_.wherey(); }
    void clrscr() { screen_.clrscr(); }
    void clreol() { screen_.clreol(); }
    uint8_t attribute() const { return screen_.attribute(); }
    void textattr(uint8_t a) { screen_.textattr(a); }

    // Plain output keeps each cell's attribute; attributed output (cputs, cprintf) uses
    // the current one. The bell character sounds the bell in both.
    void puts(std::string_view text);
    void printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void cputs(std::string_view text);
    void cprintf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void putch_plain(uint8_t c);
    void putch_attr(uint8_t c);
    // Plain output of `text` from (x, y), cut at the end of the row.
    void text_at(int x, int y, std::string_view text);

    // Keys. getch reads one byte without echo, getche echoes a printable byte at the
    // cursor in the current attribute. Both show the screen before they block.
    uint8_t getch();
    uint8_t getche();
    bool kbhit() { return backend_.key_waiting(); }

    // Shows the model now (before the program ends, or before a wait of the caller's).
    void present() { backend_.present(screen_); }

    // A blocking pause; the screen is shown first. Keys typed meanwhile stay queued.
    void delay(int ms);

    // The toolkit routines.
    void beep();
    void rev_printf(std::string_view text);
    void clr_cmd_line();
    void clr_kybrd();
    void push_scrn();
    void pop_scrn();
    // Bright white on the current background, blinking or not.
    void blink_on() {
        textattr(static_cast<uint8_t>((attribute() & kBackgroundBits) | kBlinkBit | kBright));
    }
    void blink_off() { textattr(static_cast<uint8_t>((attribute() & kBackgroundBits) | kBright)); }
    void black_white() { textattr(kBright); }
    void white_black() { textattr(kReverse); }

    void do_blink(int x, int y, int length);
    void un_blink(int x, int y, int length);
    void do_intens(int x, int y, int length);
    void un_intens(int x, int y, int length);
    void do_revers(int x, int y, int length);
    void un_revers(int x, int y, int length);

    // rev_printf of a message that the user must read, then the message wait.
    void message_pause(std::string_view text);
    // The 3000 ms a message is held, shown first; any key ends it early and is dropped,
    // like every key typed during it.
    void message_wait();

    // Today's date from the backend.
    Date today() { return backend_.today(); }

  private:
    template <typename Change>
    void attr_run(int x, int y, int length, Change change);

    Screen screen_;
    screen_type scrn_buff_{};
    Backend& backend_;
};

// printf into a std::string, of any length.
std::string strprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The key loop of a full-screen view: the cursor at (key_x, 25), typed-ahead keys
// dropped, until a key of `closers` is pressed, which is returned. Any other key beeps;
// an extended key is read whole, so its second code is not taken for a letter.
uint8_t wait_for_keys(Console& con, int key_x, std::string_view closers);

}  // namespace darock
