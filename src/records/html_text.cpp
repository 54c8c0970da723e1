/*
 * Makes text fit for an HTML page or a CSS string, and writes day numbers as minute stamps. Both
 * escapers run on each_char, which decodes UTF-8 and hands over one character at a time, or -1 for
 * a bad byte; they then choose between the original bytes, an escape and U+FFFD.
 */
#include "records/html_text.h"

#include <cmath>
#include <cstdint>

#include "console/console.h"
#include "station/verdict.h"

namespace darock {

namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";

// Calls `put(code point, bytes)` for each character of valid UTF-8 and `put(-1, "")` for each
// byte that is not one.
template <typename Put>
void each_char(const std::string& s, Put put) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits give the length; a stray continuation byte gives 0 and is
        // refused. C2 B0 has length 2 and decodes as (0x02 << 6) | 0x30 = 0xB0, the degree sign.
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        uint32_t cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
        bool ok = len > 0 && i + static_cast<size_t>(len) <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            unsigned char d = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            ok = (d & 0xC0) == 0x80;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Overlong forms, surrogates and code points beyond U+10FFFF are not UTF-8.
        static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (ok && (cp < kMin[len] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)) ok = false;
        if (!ok) {
            put(-1, std::string());
            // Skipping one byte, not the claimed length, saves what follows: E2 41 gives one
            // U+FFFD and then "A".
            ++i;
            continue;
        }
        put(static_cast<int64_t>(cp), s.substr(i, static_cast<size_t>(len)));
        i += static_cast<size_t>(len);
    }
}

// Also covers the noncharacters, U+FDD0 to U+FDEF and the last two code points of each plane.
bool is_control(int64_t cp) {
    return (cp < 0x20 && cp != '\t' && cp != '\n') || (cp >= 0x7F && cp <= 0x9F) ||
           (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE;
}

}  // namespace

std::string html_escape(const std::string& s) {
    std::string o;
    o.reserve(s.size());
    each_char(s, [&](int64_t cp, const std::string& bytes) {
        if (cp < 0 || is_control(cp)) {
            o += kReplacement;
            return;
        }
        switch (cp) {
            case '&':
                o += "&amp;";
                break;
            case '<':
                o += "&lt;";
                break;
            case '>':
                o += "&gt;";
                break;
            case '"':
                o += "&quot;";
                break;
            case '\'':
                o += "&#39;";
                break;
            default:
                o += bytes;
        }
    });
    return o;
}

std::string css_string(const std::string& s) {
    std::string o;
    each_char(s, [&](int64_t cp, const std::string& bytes) {
        // A raw line end would break off a CSS string, so it becomes a space, as does a tab.
        if (cp < 0 || is_control(cp) || cp == '\t' || cp == '\n') {
            o += cp == '\t' || cp == '\n' ? " " : kReplacement;
            return;
        }
        // The space ends the hex escape and is swallowed by CSS. Without it a quote followed by
        // "A" would read as the single escape \22A.
        if (cp == '"' || cp == '\\' || cp == '<' || cp == '>' || cp == '&' || cp == '\'')
            o += strprintf("\\%x ", static_cast<unsigned>(cp));
        else
            o += bytes;
    });
    return o;
}

std::string minute_text(double days) {
    double whole = std::floor(days);
    long minutes = std::lround((days - whole) * 1440.0);
    // Rounding can reach a full day: 23:59:40 is 1439.67 minutes, which rounds to 1440 and becomes
    // 00:00 of the next day.
    if (minutes >= 1440) {
        whole += 1;
        minutes -= 1440;
    }
    return day_date(whole) + strprintf("T%02ld:%02ld", minutes / 60, minutes % 60);
}

}  // namespace darock
