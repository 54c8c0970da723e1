// What a station and a pattern may hold, checked both ways: before they are stored (their
// text fields valid UTF-8 without control characters, each named when it is not) and when
// they are read back (every number of a type and range darock writes, tower and MP numbers
// that index nothing out of bounds), since the file is outside input.
#pragma once

#include <string>

#include "model/station.h"

namespace darock {

// The first text field of the station or pattern that may not be stored, with the reason
// ("the call sign holds a control character"); empty when every one may.
std::string station_text_fault(const Station& s);
std::string pattern_text_fault(const Pattern& p);

// The first value read back that darock never writes ("MP 2's limit is not a number above
// 0"); empty for a sound station or pattern.
std::string stored_station_fault(const Station& s);
std::string stored_pattern_fault(const Pattern& p);

}  // namespace darock
