#include "console/key_decode.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "console/attr_map.h"

namespace darock {
namespace {

using Bytes = std::vector<uint8_t>;

// What the terminal library hands over, in bursts: the events of one burst arrive
// together (one key, or keys typed in one packet); the next burst comes only when the
// decoder waits for it, as after a pause of the user.
struct Bursts : TermEventSource {
    std::deque<std::deque<TermEvent>> bursts;
    std::optional<TermEvent> next(bool block) override {
        if (block)
            while (!bursts.empty() && bursts.front().empty()) bursts.pop_front();
        if (bursts.empty() || bursts.front().empty()) return std::nullopt;
        TermEvent e = bursts.front().front();
        bursts.front().pop_front();
        return e;
    }
};

struct Decoded {
    Bytes bytes;
    int suspends = 0;
};

Decoded decode_all(std::deque<std::deque<TermEvent>> bursts) {
    Bursts src;
    src.bursts = std::move(bursts);
    KeyDecoder dec(src);
    Decoded out;
    while (auto k = dec.decode(true)) {
        out.bytes.insert(out.bytes.end(), k->bytes.begin(), k->bytes.end());
        out.suspends += k->suspend ? 1 : 0;
    }
    return out;
}

// One burst of raw bytes.
std::deque<TermEvent> raw(std::string_view s) {
    std::deque<TermEvent> d;
    for (char ch : s) d.push_back(TermEvent::of_byte(static_cast<uint8_t>(ch)));
    return d;
}

TermEvent k(TermKeyName n) {
    return TermEvent::of_key(n);
}

std::string shown(std::string_view s) {
    std::string out;
    for (char ch : s) {
        auto b = static_cast<uint8_t>(ch);
        if (b == 27)
            out += "ESC ";
        else if (b < 32 || b >= 127)
            out += "\\x" + std::to_string(b) + " ";
        else
            out += std::string(1, ch) + " ";
    }
    return out;
}

TEST(KeyDecode, KeysTheLibraryNamed) {
    using K = TermKeyName;
    const std::pair<TermKeyName, Bytes> cases[] = {
        {K::Home, {0, 71}},  {K::Up, {0, 72}},  {K::PgUp, {0, 73}},  {K::Left, {0, 75}},
        {K::Right, {0, 77}}, {K::End, {0, 79}}, {K::Down, {0, 80}},  {K::PgDn, {0, 81}},
        {K::Ins, {0, 82}},   {K::Del, {0, 83}}, {K::F1, {0, 59}},    {K::F10, {0, 68}},
        {K::Other, {0, 0}},  {K::Enter, {13}},  {K::Backspace, {8}},
    };
    for (const auto& [key, out] : cases)
        EXPECT_EQ(decode_all({{k(key)}}).bytes, out) << static_cast<int>(key);
}

// Every form a terminal sends for the keys with PC codes: xterm's normal and application
// cursor modes, the VT220 and rxvt editing keys, the Linux console's F1 to F5, and the
// xterm forms with a modifier, of which only the key counts.
TEST(KeyDecode, EscapeSequencesOfEveryForm) {
    struct Case {
        uint8_t code;
        std::vector<std::string_view> forms;
    };
    const Case cases[] = {
        {72, {"\x1b[A", "\x1bOA", "\x1b[1;3A", "\x1b[1;5A", "\x1b[1;2A", "\x1bO3A"}},
        {80, {"\x1b[B", "\x1bOB", "\x1b[1;3B"}},
        {77, {"\x1b[C", "\x1bOC", "\x1b[1;5C"}},
        {75, {"\x1b[D", "\x1bOD", "\x1b[1;6D"}},
        {71, {"\x1b[H", "\x1bOH", "\x1b[1~", "\x1b[7~", "\x1b[1;3H", "\x1b[1;5~"}},
        {79, {"\x1b[F", "\x1bOF", "\x1b[4~", "\x1b[8~", "\x1b[1;2F"}},
        {73, {"\x1b[5~", "\x1b[5;3~"}},
        {81, {"\x1b[6~", "\x1b[6;5~"}},
        {82, {"\x1b[2~", "\x1b[2;3~"}},
        {83, {"\x1b[3~", "\x1b[3;5~"}},
        {59, {"\x1bOP", "\x1b[11~", "\x1b[[A", "\x1b[1;2P", "\x1b[P"}},
        {60, {"\x1bOQ", "\x1b[12~", "\x1b[[B", "\x1b[1;5Q"}},
        {61, {"\x1bOR", "\x1b[13~", "\x1b[[C"}},
        {62, {"\x1bOS", "\x1b[14~", "\x1b[[D", "\x1b[1;3S"}},
        {63, {"\x1b[15~", "\x1b[[E", "\x1b[15;2~"}},
        {64, {"\x1b[17~"}},
        {65, {"\x1b[18~"}},
        {66, {"\x1b[19~"}},
        {67, {"\x1b[20~"}},
        {68, {"\x1b[21~", "\x1b[21;5~"}},
        // Keys without a PC code, and reports no key sends: one unknown extended key.
        {0, {"\x1b[23~", "\x1b[24;2~", "\x1b[Z", "\x1b[E", "\x1b[?1;2c", "\x1b[<0;10;5M"}},
    };
    for (const auto& c : cases)
        for (std::string_view form : c.forms) {
            EXPECT_EQ(decode_all({raw(form)}).bytes, Bytes({0, c.code})) << shown(form);
            // What follows in the same burst is a key of its own.
            std::string then = std::string(form) + "x";
            EXPECT_EQ(decode_all({raw(then)}).bytes, Bytes({0, c.code, 'x'})) << shown(then);
        }
}

TEST(KeyDecode, KeypadInApplicationMode) {
    const std::pair<std::string_view, Bytes> cases[] = {
        {"\x1bOM", {13}},  {"\x1bOp", {'0'}}, {"\x1bOy", {'9'}},
        {"\x1bOk", {'+'}}, {"\x1bOm", {'-'}}, {"\x1bOn", {'.'}},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(decode_all({raw(in)}).bytes, out) << shown(in);
}

// An Esc keeps its meaning whatever follows it in the same burst: a named key, another
// Esc, a control key or a character beyond ASCII are keys of their own after it. A letter
// makes it Alt plus that letter; an Esc with nothing after it in its burst is an Esc.
TEST(KeyDecode, EscAndWhatFollowsIt) {
    using K = TermKeyName;
    struct Case {
        std::deque<std::deque<TermEvent>> in;
        Bytes out;
        const char* what;
    };
    const Case cases[] = {
        {{raw("\x1b")}, {27}, "Esc alone"},
        {{{TermEvent::of_byte(27), k(K::Home)}}, {27, 0, 71}, "Esc and Home the library knew"},
        {{{TermEvent::of_byte(27), k(K::Up)}}, {27, 0, 72}, "Esc and Up the library knew"},
        {{raw("\x1b\x1bOH")}, {27, 0, 71}, "Esc and Home in one packet"},
        {{raw("\x1b\x1b[A")}, {27, 0, 72}, "Esc and Up in one packet"},
        {{raw("\x1b\x1b[1;5A")}, {27, 0, 72}, "Esc and Ctrl-Up in one packet"},
        {{raw("\x1b\x1b")}, {27, 27}, "two Escs"},
        {{raw("\x1b"), raw("\x1b")}, {27, 27}, "two Escs one after the other"},
        {{raw("\x1b\r")}, {27, 13}, "Esc and Enter"},
        {{raw("\x1b\x03")}, {27, 27}, "Esc and Ctrl-C"},
        {{raw("\x1b\xc3\xa9")}, {27, 0x82}, "Esc and e acute"},
        {{raw("\x1b"), raw("[A")}, {27, '[', 'A'}, "Esc, and later [ and A"},
        {{raw("\x1bk")}, {0, 37}, "Alt-K"},
        {{raw("\x1bK")}, {0, 37}, "Alt-Shift-K"},
        {{raw("\x1bq")}, {0, 16}, "Alt-Q"},
        {{raw("\x1b"
              "1")},
         {0, 0},
         "Alt-1, no PC code"},
        {{raw("\x1bO")}, {0, 24}, "Alt-O"},
        {{raw("\x1b[")}, {0, 0}, "Alt-[, no PC code"},
        {{raw("\x1b[1;")}, {0, 0}, "a sequence cut short"},
        {{raw("\x1b[1\r")}, {0, 0, 13}, "a sequence cut short by Enter"},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_all(c.in).bytes, c.out) << c.what;
}

// Characters as UTF-8, to their code page 437 byte; a high byte that begins no
// well-formed character is a meta byte, Alt plus its low seven bits (0xEB = 0x80 | 'k').
TEST(KeyDecode, CharactersAndMetaBytes) {
    struct Case {
        std::string in;
        Bytes out;
        const char* what;
    };
    const Case cases[] = {
        {"aZ5", {'a', 'Z', '5'}, "ASCII"},
        {"\xc3\xa9", {0x82}, "e acute, two bytes"},
        {"Z\xc3\xbcrich", {'Z', 0x81, 'r', 'i', 'c', 'h'}, "u umlaut"},
        {"\xe2\x94\x80", {0xC4}, "a line character, three bytes"},
        {"\xe2\x82\xac", {}, "the euro sign, no glyph in the code page"},
        {"\xf0\x9f\x98\x80", {}, "four bytes, no glyph"},
        {"\xeb", {0, 37}, "Alt-K as the meta byte"},
        {std::string("\xeb") + "a", {0, 37, 'a'}, "the meta byte, then a letter"},
        {"\xf1", {0, 16}, "Alt-Q as a meta byte"},
        {"\xe9", {0, 23}, "Alt-I as a meta byte"},
        {"\xe1\x80", {0, 30, 0, 0}, "a character cut short: meta bytes"},
        {"\xe0\x80\x80", {0, 0, 0, 0, 0, 0}, "an overlong form: meta bytes"},
        {"\xed\xa0\x80", {0, 50, 0, 0, 0, 0}, "a surrogate: meta bytes"},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_all({raw(c.in)}).bytes, c.out) << c.what;
}

// Raw mode hands Ctrl-C, Ctrl-Z and Ctrl-\ to the program as bytes: Ctrl-C cancels like
// Esc, Ctrl-Z asks for a suspend and gives no key, Ctrl-\ gives nothing.
TEST(KeyDecode, ControlKeys) {
    struct Case {
        std::string_view in;
        Bytes out;
        int suspends;
    };
    const Case cases[] = {
        {"\x03", {27}, 0},
        {"\x1a", {}, 1},
        {"\x1c", {}, 0},
        {std::string_view("\0", 1), {}, 0},
        {"\x7f", {8}, 0},
        {"\b", {8}, 0},
        {"\n", {13}, 0},
        {"\r", {13}, 0},
        {"\t", {9}, 0},
        {"a\x1a"
         "b",
         {'a', 'b'},
         1},
    };
    for (const auto& c : cases) {
        Decoded d = decode_all({raw(c.in)});
        EXPECT_EQ(d.bytes, c.out) << shown(c.in);
        EXPECT_EQ(d.suspends, c.suspends) << shown(c.in);
    }
}

TEST(AttrMap, ColourBitsSwapRedAndBlue) {
    // PC blue 1 -> terminal blue 4; PC red 4 -> terminal red 1; green and grey stay.
    const int expected[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int pc = 0; pc < 8; ++pc) EXPECT_EQ(pc_to_term_colour(pc), expected[pc]) << pc;
}

TEST(AttrMap, LooksOfTheAttributesInUse) {
    struct Case {
        uint8_t attr;
        int colours;
        bool can_blink;
        TermLook look;
    };
    const Case cases[] = {
        {7, 16, true, {7, 0, false, false, false, false}},
        {112, 16, true, {0, 7, false, false, false, false}},
        {240, 16, true, {0, 7, false, true, false, false}},
        {240, 16, false, {0, 15, false, false, false, true}},
        {240, 8, false, {0, 7, true, false, false, true}},
        {15, 16, true, {15, 0, false, false, false, false}},
        {15, 8, true, {7, 0, true, false, false, false}},
        {1, 16, true, {4, 0, false, false, false, false}},
        {112, 0, true, {7, 0, false, false, true, false}},
        {1, 0, true, {7, 0, false, false, false, true}},
        {15, 0, true, {7, 0, true, false, false, false}},
        {240, 0, false, {7, 0, true, false, true, true}},
    };
    for (const auto& c : cases) {
        TermLook l = term_look(c.attr, c.colours, c.can_blink);
        EXPECT_EQ(l.fg, c.look.fg) << int(c.attr) << "/" << c.colours;
        EXPECT_EQ(l.bg, c.look.bg) << int(c.attr) << "/" << c.colours;
        EXPECT_EQ(l.bold, c.look.bold) << int(c.attr) << "/" << c.colours;
        EXPECT_EQ(l.blink, c.look.blink) << int(c.attr) << "/" << c.colours;
        EXPECT_EQ(l.reverse, c.look.reverse) << int(c.attr) << "/" << c.colours;
        EXPECT_EQ(l.underline, c.look.underline) << int(c.attr) << "/" << c.colours;
    }
}

}  // namespace
}  // namespace darock
