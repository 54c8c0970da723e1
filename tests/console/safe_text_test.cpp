// The one sanitizer every writer uses: what each output form makes of the bytes a file can
// hold, and what may be stored.
#include "console/safe_text.h"

#include <gtest/gtest.h>

#include "console/cp437.h"

namespace darock {
namespace {

TEST(SafeText, EachFormOfHostileText) {
    struct Case {
        const char* in;
        const char* terminal;
        const char* xml;
        const char* screen;
    } cases[] = {
        {"KDAR", "KDAR", "KDAR", "KDAR"},
        // ESC [ 2 J and an OSC 52 clipboard write ended by BEL.
        {"\x1b[2J\x1b]52;c;aGVsbG8=\a", "^[[2J^[]52;c;aGVsbG8=^G", "^[[2J^[]52;c;aGVsbG8=^G",
         "^[[2J^[]52;c;aGVsbG8=^G"},
        {"a\nb\rc\td", "a^Jb^Mc^Id", "a^Jb^Mc^Id", "a^Jb^Mc^Id"},
        {"del\x7f", "del^?", "del^?", "del^?"},
        // The C1 control CSI (U+009B) in UTF-8, which some terminals act on.
        {"x\xc2\x9b"
         "y",
         "xM-^[y", "xM-^[y", "xM-^[y"},
        // Latin-1 "cafe" with e acute: not UTF-8, so U+FFFD; the screen shows '?'.
        {"caf\xe9", "caf\xef\xbf\xbd", "caf\xef\xbf\xbd", "caf?"},
        // UTF-8 e acute: kept; code page 437 byte 0x82 on the screen.
        {"caf\xc3\xa9", "caf\xc3\xa9", "caf\xc3\xa9", "caf\x82"},
        {"<a & 'b'>\"", "<a & 'b'>\"", "&lt;a &amp; &#39;b&#39;&gt;&quot;", "<a & 'b'>\""},
        // An overlong slash and a UTF-16 surrogate are no UTF-8 either.
        {"\xc0\xaf\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd",
         "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd", "?????"},
        // U+FFFF is no XML character.
        {"\xef\xbf\xbf", "\xef\xbf\xbf", "\xef\xbf\xbd", "?"},
        // A character code page 437 lacks (the euro sign).
        {"\xe2\x82\xac"
         "5",
         "\xe2\x82\xac"
         "5",
         "\xe2\x82\xac"
         "5",
         "?5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(terminal_text(c.in), c.terminal) << c.in;
        EXPECT_EQ(xml_text(c.in), c.xml) << c.in;
        EXPECT_EQ(screen_text(c.in), c.screen) << c.in;
        // Whatever went in, every form is valid UTF-8 without a control character (the
        // screen's form is code page 437 bytes, control-free).
        EXPECT_EQ(text_fault(terminal_text(c.in)), "") << c.in;
        EXPECT_EQ(text_fault(xml_text(c.in)), "") << c.in;
        for (char b : screen_text(c.in)) EXPECT_GE(static_cast<unsigned char>(b), 32) << c.in;
    }
}

TEST(SafeText, WhatMayBeStored) {
    EXPECT_EQ(text_fault(""), "");
    EXPECT_EQ(text_fault("Water tower, \xc3\xa9glise"), "");
    EXPECT_EQ(text_fault("caf\xe9"), "is not valid UTF-8");
    EXPECT_EQ(text_fault("a\tb"), "holds a control character");
    EXPECT_EQ(text_fault("\x1b[2J"), "holds a control character");
    EXPECT_EQ(text_fault("x\xc2\x85"), "holds a control character");  // NEL
    EXPECT_EQ(text_fault(std::string("a\0b", 3)), "holds a control character");
    EXPECT_TRUE(valid_utf8("\xf4\x8f\xbf\xbf"));   // U+10FFFF
    EXPECT_FALSE(valid_utf8("\xf4\x90\x80\x80"));  // above it
    EXPECT_FALSE(valid_utf8("\xe2\x82"));          // cut short
    EXPECT_EQ(utf8_repaired("ok \xc3\xa9"), "ok \xc3\xa9");
    EXPECT_EQ(utf8_repaired("a\xff"
                            "b"),
              "a\xef\xbf\xbd"
              "b");
}

// Every byte an array data file's location can hold (32 to 255) goes to UTF-8 and back as it
// was; the UTF-8 is storable text.
TEST(SafeText, Cp437LocationRoundTripsByteForByte) {
    std::string all;
    for (int b = 32; b < 256; ++b) all += static_cast<char>(b);
    std::string u = cp437_text_to_utf8(all);
    EXPECT_EQ(text_fault(u), "");
    EXPECT_EQ(utf8_to_cp437_text(u), all);
    // 0x82 is e acute, 0xF1 plus-minus, 0x7F the house glyph.
    EXPECT_EQ(cp437_text_to_utf8("\x82\xf1\x7f"), "\xc3\xa9\xc2\xb1\xe2\x8c\x82");
    // An older file's raw code page 437 bytes (no UTF-8) go back unchanged.
    EXPECT_EQ(utf8_to_cp437_text("CAF\x90"), "CAF\x90");
    // A character without a byte, and a control character, become '?'.
    EXPECT_EQ(utf8_to_cp437_text("\xe2\x82\xac\n"), "??");
}

}  // namespace
}  // namespace darock
