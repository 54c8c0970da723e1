// The station file's commands: `darock station`, `darock log` and `darock trend`. Each
// returns the exit status: 0 success, 1 a refused file or a failed write, 2 a usage error,
// and for `log add` 3 when the new set is not in tolerance.
#pragma once

#include <cstdio>

namespace darock {

// argv[0] is the command word ("station", "log" or "trend").
int run_station(int argc, char** argv, std::FILE* out, std::FILE* err);
int run_log(int argc, char** argv, std::FILE* out, std::FILE* err);
int run_trend(int argc, char** argv, std::FILE* out, std::FILE* err);

}  // namespace darock
