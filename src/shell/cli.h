// The command line: what darock is asked to do before any screen is drawn.
#pragma once

#include <cstdio>
#include <string>

namespace darock {

enum class CliMode {
    Screen,   // the full-screen program, optionally with a file loaded at start
    Report,   // print the array and its analysis, no terminal needed
    Pattern,  // write the pattern as an SVG picture
};

enum class ReportFormat { Text, Csv, Json };

struct CliResult {
    bool exit_now = false;  // the program ends with `status` (help, version, usage error)
    int status = 0;
    CliMode mode = CliMode::Screen;
    std::string file;  // the array data file, empty for none
    ReportFormat format = ReportFormat::Text;
    std::string svg_out;  // the SVG to write, for the pattern command
};

// Parses the arguments; help and version are printed on `out`, usage errors on `err`
// with status 2, following GNU conventions.
CliResult parse_cli(int argc, char** argv, std::FILE* out, std::FILE* err);

}  // namespace darock
