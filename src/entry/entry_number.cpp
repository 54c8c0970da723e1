#include "entry/entry_number.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <limits>
#include <system_error>

namespace darock {

namespace {

// from_chars takes no '+' and no leading blanks; both are allowed in an entry (blanks
// only where the caller has not already taken a leading blank as an empty entry).
const char* skip_lead(const char* p, bool& negative) {
    while (*p == ' ') ++p;
    negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    return p;
}

}  // namespace

bool entry_double(const char* text, double& value) {
    bool negative = false;
    const char* p = skip_lead(text, negative);
    const char* end = p + std::strlen(p);
    // A second sign ("--5", "+-5") is no number; from_chars would take the '-'.
    if (*p == '+' || *p == '-') return false;
    double v = 0.0;
    auto [next, ec] = std::from_chars(p, end, v, std::chars_format::general);
    if (next == p) return false;  // nothing of a number consumed
    if (ec == std::errc::result_out_of_range) {
        // Ten characters reach beyond a double only through the exponent: a negative
        // one is as good as zero, a positive one is refused by every range test.
        const char* e = std::find_if(p, next, [](char c) { return c == 'e' || c == 'E'; });
        bool tiny = e != next && e + 1 != next && e[1] == '-';
        v = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    value = negative ? -v : v;
    return true;
}

long entry_long(const char* text) {
    bool negative = false;
    const char* p = skip_lead(text, negative);
    const char* end = p + std::strlen(p);
    if (*p == '+' || *p == '-') return 0;
    unsigned long v = 0;
    auto [next, ec] = std::from_chars(p, end, v, 10);
    if (next == p) return 0;
    if (ec == std::errc::result_out_of_range || v > static_cast<unsigned long>(LONG_MAX))
        return negative ? LONG_MIN : LONG_MAX;
    return negative ? -static_cast<long>(v) : static_cast<long>(v);
}

}  // namespace darock
