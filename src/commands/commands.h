// The entries of the command table, one for each command.
#pragma once

#include "commands/command_table.h"

namespace darock {

Command report_command();
Command pattern_command();
Command solve_command();
Command station_command();
Command log_command();
Command trend_command();
Command proof_command();
Command model_command();

}  // namespace darock
