// darock: AM directional antenna monitoring point vector analysis.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "commands/command_table.h"
#include "console/console.h"
#include "model/app.h"
#include "shell/main_loop.h"

#ifdef DAROCK_HAVE_TERMINAL
#include "console/terminal_backend.h"
#endif

int main(int argc, char** argv) {
    std::string file;
    // The test is whether a status was returned, not its value, so a status of 0 also ends the run
    // here, before any terminal check.
    if (std::optional<int> status = darock::run_command_line(argc, argv, stdout, stderr, file))
        return *status;
#ifdef DAROCK_HAVE_TERMINAL
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fprintf(stderr, "darock: standard input and output must be a terminal\n");
        return 1;
    }
    // Checked before the backend is constructed, so the reason goes to standard error as a plain
    // message.
    if (auto why = darock::TerminalBackend::unusable_terminal()) {
        std::fprintf(stderr, "darock: %s\n", why->c_str());
        return 1;
    }
    darock::TerminalBackend terminal;
    darock::Console con(terminal);
    darock::ArrayState st;
    // app holds references to con and st, so both must be declared before it and outlive it.
    darock::App app{con, st};
    try {
        darock::darock_main(app, file.empty() ? nullptr : file.c_str());
    } catch (const std::exception& e) {
        // The terminal is shut down before the message is printed, so the error does not go out
        // while the screen is still in use.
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
