// The station's records on paper and its proofs of performance: the monitoring report as
// HTML (`report FILE --format html`) and the `proof` command.
#pragma once

#include <cstdio>

#include "commands/command_table.h"

namespace darock {

// `report STATION --format html [--pattern P] [--since DATE] [--until DATE] [--output FILE]`.
int run_report_html(const Args& a, std::FILE* out, std::FILE* err);

}  // namespace darock
