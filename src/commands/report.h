// The report of an array data file, printed without a terminal.
#pragma once

#include <cstdio>
#include <string>

#include "model/array_state.h"
#include "model/licence.h"

namespace darock {

enum class ReportFormat { Text, Csv, Json };

// The report of a state in one of the formats; the file name is printed in its heading.
// With a licence whose k is known (a station file's pattern), the report carries k and the
// RMS figures of the licensed patterns too.
std::string format_report(const ArrayState& st, const std::string& file, ReportFormat format,
                          const Licence* lic = nullptr);

}  // namespace darock
