// A station pattern and the array data file it comes from: the two directions of the
// conversion, and the array state (with reference vectors) the screens and the solver use.
#pragma once

#include <string>

#include "files/array_file.h"
#include "model/array_state.h"
#include "model/station.h"

namespace darock {

// A pattern named `name` holding the file's location line, towers and MPs; licence values
// (limits, monitor values, tolerances) at their defaults. An existing pattern's licence values
// are kept with merge_array_into.
Pattern pattern_from_array(const ArrayFileData& data, const std::string& name);

// Replaces the towers' and MPs' array values of `p` with the file's, keeping the licence
// values of the towers and MPs that remain.
void merge_array_into(Pattern& p, const ArrayFileData& data);

// What an export writes: the file format_array_file makes of it is the one imported.
ArrayFileData array_of(const Pattern& p);

// The array state of a pattern as a load followed by the reference cycle leaves it:
// adjustments neutral, reference vectors taken.
ArrayState state_of(const Pattern& p);

}  // namespace darock
