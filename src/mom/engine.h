// Running nec2c: the deck goes into a private temporary directory, nec2c runs there with an
// argument vector (never a shell) under a time limit, and its exit status, signals and any
// ERROR it prints become a message in words. The directory is removed afterwards; with a
// keep directory the deck and the output are copied there first.
#pragma once

#include <string>

namespace darock::mom {

struct EngineOptions {
    std::string program = "nec2c";  // looked up on PATH unless it holds a '/'
    double time_limit_s = 120.0;
    std::string keep_dir;             // where to copy the deck and output; empty for none
    std::string keep_stem = "model";  // file names there: STEM.nec, STEM.out
};

struct EngineResult {
    bool ok = false;
    bool missing = false;  // the program is not installed (not on PATH)
    std::string output;    // nec2c's output file, whole
    std::string error;     // why not ok, in words
};

// The words that say how to get the engine.
extern const char* const kInstallHint;

EngineResult run_engine(const std::string& deck, const EngineOptions& opt);

}  // namespace darock::mom
