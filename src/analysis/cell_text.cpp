#include "analysis/cell_text.h"

#include <charconv>
#include <cmath>

#include "console/console.h"

namespace darock {

namespace {

// A cell format is some spaces, then one "%W.Pf" conversion and nothing after it. The
// number is written once, at its precision, and padded to W by hand: this is printf's
// own text (to_chars rounds as printf does), without its parsing on every cell.
struct FixedFormat {
    int lead = 0;       // spaces before the conversion
    int width = 0;      // W
    int precision = 0;  // P
};

bool parse_fixed(const char* fmt, FixedFormat& f) {
    const char* p = fmt;
    while (*p == ' ') ++p;
    f.lead = static_cast<int>(p - fmt);
    if (*p++ != '%') return false;
    auto digits = [&p](int& out) {
        if (*p < '0' || *p > '9') return false;
        out = 0;
        while (*p >= '0' && *p <= '9' && out < 100) out = out * 10 + (*p++ - '0');
        return true;
    };
    if (*p == '0' || !digits(f.width) || *p++ != '.' || !digits(f.precision)) return false;
    return *p == 'f' && p[1] == '\0';
}

std::string over_text(int width) {
    std::string over(static_cast<size_t>(width > 6 ? width - 6 : 0), ' ');
    return over + kOverText;
}

// The text of one finite value, or "" when it is longer than `width`.
std::string fixed_text(const FixedFormat& f, double value, int width) {
    char digits[64];
    auto [end, ec] =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, f.precision);
    // More than 64 characters never fit a cell.
    if (ec != std::errc()) return {};
    const int n = static_cast<int>(end - digits);
    const int pad = f.width > n ? f.width - n : 0;
    if (f.lead + pad + n > width) return {};
    std::string s(static_cast<size_t>(f.lead + pad), ' ');
    s.append(digits, static_cast<size_t>(n));
    return s;
}

}  // namespace

std::string cell_text(const char* fmt, double value, int width) {
    // A value that is not finite has no digits to show: printf would write "nan" or "inf".
    if (!std::isfinite(value)) return over_text(width);
    FixedFormat f;
    std::string s;
    if (parse_fixed(fmt, f)) {
        s = fixed_text(f, value, width);
    } else {
        s = strprintf(fmt, value);
        if (static_cast<int>(s.size()) > width) s.clear();
    }
    if (s.empty()) return over_text(width);
    // A small negative value, or a factor stepped back to zero with a rounding error
    // left in it, would print as "-0.0": only digits that are all zero are changed.
    auto minus = s.find('-');
    if (minus != std::string::npos && s.find_first_of("123456789") == std::string::npos)
        s[minus] = ' ';
    return s;
}

}  // namespace darock
