// The text of one value cell: a number in its cell's format, kept inside the cell.
#pragma once

#include <string>

namespace darock {

inline constexpr const char* kOverText = "*over*";

// `value` formatted with `fmt` (one double conversion). A text that rounds to zero
// loses its minus sign ("-0.000" is shown as " 0.000"), and a text longer than `width`
// is replaced by "*over*" right-aligned in `width` columns, so no value ever runs into
// the frame or the next cell. So is a value that is not finite (NaN, infinity).
std::string cell_text(const char* fmt, double value, int width);

}  // namespace darock
