#include "analysis/cell_text.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace darock {

std::string cell_text(const char* fmt, double value, int width) {
    char buf[400];  // the widest double in %f is about 320 characters
    // A value that is not finite has no digits to show: printf would write "nan" or "inf".
    int n = std::isfinite(value) ? std::snprintf(buf, sizeof buf, fmt, value) : -1;
    if (n < 0 || n >= static_cast<int>(sizeof buf) || n > width) {
        std::string over(static_cast<size_t>(width > 6 ? width - 6 : 0), ' ');
        return over + kOverText;
    }
    std::string s(buf, static_cast<size_t>(n));
    // A small negative value, or a factor stepped back to zero with a rounding error
    // left in it, would print as "-0.0": only digits that are all zero are changed.
    auto minus = s.find('-');
    if (minus != std::string::npos && s.find_first_of("123456789") == std::string::npos)
        s[minus] = ' ';
    return s;
}

}  // namespace darock
