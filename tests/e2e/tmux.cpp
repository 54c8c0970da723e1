/*
 * Starts child programs with fork and exec, and builds on that a driver for a tmux session. Each
 * operation, from typing to reading the screen, is a separate short-lived tmux client process; the
 * object itself keeps only the socket name that leads each client to the same server. The
 * constructor starts that server and the destructor kills it. Nothing here is notified of changes,
 * so the waiting methods ask again every 20 ms until a steady-clock deadline passes.
 */
#include "e2e/tmux.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace darock::e2e {

// `argv` must hold at least the program name, which execvp looks up in PATH. Only standard output
// is captured; standard error stays the caller's. If no pipe can be made, the default result comes
// back: status -1 and no output.
CommandResult run_command(const std::vector<std::string>& argv, const std::string& cwd) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        // A failed chdir and a failed exec both end in 127, so the caller can't tell them apart.
        // _exit leaves without flushing stdio buffers inherited from the parent, which would
        // otherwise be written twice.
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    // The parent must drop its own write end, or the read loop would never see end of file.
    close(fds[1]);
    CommandResult r;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int st = 0;
    // Waiting comes after the pipe is drained: a child with more output than the pipe holds would
    // block in write and never exit. Death by a signal gives -1.
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

bool have_tmux() {
    // Without tmux in PATH the exec fails, the status is 127 and the answer is false.
    return run_command({"tmux", "-V"}).status == 0;
}

std::vector<std::string> Tmux::tmux_args(std::vector<std::string> rest) const {
    // -L is an option of tmux itself, so it has to stand before the subcommand in `rest`.
    std::vector<std::string> a = {"tmux", "-L", socket_};
    a.insert(a.end(), rest.begin(), rest.end());
    return a;
}

Tmux::Tmux(int cols, int rows, const std::vector<std::string>& command, const std::string& cwd,
           const std::vector<std::string>& env) {
    static int counter = 0;
    // The process ID separates test programs running side by side, the counter the objects within
    // one: the second object of process 4321 gets darock-e2e-4321-2.
    socket_ = "darock-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    // /dev/null as configuration keeps the user's own tmux settings from changing the results. A
    // detached session has no terminal to take its size from, hence -x and -y.
    std::vector<std::string> a = {
        "-f", "/dev/null",          "new-session", "-d", "-x", std::to_string(cols),
        "-y", std::to_string(rows), "-c",          cwd};
    // tmux sets TERM for the pane itself and would override one given with -e, so the
    // variables are set by env(1) in front of the command.
    if (!env.empty()) {
        a.push_back("env");
        a.insert(a.end(), env.begin(), env.end());
    }
    a.insert(a.end(), command.begin(), command.end());
    run_command(tmux_args(a));
    // Keep the pane after its program ends, so its exit status can be read.
    run_command(tmux_args({"set-option", "-g", "remain-on-exit", "on"}));
}

Tmux::~Tmux() {
    run_command(tmux_args({"kill-server"}));
}

void Tmux::type(const std::string& text) {
    // With -l tmux doesn't look up key names, so "Enter" arrives as five letters.
    run_command(tmux_args({"send-keys", "-l", text}));
}

void Tmux::key(const std::string& name) {
    run_command(tmux_args({"send-keys", name}));
}

std::vector<std::string> Tmux::capture() {
    CommandResult r = run_command(tmux_args({"capture-pane", "-p"}));
    std::vector<std::string> rows;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) rows.push_back(line);
    return rows;
}

std::string Tmux::capture_escapes() {
    return run_command(tmux_args({"capture-pane", "-p", "-e"})).out;
}

