// Numbers read from text: the one reader behind the entries, the array data file, the S
// readings and the guide's key word search. It reads the same whatever the locale.
#pragma once

#include <cstddef>
#include <string_view>

namespace darock {

// The number that starts `text` after blanks (spaces, tabs): an optional sign, digits with
// at most one point (at least one digit), and an exponent only where digits follow its
// letter. No "nan" or "inf": those are not numbers here.
struct NumberText {
    bool found = false;   // false when no digit stands where the number should
    double value = 0.0;   // beyond a double: infinity with the sign; below it: zero
    std::size_t end = 0;  // index just past the number (0 when none)
};
NumberText leading_number(std::string_view text);

// The whole number that starts `text` after blanks: an optional sign and the digits.
// Values beyond the long range are pinned to its ends.
struct WholeText {
    bool found = false;
    long value = 0;
    std::size_t end = 0;
};
WholeText leading_whole(std::string_view text);

// True when `text` from `pos` on holds blanks only.
bool blank_from(std::string_view text, std::size_t pos);

// What a typed entry must be: a number with nothing but blanks after it ("1,5", "1.2abc"
// and "1.5.5" are typos, not 1, 1.2 and 1.5). False leaves `value` as it was.
bool entry_double(std::string_view text, double& value);
bool entry_long(std::string_view text, long& value);

}  // namespace darock
