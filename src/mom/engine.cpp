/*
 * Runs one nec2c process per call and turns whatever becomes of it into an EngineResult.
 * run_engine writes the deck to a fresh directory, spawns the child, waits for it up to the time
 * limit, reads back its log and output, and picks one message from the possible failures in a
 * fixed order. The directory lives as long as the TempDir object in run_engine, so everything that
 * reads or copies its files has to happen before that function returns.
 */
#include "mom/engine.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

extern char** environ;

namespace darock::mom {

const char* const kInstallHint =
    "the moment-method model runs nec2c, which is not installed: install the Debian package "
    "nec2c (sudo apt install nec2c)";

namespace {

// nec2c's output for six towers is a few hundred kilobytes; anything far past that is not
// an output this program asked for.
constexpr std::uintmax_t kMaxOutputBytes = 64u << 20;

namespace fs = std::filesystem;

bool write_file(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
    // Closing first flushes the buffer, so that a full disk shows in the stream's state tested
    // below. A file that never opened also tests false.
    f.close();
    return static_cast<bool>(f);
}

bool read_file(const std::string& path, std::string& out, std::uintmax_t limit) {
    std::error_code ec;
    // The size is checked before anything is read, so an oversized file never reaches memory. On
    // false, out is left as it was.
    auto size = fs::file_size(path, ec);
    if (ec || size > limit) return false;
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream s;
    s << f.rdbuf();
    out = s.str();
    return true;
}

// The private directory: made with mode 0700 and removed whole when the run ends.
struct TempDir {
    std::string path;
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/darock-model-XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        // mkdtemp writes the real name over the X's, so it needs a writable buffer ending in a
        // null. If it fails, path stays empty, which is what run_engine and the destructor test.
        buf.push_back('\0');
        if (mkdtemp(buf.data())) path = buf.data();
    }
    ~TempDir() {
        if (path.empty()) return;
        // With an error code remove_all reports a failure instead of throwing, which a destructor
        // must not do.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// The first line of `text` holding ERROR, trimmed; empty when there is none.
std::string error_line(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("ERROR") != std::string::npos) {
            auto trim = [](std::string s) {
                size_t a = s.find_first_not_of(" \t\r");
                size_t b = s.find_last_not_of(" \t\r");
                return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
            };
            // The line after the ERROR line is added as detail, "first: second". It stays empty
            // when ERROR stands on the last line.
            std::string next;
            std::getline(in, next);
            std::string msg = trim(line);
            if (!trim(next).empty()) msg += ": " + trim(next);
            if (msg.size() > 200) msg.resize(200);
            return msg;
        }
    }
    return {};
}

// The last line that is not blank, cut to 200 characters: "a\nb\n\n" gives "b". It serves as the
// explanation when a failed run printed no ERROR.
std::string last_words(const std::string& text) {
    std::string t = text;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ')) t.pop_back();
    size_t nl = t.find_last_of('\n');
    std::string line = nl == std::string::npos ? t : t.substr(nl + 1);
    if (line.size() > 200) line.resize(200);
    return line;
}

// Copies the deck and, if there is one, the output. A run that left no output is no failure here,
// but a copy that fails clears ok even after a good run, and its message is added to any earlier
// one.
void keep_files(const EngineOptions& opt, const std::string& deck_path, const std::string& out_path,
                EngineResult& r) {
    if (opt.keep_dir.empty()) return;
    std::error_code ec;
    fs::create_directories(opt.keep_dir, ec);
    fs::path dir(opt.keep_dir);
    // Each step runs only if those before it worked, so ec still holds the first failure when the
    // message is made.
    bool ok = !ec;
    if (ok)
        fs::copy_file(deck_path, dir / (opt.keep_stem + ".nec"),
                      fs::copy_options::overwrite_existing, ec);
    ok = ok && !ec;
    if (ok && fs::exists(out_path))
        fs::copy_file(out_path, dir / (opt.keep_stem + ".out"),
                      fs::copy_options::overwrite_existing, ec);
    ok = ok && !ec;
    if (!ok) {
        std::string why = "cannot keep the deck and output in " + opt.keep_dir + ": " +
                          (ec ? ec.message() : std::string("cannot make the directory"));
        r.error = r.error.empty() ? why : r.error + "; " + why;
        r.ok = false;
    }
}

}  // namespace

