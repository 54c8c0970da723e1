/*
 * Converts between code page 437 bytes and Unicode through the table kCp437: a byte indexes it
 * directly, a character is found by linear search.
 */
#include "console/cp437.h"

namespace darock {

std::string cp437_utf8(uint8_t b) {
    char32_t cp = kCp437[b];
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        // The longest form written, good up to U+FFFF, so table entries have to stay below
        // 0x10000.
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

std::array<char32_t, 256> cp437_glyphs(const std::function<bool(char32_t)>& can_show) {
    std::array<char32_t, 256> g{};
    for (int b = 0; b < 256; ++b) {
        char32_t cp = kCp437[b];
        g[b] = can_show(cp) ? cp : static_cast<char32_t>(cp437_ascii(static_cast<uint8_t>(b)));
    }
    return g;
}

std::string cp437_to_utf8(std::string_view bytes) {
    std::string s;
    for (char c : bytes) s += cp437_utf8(static_cast<uint8_t>(c));
    return s;
}

int unicode_to_cp437(char32_t cp) {
    if (cp < 0x80) return static_cast<int>(cp);
    // A glyph the table holds only at a byte below 0x80 is not found and gives -1.
    for (int b = 0x80; b < 256; ++b)
        if (kCp437[b] == cp) return b;
    return -1;
}

}  // namespace darock
