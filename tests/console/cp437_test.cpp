#include "console/cp437.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace darock