EngineResult run_engine(const std::string& deck, const EngineOptions& opt) {
    EngineResult r;
    TempDir dir;
    if (dir.path.empty()) {
        r.error =
            std::string("cannot make a temporary directory for nec2c: ") + std::strerror(errno);
        return r;
    }
    const std::string deck_path = dir.path + "/model.nec";
    const std::string out_path = dir.path + "/model.out";
    const std::string log_path = dir.path + "/nec2c.log";
    if (!write_file(deck_path, deck)) {
        r.error = "cannot write the deck in " + dir.path;
        return r;
    }

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Empty standard input keeps nec2c from waiting on the terminal.
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The actions run in the order added: standard output must already be the log when standard
    // error is made a copy of it.
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with default signal handling and nothing blocked, whatever this
    // program does with its own signals.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    // The two signal sets take effect only through these flags. Without them a signal this program
    // ignores would stay ignored in the child.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> args = {opt.program, "-i", deck_path, "-o", out_path};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change before the spawn.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp returns the error number, so the messages below use rc and not errno.
    int rc = posix_spawnp(&pid, opt.program.c_str(), &fa, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        if (rc == ENOENT) {
            r.missing = true;
            r.error = kInstallHint;
        } else {
            r.error = "cannot start " + opt.program + ": " + std::strerror(rc);
        }
        return r;
    }

    // Wait for the child or the time limit, whichever comes first: a pidfd becomes readable
    // when the process ends, so poll() blocks on both at once. A kernel without pidfds
    // (before Linux 5.3) leaves the plain wait below, without the limit.
    bool timed_out = false;
    int pfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pfd >= 0) {
        struct pollfd p = {pfd, POLLIN, 0};
        double limit_ms = opt.time_limit_s * 1000.0;
        // Rounded up, so that a limit of 0.0004 s waits 1 ms and not 0, which would time out at
        // once. The cap keeps the value within an int; 120 s gives 120000.
        int ms = limit_ms > 2e9 ? 2000000000 : static_cast<int>(std::ceil(limit_ms));
        int n;
        do {
            n = poll(&p, 1, ms);
        } while (n < 0 && errno == EINTR);
        if (n == 0) {
            timed_out = true;
            // The child has not been waited for yet, so its pid cannot have passed to another
            // process.
            kill(pid, SIGKILL);
        }
        close(pfd);
    }
    int status = 0;
    pid_t w;
    do {
        // Needed after a kill too, or the child would stay a zombie.
        w = waitpid(pid, &status, 0);
    } while (w < 0 && errno == EINTR);

    std::string log;
    // A log that is absent or above 1 MiB leaves the string empty, and the messages then do
    // without it.
    read_file(log_path, log, 1 << 20);
    bool have_out = read_file(out_path, r.output, kMaxOutputBytes);
    std::string err_out = error_line(r.output), err_log = error_line(log);

    // The order matters: a run stopped at the limit also counts as ended by a signal, so the limit
    // is tested first to give the truer message.
    if (timed_out) {
        char buf[120];
        std::snprintf(buf, sizeof buf, "nec2c did not finish within %g s and was stopped",
                      opt.time_limit_s);
        r.error = buf;
    } else if (w < 0) {
        r.error = std::string("cannot wait for nec2c: ") + std::strerror(errno);
    } else if (WIFSIGNALED(status)) {
        r.error = "nec2c was stopped by signal " + std::to_string(WTERMSIG(status)) + " (" +
                  strsignal(WTERMSIG(status)) + ")";
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 127 && !have_out) {
        // Status 127 is the customary sign that a program could not be executed. An output file
        // shows that it did run, and the status is then reported as an ordinary failure.
        r.missing = true;
        r.error = kInstallHint;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        r.error = "nec2c failed (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
        // The output file's ERROR comes first, then the log's, then the log's last line.
        std::string why = !err_out.empty() ? err_out : !err_log.empty() ? err_log : last_words(log);
        if (!why.empty()) r.error += ": " + why;
    } else if (!err_out.empty() || !err_log.empty()) {
        // Reached with exit status 0: a printed ERROR fails the run all the same.
        r.error = "nec2c reported an error: " + (err_out.empty() ? err_log : err_out);
    } else if (!have_out) {
        r.error = "nec2c left no readable output";
    } else {
        r.ok = true;
    }
    // Comes after ok is settled, since it may clear it, and before the directory goes.
    keep_files(opt, deck_path, out_path, r);
    return r;
}

}  // namespace darock::mom
