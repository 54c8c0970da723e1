// Turning what the terminal reports into the program's key bytes. Pure: no curses here,
// so tests can feed it anything a terminal may send.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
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

// One thing the terminal library hands over: a key it recognised by name, or one byte
// as the terminal sent it (characters arrive as their UTF-8 bytes, sequences the
// library did not know as their bytes one by one).
struct TermEvent {
    bool is_key = false;  // a named key rather than a byte
    uint8_t byte = 0;     // the byte, when !is_key
    TermKeyName key = TermKeyName::Other;
    static TermEvent of_byte(uint8_t b) { return {false, b, TermKeyName::Other}; }
    static TermEvent of_key(TermKeyName k) { return {true, 0, k}; }
};

// The PC code of a named key (72 for Up ...); 0 for a key without one.
uint8_t pc_code(TermKeyName key);

// Where the events come from. `next(false)` returns only an event that is already
// there, without waiting; `next(true)` waits for one.
class TermEventSource {
  public:
    virtual ~TermEventSource() = default;
    virtual std::optional<TermEvent> next(bool block) = 0;
};

struct DecodedKey {
    std::vector<uint8_t> bytes;  // may be empty: the event gives the program nothing
    bool suspend = false;        // Ctrl-Z: the terminal is to be handed back to the shell
};

// Reads events and turns each key into its bytes: plain keys as their code page 437 byte,
// extended keys as a zero byte and the PC code.
//
// A sequence is read from what already waits behind its first byte and never waited for:
// the terminal sends a key's bytes together, and the terminal library has already waited
// the escape delay after an Esc. Whatever follows a key is left for the next one, so an
// Esc and a key arriving together stay two keys.
//
// Characters are read as UTF-8 whatever the locale says (a terminal under LANG=C sends
// UTF-8 all the same). A byte with the high bit set that does not begin a well-formed
// character is a meta byte: Alt plus the key of its low seven bits.
class KeyDecoder {
  public:
    explicit KeyDecoder(TermEventSource& source) : source_(source) {}

    // The next key; waits for it when `block`, otherwise nothing when none is there.
    std::optional<DecodedKey> decode(bool block);

  private:
    std::optional<TermEvent> peek(std::size_t i);  // i-th event after the current one
    void drop(std::size_t n) { ahead_.erase(ahead_.begin(), ahead_.begin() + n); }
    DecodedKey after_esc();
    DecodedKey sequence(bool csi);
    DecodedKey high_byte(uint8_t lead);

    TermEventSource& source_;
    std::deque<TermEvent> ahead_;  // read from the source, not yet decoded
};

}  // namespace darock
