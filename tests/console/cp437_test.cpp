#include "console/cp437.h"

#include <gtest/gtest.h>

#include <utility>

namespace darock {
namespace {

// The glyphs of the control range and of 0x7F, from the code page chart.
const char32_t kLow[32] = {0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                           0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                           0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                           0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

// 0x80 to 0xFF as UTF-8, row by row of the chart (produced with Python's cp437 codec).
const char* const kHigh =
    "ÇüéâäàåçêëèïîìÄÅ"
    "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    "áíóúñÑªº¿⌐¬½¼¡«»"
    "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧"
    "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    "αßΓπΣσµτΦΘΩδ∞φε∩"
    "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0";

TEST(Cp437, AllBytesHaveTheirGlyphs) {
    for (int b = 0; b < 32; ++b) EXPECT_EQ(cp437_to_unicode(static_cast<uint8_t>(b)), kLow[b]) << b;
    for (int b = 32; b < 127; ++b)
        EXPECT_EQ(cp437_to_unicode(static_cast<uint8_t>(b)), char32_t(b)) << b;
    EXPECT_EQ(cp437_to_unicode(0x7F), char32_t(0x2302));
    std::string high;
    for (int b = 0x80; b < 0x100; ++b) high += cp437_utf8(static_cast<uint8_t>(b));
    EXPECT_EQ(high, kHigh);
}

TEST(Cp437, GlyphsTheScreensUse) {
    EXPECT_EQ(cp437_utf8(0x18), "↑");
    EXPECT_EQ(cp437_utf8(0x19), "↓");
    EXPECT_EQ(cp437_utf8(0x10), "►");
    EXPECT_EQ(cp437_utf8(0x11), "◄");
    EXPECT_EQ(cp437_utf8(177), "▒");
    EXPECT_EQ(cp437_utf8('|'), "|");
}

TEST(Cp437, TypedUnicodeMapsBack) {
    for (int b = 0x80; b < 0x100; ++b)
        EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(static_cast<uint8_t>(b))), b) << b;
    EXPECT_EQ(unicode_to_cp437(U'k'), 'k');
    EXPECT_EQ(unicode_to_cp437(U'€'), -1);
}

// A locale that can show ASCII only (the C locale): every byte is drawn as a printable
// ASCII character, ASCII as itself, and the glyphs the screens draw with as the stand-ins
// that keep their shape: blocks by how much of the cell they fill, lines, arrows.
TEST(Cp437, AsciiStandInsWhereTheLocaleHasNoGlyph) {
    auto ascii_only = cp437_glyphs([](char32_t c) { return c < 0x80; });
    for (int b = 0; b < 256; ++b) {
        EXPECT_GE(ascii_only[b], char32_t(0x20)) << b;
        EXPECT_LE(ascii_only[b], char32_t(0x7E)) << b;
    }
    for (int b = 0x20; b < 0x7F; ++b) EXPECT_EQ(ascii_only[b], char32_t(b)) << b;
    const std::pair<uint8_t, char> shapes[] = {
        {0xDB, '#'}, {0xDF, '\''}, {0xDC, '.'}, {0xB0, '.'}, {0xB1, ':'}, {0xB2, '#'}, {0xB3, '|'},
        {0xBA, '|'}, {0xC4, '-'},  {0xCD, '='}, {0xDA, '+'}, {0xC5, '+'}, {0xD9, '+'}, {0x18, '^'},
        {0x19, 'v'}, {0x10, '>'},  {0x11, '<'}, {0x1A, '>'}, {0x1B, '<'}, {0x81, 'u'}, {0x9A, 'U'},
        {0x82, 'e'}, {0xA4, 'n'},  {0xF8, 'o'}, {0xF1, '+'}, {0x00, ' '}, {0xFF, ' '},
    };
    for (auto [b, c] : shapes) EXPECT_EQ(ascii_only[b], char32_t(c)) << int(b);
    // Where the locale has every glyph, nothing is replaced.
    auto all = cp437_glyphs([](char32_t) { return true; });
    for (int b = 0; b < 256; ++b) EXPECT_EQ(all[b], kCp437[b]) << b;
    // A single-byte locale with the accented letters but no line characters.
    auto latin1 = cp437_glyphs([](char32_t c) { return c < 0x100; });
    EXPECT_EQ(latin1[0x81], char32_t(U'ü'));
    EXPECT_EQ(latin1[0xC4], char32_t('-'));
}

}  // namespace
}  // namespace darock
