// The solver's verdict of a reading set's MP readings, stored with the set when it is added.
#pragma once

#include <string>

#include "model/station.h"

namespace darock {

// The JSON of `darock solve --format json` for the set's MP readings against the pattern's
// reference fields; empty when the set holds no MP reading or the pattern cannot be solved.
std::string solve_json_of(const Pattern& p, const ReadingSet& r);

}  // namespace darock
