// darock: AM directional antenna monitoring point vector analysis.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string_view>

#include "console/console.h"
#include "model/app.h"
#include "shell/cli.h"
#include "shell/main_loop.h"
#include "shell/pattern_cli.h"
#include "shell/report.h"
#include "shell/solve_cli.h"
#include "shell/station_cli.h"

#ifdef DAROCK_HAVE_TERMINAL
#include "console/terminal_backend.h"
#endif

int main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]) == "pattern")
        return darock::run_pattern(argc, argv, stdout, stderr);
    if (argc > 1 && std::strcmp(argv[1], "station") == 0)
        return darock::run_station(argc - 1, argv + 1, stdout, stderr);
    if (argc > 1 && std::strcmp(argv[1], "log") == 0)
        return darock::run_log(argc - 1, argv + 1, stdout, stderr);
    if (argc > 1 && std::strcmp(argv[1], "trend") == 0)
        return darock::run_trend(argc - 1, argv + 1, stdout, stderr);
    if (argc > 1 && std::string_view(argv[1]) == "solve")
        return darock::run_solve(argc, argv, stdout, stderr);
    darock::CliResult cli = darock::parse_cli(argc, argv, stdout, stderr);
    if (cli.exit_now) return cli.status;
    if (cli.mode == darock::CliMode::Report) return darock::run_report(cli, stdout, stderr);
#ifdef DAROCK_HAVE_TERMINAL
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fprintf(stderr, "darock: standard input and output must be a terminal\n");
        return 1;
    }
    if (auto why = darock::TerminalBackend::unusable_terminal()) {
        std::fprintf(stderr, "darock: %s\n", why->c_str());
        return 1;
    }
    darock::TerminalBackend terminal;
    darock::Console con(terminal);
    darock::ArrayState st;
    darock::App app{con, st};
    try {
        darock::darock_main(app, cli.file.empty() ? nullptr : cli.file.c_str());
    } catch (const std::exception& e) {
        terminal.shutdown();
        std::fprintf(stderr, "darock: %s\n", e.what());
        return 1;
    }
    terminal.shutdown();
    return 0;
#else
    std::fprintf(stderr, "darock: built without a terminal backend\n");
    return 1;
#endif
}
