// darock solve: the verdict on today's readings from the command line.
#pragma once

#include <cstdio>

namespace darock {

// darock solve FILE --reading MP=MV [--reading MP=MV ...] [--meter-accuracy PCT]
// [--format text|json]. Exit 0 whatever the verdict, 1 for a refused file, 2 for a usage
// error.
int run_solve(int argc, char** argv, std::FILE* out, std::FILE* err);

}  // namespace darock
