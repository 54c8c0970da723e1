// Drives the real darock binary in a real terminal: a private tmux server per test, a
// pane of a given size, keys sent with send-keys, the screen read with capture-pane.
// Commands are run with fork/exec and fixed argument lists; no shell is involved.
#pragma once

#include <string>
#include <vector>

#include "support/temp_files.h"

namespace darock::e2e {

using testing::slurp;
using testing::TempDir;

// Runs a program with arguments (in `cwd` when given), waits for it; its standard output, and
// exit status.
struct CommandResult {
    int status = -1;
    std::string out;
};
CommandResult run_command(const std::vector<std::string>& argv, const std::string& cwd = "");

bool have_tmux();

class Tmux {
  public:
    // Starts a detached session of cols x rows running `command` (argv form) in `cwd`
    // with the environment variables `env` ("NAME=value") added.
    Tmux(int cols, int rows, const std::vector<std::string>& command, const std::string& cwd,
         const std::vector<std::string>& env = {});
    ~Tmux();
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    // Text typed literally, and named keys (Enter, Escape, Up, NPage, M-k ...).
    void type(const std::string& text);
    void key(const std::string& name);
    // The pane's rows as text (trailing blanks trimmed by tmux), and with escapes (-e).
    std::vector<std::string> capture();
    std::string capture_escapes();
    // The same, one canonical look marker before every run of cells that look alike,
    // so that two captures compare by what the cells show, not by how tmux encoded it
    // (default colours count as light grey on black).
    std::string capture_looks();
    // Waits (polling capture-pane, at most `timeout_ms`) until some row contains `text`.
    bool wait_for(const std::string& text, int timeout_ms = 10000);
    // Waits until row `row` (1-based) starts with `text`.
    bool wait_row(int row, const std::string& text, int timeout_ms = 10000);
    // True while the pane's program still runs.
    bool alive();
    // Exit status of the pane's program once it has ended (-1 if unknown).
    int wait_exit(int timeout_ms = 10000);
    void resize(int cols, int rows);
    // PID of the program in the pane.
    int pane_pid();
    std::string socket() const { return socket_; }
    std::vector<std::string> tmux_args(std::vector<std::string> rest) const;

  private:
    std::string socket_;
};

}  // namespace darock::e2e
