// What the station tests share: the 73.150(c) example array as an array data file, a station
// file made from it with example licence values, the commands run in-process with their
// output caught, and the sqlite3 program run on a file (fork/exec, SQL on its standard input,
// no shell), to look at a file with a tool that is not darock.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "commands/command_table.h"
#include "model/station.h"
#include "station/station_db.h"
#include "support/temp_files.h"

namespace darock::testing {

// The 73.150(c) array (F, psi, orientation, spacing from tower 1) with three MPs, in the
// array data file's own format (CR LF, darock's number widths).
inline std::string example_array_bytes() {
    const char* lines[] = {"EXAMPLE 73.150(c) ARRAY",
                           " 3",
                           " 3",
                           " 1.000",
                           " 1.890",
                           " 1.000",
                           "-128.5",
                           "   0.0",
                           " 128.5",
                           "   0.0",
                           " 285.0",
                           " 285.0",
                           "   0.0",
                           " 110.0",
                           " 220.0",
                           " 0",
                           " 0",
                           " 0",
                           "   5.0",
                           " 225.0",
                           " 350.0",
                           "  8.20",
                           "  4.30",
                           "  4.10",
                           " 0",
                           " 0",
                           " 0"};
    std::string s;
    for (const char* l : lines) s += std::string(l) + "\r\n";
    return s;
}

struct CliRun {
    int status = -1;
    std::string out, err;
};

// Runs a command of the command table with `args` (the command word first).
inline CliRun run_cli(std::vector<std::string> args) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    CliRun r;
    r.status = run_command(args, out, err);
    for (auto [f, into] : {std::pair{out, &r.out}, std::pair{err, &r.err}}) {
        std::fflush(f);
        std::rewind(f);
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) into->append(buf, n);
        std::fclose(f);
    }
    return r;
}

inline CliRun station(std::vector<std::string> a) {
    a.insert(a.begin(), "station");
    return run_cli(a);
}
inline CliRun log(std::vector<std::string> a) {
    a.insert(a.begin(), "log");
    return run_cli(a);
}
inline CliRun trend(std::vector<std::string> a) {
    a.insert(a.begin(), "trend");
    return run_cli(a);
}

// The sqlite3 program on `db` with `sql` on its input; its standard output.
inline std::string sqlite3_tool(const std::string& db, const std::string& sql,
                                int* status = nullptr) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return "";
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        // Its complaints (a refused statement the test expects) stay out of the test log.
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        close(in[1]);
        close(out[0]);
        execlp("sqlite3", "sqlite3", "-batch", db.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    if (write(in[1], sql.data(), sql.size()) < 0) {
    }
    close(in[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return text;
}

// Another program holding the station file's write lock: the sqlite3 program inside BEGIN
// IMMEDIATE until release() (or the end of the object) closes its input.
class LockHolder {
  public:
    explicit LockHolder(const std::string& db) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            execlp("sqlite3", "sqlite3", "-batch", db.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        in_ = in[1];
        const char sql[] = "BEGIN IMMEDIATE;\nSELECT 'held';\n";
        if (write(in_, sql, sizeof sql - 1) < 0) return;
        // Blocks until the lock is really held.
        std::string got;
        char c;
        while (got.find("held") == std::string::npos && read(out[0], &c, 1) == 1) got += c;
        held_ = got.find("held") != std::string::npos;
        close(out[0]);
    }
    ~LockHolder() { release(); }
    bool held() const { return held_; }
    void release() {
        if (in_ >= 0) close(in_);
        in_ = -1;
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    int in_ = -1;
    bool held_ = false;
};

// A station file in `dir` made with the commands, with the example licence values:
// MP limits 9.50, 5.20 (MP 3 none), monitor values 1.000/0.0, 1.890/128.5, 1.000/-103.0.
inline std::string example_station(const TempDir& dir, const std::string& name = "K.darock") {
    spit(dir / "a.dat", example_array_bytes());
    std::string f = dir / name;
    station({"new", f, "--array", dir / "a.dat", "--call", "KDAR", "--freq", "1000"});
    station({"set", f, "--mp-limit", "1=9.5", "--mp-limit", "2=5.2", "--monitor", "1=1.000/0.0",
             "--monitor", "2=1.890/128.5", "--monitor", "3=1.000/-103.0"});
    return f;
}

}  // namespace darock::testing
