// The commands that work without a terminal: the printed report of an array data file and
// the SVG picture of its pattern.
#pragma once

#include <cstdio>
#include <string>

#include "model/array_state.h"
#include "shell/cli.h"

namespace darock {

// The state a load of `data` leaves, with the adjustments neutral and the reference
// vectors taken, as the Files menu load followed by its reference cycle leaves it.
struct ArrayFileData;
ArrayState state_from_file(const ArrayFileData& data);

// The report of a state in one of the formats; the file name is printed in its heading.
std::string format_report(const ArrayState& st, const std::string& file, ReportFormat format);

// `darock report FILE` and `darock pattern FILE --svg OUT`: 0 on success; 1 with a message
// on `err` when the file cannot be read, is refused, or the picture cannot be written.
int run_report(const CliResult& cli, std::FILE* out, std::FILE* err);
int run_pattern(const CliResult& cli, std::FILE* err);

}  // namespace darock