// Replays the colour and attribute codes into `cur` and writes a marker only when a cell's look
// differs from `shown`, the last one written. Bold red on blue becomes {1/4b}.
std::string Tmux::capture_looks() {
    std::string in = capture_escapes();
    struct Look {
        int fg = 7, bg = 0;
        bool bold = false, blink = false, reverse = false, underline = false;
        bool operator==(const Look&) const = default;
    } cur, shown;
    bool first = true;
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '\x1B' && i + 1 < in.size() && in[i + 1] == '[') {
            // Each sequence is taken to run up to the next m; one with no m after it ends the
            // conversion.
            size_t end = in.find('m', i);
            if (end == std::string::npos) break;
            std::vector<int> ps;
            std::string num;
            for (size_t k = i + 2; k <= end; ++k) {
                if (in[k] == ';' || in[k] == 'm') {
                    // An omitted number counts as 0, so ESC[m resets the look just as ESC[0m does.
                    ps.push_back(num.empty() ? 0 : std::atoi(num.c_str()));
                    num.clear();
                } else {
                    num += in[k];
                }
            }
            // Bright colours land on 8 to 15, so 91 and 38;5;9 both give foreground 9. Codes not
            // listed are ignored.
            for (size_t k = 0; k < ps.size(); ++k) {
                int p = ps[k];
                if (p == 0)
                    cur = Look{};
                else if (p == 1)
                    cur.bold = true;
                else if (p == 4)
                    cur.underline = true;
                else if (p == 5)
                    cur.blink = true;
                else if (p == 7)
                    cur.reverse = true;
                else if (p == 22)
                    cur.bold = false;
                else if (p == 24)
                    cur.underline = false;
                else if (p == 25)
                    cur.blink = false;
                else if (p == 27)
                    cur.reverse = false;
                else if (p >= 30 && p <= 37)
                    cur.fg = p - 30;
                else if (p == 39)
                    cur.fg = 7;
                else if (p >= 40 && p <= 47)
                    cur.bg = p - 40;
                else if (p == 49)
                    cur.bg = 0;
                else if (p >= 90 && p <= 97)
                    cur.fg = p - 90 + 8;
                else if (p >= 100 && p <= 107)
                    cur.bg = p - 100 + 8;
                else if ((p == 38 || p == 48) && k + 2 < ps.size() && ps[k + 1] == 5) {
                    (p == 38 ? cur.fg : cur.bg) = ps[k + 2];
                    // Steps over the 5 and the colour index; otherwise the 1 in 38;5;1 would also
                    // turn on bold.
                    k += 2;
                }
            }
            i = end;
            continue;
        }
        // The marker waits for the next character that isn't a newline, so changes with no cell
        // between them leave no trace. `first` forces one at the start, even for the default look.
        if (in[i] != '\n' && (first || !(cur == shown))) {
            out += "{" + std::to_string(cur.fg) + "/" + std::to_string(cur.bg) +
                   (cur.bold ? "b" : "") + (cur.blink ? "k" : "") + (cur.reverse ? "r" : "") +
                   (cur.underline ? "u" : "") + "}";
            shown = cur;
            first = false;
        }
        out += in[i];
    }
    return out;
}

bool Tmux::wait_for(const std::string& text, int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // The body runs before the clock is checked, so even a zero timeout looks at the screen once.
    // Rows are searched one by one; text that wraps onto the next row isn't found.
    do {
        for (const auto& row : capture())
            if (row.find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

bool Tmux::wait_row(int row, const std::string& text, int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    do {
        auto rows = capture();
        // `row` must be at least 1. Searching backwards from position 0 can match only at the
        // start of the row.
        if (static_cast<int>(rows.size()) >= row && rows[row - 1].rfind(text, 0) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

bool Tmux::alive() {
    CommandResult r = run_command(tmux_args({"display-message", "-p", "#{pane_dead}"}));
    // The format prints 0 for a running program. A failed client call, as when the server is gone,
    // also counts as not alive.
    return r.status == 0 && r.out.rfind("0", 0) == 0;
}

int Tmux::wait_exit(int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    do {
        CommandResult r =
            run_command(tmux_args({"display-message", "-p", "#{pane_dead} #{pane_dead_status}"}));
        // A reply of "1 3" means ended with status 3; the number starts after the two characters
        // "1 ". This relies on remain-on-exit, which keeps the dead pane there to be asked.
        if (r.out.rfind("1 ", 0) == 0) return std::atoi(r.out.c_str() + 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return -1;
}

void Tmux::resize(int cols, int rows) {
    run_command(
        tmux_args({"resize-window", "-x", std::to_string(cols), "-y", std::to_string(rows)}));
}

int Tmux::pane_pid() {
    // No output from tmux gives 0.
    return std::atoi(run_command(tmux_args({"display-message", "-p", "#{pane_pid}"})).out.c_str());
}

}  // namespace darock::e2e
