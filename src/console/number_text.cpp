/*
 * Reads a number off the front of a text and reports where it stops. Both readers skip blanks,
 * take a sign and scan digits, one then converting to a double with from_chars, the other building
 * a long digit by digit. The entry functions check from the reader's end index that only blanks
 * remain, and write the caller's value only after that.
 */
#include "console/number_text.h"

#include <charconv>
#include <climits>
#include <limits>
#include <system_error>

namespace darock {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

std::size_t skip_blanks(std::string_view s, std::size_t i) {
    while (i < s.size() && is_blank(s[i])) ++i;
    return i;
}

}  // namespace

bool blank_from(std::string_view text, std::size_t pos) {
    return skip_blanks(text, pos) >= text.size();
}

NumberText leading_number(std::string_view s) {
    NumberText r;
    std::size_t i = skip_blanks(s, 0);
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    const std::size_t start = i;
    std::size_t digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    // Digits on both sides of the point are counted together, so "5." and ".5" are numbers and "."
    // is not.
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return r;
    bool negative_exponent = false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        // j looks ahead, and i follows only once a digit is seen: "2e+" ends at index 1, leaving
        // "e+" as trailing text.
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) negative_exponent = s[j++] == '-';
        if (j < s.size() && is_digit(s[j])) {
            while (j < s.size() && is_digit(s[j])) ++j;
            i = j;
        } else {
            negative_exponent = false;
        }
    }
    // from_chars takes neither a '+' nor a locale's decimal comma: the sign is handled
    // above and the text is already known to be a number.
    double v = 0.0;
    auto res = std::from_chars(s.data() + start, s.data() + i, v, std::chars_format::general);
    // from_chars reports too large and too small with the same code, so the exponent's sign
    // decides: 1e999 gives infinity, 1e-999 zero.
    if (res.ec == std::errc::result_out_of_range)
        v = negative_exponent ? 0.0 : std::numeric_limits<double>::infinity();
    r.found = true;
    r.value = negative ? -v : v;
    r.end = i;
    return r;
}

WholeText leading_whole(std::string_view s) {
    WholeText r;
    std::size_t i = skip_blanks(s, 0);
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    const std::size_t start = i;
    unsigned long v = 0;
    bool pinned = false;
    for (; i < s.size() && is_digit(s[i]); ++i) {
        unsigned d = static_cast<unsigned>(s[i] - '0');
        // Tested before multiplying, so v cannot pass LONG_MAX. The scan goes on after pinning to
        // put the end past the last digit.
        if (v > (static_cast<unsigned long>(LONG_MAX) - d) / 10)
            pinned = true;
        else
            v = v * 10 + d;
    }
    if (i == start) return r;
    r.found = true;
    r.end = i;
    if (pinned)
        r.value = negative ? LONG_MIN : LONG_MAX;
    else
        r.value = negative ? -static_cast<long>(v) : static_cast<long>(v);
    return r;
}

bool entry_double(std::string_view text, double& value) {
    NumberText n = leading_number(text);
    if (!n.found || !blank_from(text, n.end)) return false;
    value = n.value;
    return true;
}

bool entry_long(std::string_view text, long& value) {
    WholeText n = leading_whole(text);
    if (!n.found || !blank_from(text, n.end)) return false;
    value = n.value;
    return true;
}

}  // namespace darock
