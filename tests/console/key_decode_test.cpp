#include "console/key_decode.h"

#include <gtest/gtest.h>

#include <deque>

#include "console/attr_map.h"

namespace darock {
namespace {

using Bytes = std::vector<uint8_t>;

// Decodes every event of `events` in turn, each taking what follows it when it asks.
Bytes decode_all(std::deque<TermEvent> events) {
    Bytes out;
    auto next = [&]() -> std::optional<TermEvent> {
        if (events.empty()) return std::nullopt;
        TermEvent e = events.front();
        events.pop_front();
        return e;
    };
    while (!events.empty()) {
        TermEvent e = events.front();
        events.pop_front();
        for (uint8_t b : decode_key(e, next)) out.push_back(b);
    }
    return out;
}

TermEvent k(TermKeyName n) {
    return TermEvent::of_key(n);
}
TermEvent c(char32_t ch) {
    return TermEvent::of_char(ch);
}

TEST(KeyDecode, TerminalKeysBecomePcCodes) {
    struct Case {
        std::deque<TermEvent> in;
        Bytes out;
    };
    using K = TermKeyName;
    const Case cases[] = {
        {{k(K::Home)}, {0, 71}},
        {{k(K::Up)}, {0, 72}},
        {{k(K::PgUp)}, {0, 73}},
        {{k(K::Left)}, {0, 75}},
        {{k(K::Right)}, {0, 77}},
        {{k(K::End)}, {0, 79}},
        {{k(K::Down)}, {0, 80}},
        {{k(K::PgDn)}, {0, 81}},
        {{k(K::Ins)}, {0, 82}},
        {{k(K::Del)}, {0, 83}},
        {{k(K::F1)}, {0, 59}},
        {{k(K::F10)}, {0, 68}},
        {{k(K::Other)}, {0, 0}},
        {{k(K::Backspace)}, {8}},
        {{c(127)}, {8}},
        {{c(8)}, {8}},
        {{k(K::Enter)}, {13}},
        {{c(13)}, {13}},
        {{c(10)}, {13}},
        {{c(27)}, {27}},             // Esc alone
        {{c(27), c('k')}, {0, 37}},  // Alt-K
        {{c(27), c('K')}, {0, 37}},
        {{c(27), c('q')}, {0, 16}},  // Alt-Q
        {{c(27), c('['), c('1'), c(';'), c('5'), c('A'), c('x')}, {0, 0, 'x'}},
        {{c(27), c('O'), c('P')}, {0, 0}},
        {{c(27), c(27)}, {27, 27}},
        {{c('a'), c('Z'), c('5')}, {'a', 'Z', '5'}},
        {{c(U'é')}, {0x82}},
        {{c(U'€')}, {}},  // no glyph in the code page
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(decode_all(cases[i].in), cases[i].out) << "case " << i;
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
