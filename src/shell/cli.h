// The command line: --help, --version, and refusal of anything else.
#pragma once

#include <cstdio>

namespace darock {

struct CliResult {
    bool exit_now = false;  // the program ends with `status` without starting the screen
    int status = 0;
};

CliResult parse_cli(int argc, char** argv, std::FILE* out, std::FILE* err);

}  // namespace darock
