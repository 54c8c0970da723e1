/*
 * Turns the argument vector into one CliResult, in a single left-to-right pass followed by checks
 * on the whole. The pass fills in the options and collects the other words; the first of those
 * words then decides the mode, and options that do not fit that mode are refused. Help, version
 * and errors leave through small helpers that set `exit_now` and a status, so the caller has to
 * test `exit_now` before it uses the mode or the file. No file is opened here: names are passed on
 * as typed.
 */
#include "shell/cli.h"

#include <string_view>
#include <vector>

#include "model/layout.h"

namespace darock {

namespace {

// Goes to the error stream after the reason for a usage error. The help text below repeats these
// command lines, so a changed command has to be edited in both.
constexpr const char* kUsage =
    "Usage: darock [FILE]\n"
    "       darock report FILE [--format text|csv|json]\n"
    "       darock pattern FILE [--power KW] [--rms MV] ... --table | --svg OUT.svg\n"
    "       darock station|log|trend ... (see darock station --help)\n"
    "       darock solve FILE --reading MP=MV ... [--meter-accuracy PCT]\n"
    "                    [--format text|json]\n"
    "       darock --help | --version\n";

constexpr const char* kHelp =
    "Usage: darock [FILE]\n"
    "       darock report FILE [--format text|csv|json]\n"
    "       darock pattern FILE [--power KW] [--rms MV] ... --table | --svg OUT.svg\n"
    "       darock solve FILE --reading MP=MV ... [--meter-accuracy PCT]\n"
    "                    [--format text|json]\n"
    "       darock station|log|trend ... (see darock station --help)\n"
    "\n"
    "Full-screen monitoring point vector analysis for an AM directional antenna of up\n"
    "to 6 towers and 10 monitoring points. Needs a terminal of at least 80 x 25.\n"
    "With FILE, starts with that array data file loaded, as the Files menu loads it.\n"
    "\n"
    "Commands (no terminal needed):\n"
    "  report FILE     print the towers, the monitoring points with their reference\n"
    "                  fields, the pattern RMS, the sensitivity table and the\n"
    "                  tolerance envelope; --format text (default), csv or json\n"
    "  pattern FILE    the pattern in mV/m at 1 km as a table (--table) or an SVG\n"
    "                  picture (--svg OUT.svg); darock pattern --help for its options\n"
    "  station, log, trend  the station file: licence, logbook, trends (each --help)\n"
    "  solve FILE      which control explains today's readings (darock solve --help)\n"
    "\n"
    "Keys at the main prompt:\n"
    "  L  location        D  tower data        M  monitoring point data\n"
    "  I  increment mode  R  reset adjustments F  files (dump, load, save)\n"
    "  S  today's readings, which control explains them\n"
    "  P  pattern view    T  sensitivity table and tolerance envelope\n"
    "  C  clear data      V  version           ? or /  user guide\n"
    "  Q, Esc or Enter    quit (after a question)\n"
    "  Station file: O logbook, N new reading set, G trend, E licence, W pattern\n"
    "  Everywhere: Ctrl-C is Esc, Ctrl-Z suspends (fg returns), Ctrl-\\ is ignored\n"
    "\n"
    "Options:\n"
    "  --format FMT  report format: text, csv or json\n"
    "  --svg OUT     the SVG file the pattern command writes\n"
    "  --help        show this help and exit\n"
    "  --version     show the version and exit\n"
    "\n"
    "Exit status: 0 on success, 1 when a file is refused or cannot be written,\n"
    "2 for a usage error; log add exits 3 when the new set is not in tolerance.\n";

CliResult finished(int status) {
    CliResult r;
    r.exit_now = true;
    r.status = status;
    return r;
}

// The help and the version end the program; a standard output that does not take them
// (a full disk, a closed pipe) is a failure like any other, not a silent success.
CliResult printed(std::FILE* out, std::FILE* err) {
    // The text may still sit in the stdio buffer, so the flush brings a failed write to light
    // while the status can still report it. `ferror` adds a write that failed earlier, when the
    // flush itself may have nothing left to do.
    if (std::fflush(out) != 0 || std::ferror(out)) {
        std::fprintf(err, "darock: cannot write to standard output\n");
        return finished(1);
    }
    return finished(0);
}

CliResult usage_error(std::FILE* err, const std::string& why) {
    std::fprintf(err, "darock: %s\n", why.c_str());
    std::fputs(kUsage, err);
    return finished(2);
}

}  // namespace

CliResult parse_cli(int argc, char** argv, std::FILE* out, std::FILE* err) {
    std::vector<std::string> positional;
    CliResult r;
    bool have_format = false, have_svg = false, options_done = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        // Only the first `--` is dropped; a later one is a positional word like any other. A file
        // whose name begins with a dash can be given after it, but a command word there still
        // counts as a command.
        if (!options_done && a == "--") {
            options_done = true;
            continue;
        }
        if (!options_done && (a == "--help" || a == "-h")) {
            std::fputs(kHelp, out);
            return printed(out, err);
        }
        if (!options_done && a == "--version") {
            std::fprintf(out, "darock %.*s\n", static_cast<int>(kVersion.size()), kVersion.data());
            return printed(out, err);
        }
        // `rfind` with position 0 can match only at the start, so it is a prefix test. `--formats`
        // passes neither comparison and ends up as an unrecognized option.
        if (!options_done && (a == "--format" || a.rfind("--format=", 0) == 0)) {
            std::string_view v;
            if (a == "--format") {
                if (i + 1 >= argc) return usage_error(err, "--format needs a value");
                v = argv[++i];
            } else {
                // 9 is the length of `--format=`. With nothing after the sign the value is empty
                // and is refused below as an unknown format.
                v = a.substr(9);
            }
            if (v == "text")
                r.format = ReportFormat::Text;
            else if (v == "csv")
                r.format = ReportFormat::Csv;
            else if (v == "json")
                r.format = ReportFormat::Json;
            else
                return usage_error(err, "unknown report format '" + std::string(v) + "'");
            // Text is also the default, so the format alone cannot show whether the option was
            // given; the check after the loop needs this flag.
            have_format = true;
            continue;
        }
        if (!options_done && (a == "--svg" || a.rfind("--svg=", 0) == 0)) {
            if (a == "--svg") {
                if (i + 1 >= argc) return usage_error(err, "--svg needs a file name");
                r.svg_out = argv[++i];
            } else {
                r.svg_out = std::string(a.substr(6));
            }
            if (r.svg_out.empty()) return usage_error(err, "--svg needs a file name");
            have_svg = true;
            continue;
        }
        // A lone `-` and an empty argument are not options and go on to the positional words.
        if (!options_done && a.size() > 1 && a[0] == '-')
            return usage_error(err, "unrecognized option '" + std::string(a) + "'");
        positional.emplace_back(a);
    }

    // Only the first word can be a command, so an array file that is itself called "report" has to
    // be given with a path, such as `./report`.
    if (!positional.empty() && (positional[0] == "report" || positional[0] == "pattern")) {
        r.mode = positional[0] == "report" ? CliMode::Report : CliMode::Pattern;
        if (positional.size() != 2)
            return usage_error(err, positional[0] + " needs exactly one FILE");
        r.file = positional[1];
    } else {
        if (positional.size() > 1) return usage_error(err, "too many arguments");
        if (!positional.empty()) r.file = positional[0];
    }
    // These checks wait until the mode is known, because an option may stand before the command
    // word, as in `darock --format csv report a.dat`.
    if (have_format && r.mode != CliMode::Report)
        return usage_error(err, "--format goes with the report command");
    if (have_svg && r.mode != CliMode::Pattern)
        return usage_error(err, "--svg goes with the pattern command");
    if (r.mode == CliMode::Pattern && !have_svg)
        return usage_error(err, "pattern needs --svg OUT.svg");
    return r;
}

}  // namespace darock
