// Turning what the terminal reports into the program's key bytes. Pure: no curses here,
// so tests can feed it anything a terminal may send.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace darock {

enum class TermKeyName {
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    PgUp,
    PgDn,
    Ins,
    Del,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    Backspace,
    Enter,
    Other
};

struct TermEvent {
    bool is_key = false;  // a named key rather than a character
    char32_t ch = 0;      // the character, when !is_key
    TermKeyName key = TermKeyName::Other;
    static TermEvent of_char(char32_t c) { return {false, c, TermKeyName::Other}; }
    static TermEvent of_key(TermKeyName k) { return {true, 0, k}; }
};

// The PC code of a named key (72 for Up ...); 0 for a key without one.
uint8_t pc_code(TermKeyName key);

// Decodes one event. `next_now` returns the event that is already waiting after it, if
// any, without waiting: an Esc followed at once by a letter is Alt plus that letter, an
// Esc followed by '[' or 'O' starts a sequence the terminal library did not know, which
// is swallowed whole and reported as one unknown extended key. An empty result means
// the event gives the program nothing (a character code page 437 cannot show).
std::vector<uint8_t> decode_key(TermEvent ev,
                                const std::function<std::optional<TermEvent>()>& next_now);

}  // namespace darock
