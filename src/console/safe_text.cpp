/*
 * Checks, repairs and converts text for the terminal, XML and the code page 437 screen. decode
 * reads one UTF-8 character, and each walks a string with it, handing every code point to a
 * lambda; the converters differ mainly in what that lambda appends. Control characters are spelled
 * out by caret in the terminal, XML and screen forms, reported by text_fault and kept by
 * utf8_repaired. The last two functions translate between UTF-8 and code page bytes, where bytes
 * below 0x20 stand for glyphs.
 */
#include "console/safe_text.h"

#include <cstdint>

#include "console/cp437.h"

namespace darock {

namespace {

// The length of the well-formed UTF-8 sequence at s[i] with its code point, or 0 when the
// byte there starts none.
size_t decode(std::string_view s, size_t i, char32_t& cp) {
    auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    uint8_t c = b(i);
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    size_t n = 0;
    // The smallest code point that needs n bytes. It exposes overlong forms: E0 81 81 decodes to
    // 0x41, below 0x800, and is refused.
    char32_t min = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
        min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
        min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
        min = 0x10000;
    } else {
        // Continuation bytes, C0 and C1 (which could only begin overlong forms) and F5 upward
        // (past U+10FFFF) start no character.
        return 0;
    }
    // Has to come before the loop, because indexing a string_view is not bounds-checked.
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

// Does not check cp, so the caller must pass a valid code point. U+00E9 takes the two-byte branch
// and becomes C3 A9.
void encode(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

constexpr char32_t kReplacement = 0xFFFD;

// The byte of a glyph of the code page, the control bytes' glyphs included; -1 for none.
int cp437_byte(char32_t cp) {
    if (cp >= 0x20 && cp < 0x7F) return static_cast<int>(cp);
    // Starts at 1 so that a zero byte is never the answer. Printable ASCII was settled above and
    // is skipped; 0x7F goes through the table like the control bytes.
    for (int b = 1; b < 256; ++b)
        if ((b < 0x20 || b >= 0x7F) && kCp437[static_cast<size_t>(b)] == cp) return b;
    return -1;
}

bool is_control(char32_t cp) {
    return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F);
}

// "^[" for ESC, "^?" for DEL, "M-^[" for the C1 control 0x9B: as cat -v shows them.
void caret(char32_t cp, std::string& out) {
    if (cp >= 0x80) {
        out += "M-";
        cp -= 0x80;
    }
    out += '^';
    // Holds only for code points that is_control accepts: 0x9B less 0x80 is 0x1B, and adding 0x40
    // gives 0x5B, '['.
    out += cp == 0x7F ? '?' : static_cast<char>(cp + 0x40);
}

// Every character of `s` (U+FFFD for a byte that starts no sequence) through `put`.
template <typename Put>
void each(std::string_view s, Put put) {
    for (size_t i = 0; i < s.size();) {
        char32_t cp = 0;
        size_t n = decode(s, i, cp);
        if (n == 0) {
            put(kReplacement);
            // Skips a single byte, not the length the lead byte promised, so good text right after
            // a broken sequence survives: E2 82 41 gives two U+FFFD and then 'A'.
            ++i;
        } else {
            put(cp);
            i += n;
        }
    }
}

}  // namespace

bool valid_utf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        char32_t cp = 0;
        size_t n = decode(s, i, cp);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// An empty result means neither fault was found. Tabs and line breaks count as control characters,
// and bad UTF-8 is reported ahead of them.
std::string text_fault(std::string_view s) {
    if (!valid_utf8(s)) return "is not valid UTF-8";
    bool control = false;
    each(s, [&](char32_t cp) { control = control || is_control(cp); });
    return control ? "holds a control character" : "";
}

std::string utf8_repaired(std::string_view s) {
    if (valid_utf8(s)) return std::string(s);
    std::string out;
    each(s, [&](char32_t cp) { encode(cp, out); });
    return out;
}

std::string terminal_text(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    each(s, [&](char32_t cp) {
        if (is_control(cp))
            caret(cp, out);
        else
            encode(cp, out);
    });
    return out;
}

std::string xml_text(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    // The returns leave the lambda for this one character, not xml_text. Line breaks and tabs take
    // the caret form too, a newline becoming "^J".
    each(s, [&](char32_t cp) {
        switch (cp) {
            case '&':
                out += "&amp;";
                return;
            case '<':
                out += "&lt;";
                return;
            case '>':
                out += "&gt;";
                return;
            case '"':
                out += "&quot;";
                return;
            case '\'':
                out += "&#39;";
                return;
            default:
                break;
        }
        // U+FFFE and U+FFFF are not XML characters either.
        if (is_control(cp))
            caret(cp, out);
        else if (cp == 0xFFFE || cp == 0xFFFF)
            encode(kReplacement, out);
        else
            encode(cp, out);
    });
    return out;
}

std::string screen_text(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    each(s, [&](char32_t cp) {
        if (is_control(cp)) {
            caret(cp, out);
            return;
        }
        int b = cp < 0x80 ? static_cast<int>(cp) : unicode_to_cp437(cp);
        // Controls have already returned, so a value below 0x20 here is the -1 of a character the
        // code page lacks.
        out += b < 0x20 ? '?' : static_cast<char>(b);
    });
    return out;
}

std::string cp437_text_to_utf8(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        uint8_t b = static_cast<uint8_t>(c);
        // The same range that cp437_byte passes unchanged, so both directions agree on which bytes
        // go through the table.
        if (b >= 0x20 && b < 0x7F)
            out += c;
        else
            encode(cp437_to_unicode(b), out);
    }
    return out;
}

std::string utf8_to_cp437_text(std::string_view s) {
    // Older darock kept a location's code page 437 bytes as they were: such text is no UTF-8
    // and goes back as it is.
    if (!valid_utf8(s)) return std::string(s);
    std::string out;
    each(s, [&](char32_t cp) {
        // Unlike the lookup in screen_text, this one also finds the glyphs of bytes 1 to 31, so
        // the result may hold such bytes and only a negative value means no match.
        int b = cp437_byte(cp);
        out += b < 0 ? '?' : static_cast<char>(b);
    });
    return out;
}

}  // namespace darock
