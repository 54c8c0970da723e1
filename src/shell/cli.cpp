#include "shell/cli.h"

#include <string_view>

#include "shell/layout.h"

namespace darock {

namespace {

constexpr const char* kUsage = "Usage: darock [--help] [--version]\n";

constexpr const char* kHelp =
    "Usage: darock [--help] [--version]\n"
    "\n"
    "Full-screen monitoring point vector analysis for an AM directional antenna of up\n"
    "to 6 towers and 10 monitoring points. Needs a terminal of at least 80 x 25.\n"
    "\n"
    "Keys at the main prompt:\n"
    "  L  location        D  tower data        M  monitoring point data\n"
    "  I  increment mode  R  reset adjustments F  files (dump, load, save)\n"
    "  C  clear data      V  version           ? or /  user guide\n"
    "  Q, Esc or Enter    quit (after a question)\n"
    "\n"
    "Options:\n"
    "  --help       show this help and exit\n"
    "  --version    show the version and exit\n";

}  // namespace

CliResult parse_cli(int argc, char** argv, std::FILE* out, std::FILE* err) {
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kHelp, out);
            return {true, 0};
        }
        if (a == "--version") {
            std::fprintf(out, "darock %.*s\n", static_cast<int>(kVersion.size()),
                         kVersion.data());
            return {true, 0};
        }
        std::fprintf(err, "darock: unrecognized argument '%s'\n", argv[i]);
        std::fputs(kUsage, err);
        return {true, 2};
    }
    return {};
}

}  // namespace darock
