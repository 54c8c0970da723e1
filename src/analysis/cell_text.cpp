#include "analysis/cell_text.h"

#include <cmath>

#include "console/console.h"

namespace darock {

std::string cell_text(const char* fmt, double value, int width) {
    // A value that is not finite has no digits to show: printf would write "nan" or "inf".
    std::string s = std::isfinite(value) ? strprintf(fmt, value) : std::string();
    if (s.empty() || static_cast<int>(s.size()) > width) {
        std::string over(static_cast<size_t>(width > 6 ? width - 6 : 0), ' ');
        return over + kOverText;
    }
    // A small negative value, or a factor stepped back to zero with a rounding error
    // left in it, would print as "-0.0": only digits that are all zero are changed.
    auto minus = s.find('-');
    if (minus != std::string::npos && s.find_first_of("123456789") == std::string::npos)
        s[minus] = ' ';
    return s;
}

}  // namespace darock
