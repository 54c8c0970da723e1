// Numbers typed on the command line: converted from the start of the entry buffer, the
// same way whatever locale the terminal runs in.
#pragma once

namespace darock {

// A decimal number at the start of `text`: an optional sign, digits with an optional
// point and exponent, stopping at the first character that does not fit. False when no
// number is there at all ("abc", "x45", "-"); "45x" gives 45.
bool entry_double(const char* text, double& value);

// A whole number at the start of `text`: an optional sign and the leading digits; 0 when
// there are none. Values beyond the long range are pinned to its ends.
long entry_long(const char* text);

}  // namespace darock
