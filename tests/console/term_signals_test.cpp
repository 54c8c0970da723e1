// The signal handlers that give the terminal back, on a pseudo-terminal of the test's own:
// a child process takes it over the way darock does, and the parent sends the signals,
// watches what the child wrote and reads the modes it left.
#include "console/term_signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace darock {
namespace {

constexpr const char* kLeave = "<LEAVE>";
constexpr const char* kEnter = "<ENTER>";

struct Pty {
    int master = -1;
    int slave = -1;
    Pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        const char* name = ptsname(master);
        if (name) slave = open(name, O_RDWR | O_NOCTTY);
    }
    ~Pty() {
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
    }
    bool ok() const { return master >= 0 && slave >= 0; }
    // What the child wrote so far, read until `want` is in it (or, should it never come,
    // until the child has been silent for ten seconds, so that a failure cannot hang).
    std::string read_until(const std::string& want) {
        while (out.find(want) == std::string::npos) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 10000) <= 0) break;
            char buf[256];
            ssize_t n = read(master, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }
    termios modes() const {
        termios t{};
        tcgetattr(slave, &t);
        return t;
    }
    std::string out;
};

bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           a.c_cflag == b.c_cflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// A child in a process group of its own (so that a stop is not dropped as for an orphaned
// group) with the pty's slave as its terminal, in raw modes, with the handlers installed.
// It then runs `body` and ends with its result as exit status.
template <typename Body>
pid_t start_child(Pty& pty, const termios& shell, const termios& program, Body body) {
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        dup2(pty.slave, STDIN_FILENO);
        dup2(pty.slave, STDOUT_FILENO);
        tcsetattr(STDIN_FILENO, TCSANOW, &program);
        TerminalModes m;
        m.shell = shell;
        m.program = program;
        m.leave = kLeave;
        m.enter = kEnter;
        take_terminal_signals(m);
        _exit(body());
    }
    return pid;
}

class TermSignals : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pty.ok());
        shell = pty.modes();
        program = shell;
        cfmakeraw(&program);
        ASSERT_FALSE(same_modes(shell, program));
    }
    Pty pty;
    termios shell{};
    termios program{};
};

// An ending signal: the hook, the leave string, the shell's modes, and death by that very
// signal.
TEST_F(TermSignals, EndingSignalRestoresThenEndsByTheSameSignal) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
        pid_t pid = start_child(pty, shell, program, [sig] {
            set_ending_signal_hook([] {
                if (write(STDOUT_FILENO, "<HOOK>", 6) != 6) _exit(20);
            });
            if (write(STDOUT_FILENO, "READY", 5) != 5) return 10;
            raise(sig);
            return 11;  // not reached
        });
        ASSERT_GT(pid, 0);
        int st = 0;
        ASSERT_EQ(waitpid(pid, &st, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(st)) << sig << ": exit status " << WEXITSTATUS(st);
        EXPECT_EQ(WTERMSIG(st), sig);
        // The hook's work first, then the terminal.
        EXPECT_NE(pty.read_until(kLeave).find(std::string("READY<HOOK>") + kLeave),
                  std::string::npos)
            << sig << ": " << pty.out;
        EXPECT_TRUE(same_modes(pty.modes(), shell)) << sig;
        pty.out.clear();
        tcsetattr(pty.slave, TCSANOW, &shell);
    }
}

// A storm of 50 stops: one stop with the terminal given back, one continue that takes it
// again and asks for a redraw, and no second stop after it.
TEST_F(TermSignals, StopStormStopsOnceAndTheContinueTakesTheTerminalAgain) {
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    pid_t pid = start_child(pty, shell, program, [&] {
        close(go[1]);
        if (write(STDOUT_FILENO, "READY", 5) != 5) return 10;
        char c;
        while (read(go[0], &c, 1) < 0 && errno == EINTR) {
        }
        if (!take_resumed()) return 12;
        if (take_resumed()) return 13;  // once only
        termios now{};
        tcgetattr(STDIN_FILENO, &now);
        if (!same_modes(now, program)) return 14;
        release_terminal_signals();
        return 0;
    });
    ASSERT_GT(pid, 0);
    close(go[0]);
    pty.read_until("READY");
    for (int i = 0; i < 50; ++i) ASSERT_EQ(kill(pid, SIGTSTP), 0);
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(st));
    EXPECT_NE(pty.read_until(kLeave).find(kLeave), std::string::npos);
    EXPECT_TRUE(same_modes(pty.modes(), shell));

    ASSERT_EQ(kill(pid, SIGCONT), 0);
    ASSERT_EQ(waitpid(pid, &st, WCONTINUED), pid);
    ASSERT_TRUE(WIFCONTINUED(st));
    EXPECT_NE(pty.read_until(kEnter).find(kEnter), std::string::npos);
    ASSERT_EQ(write(go[1], "x", 1), 1);
    // The next change of the child is its end, not a second stop.
    ASSERT_EQ(waitpid(pid, &st, WUNTRACED), pid);
    ASSERT_TRUE(WIFEXITED(st)) << "stopped again";
    EXPECT_EQ(WEXITSTATUS(st), 0);
    EXPECT_TRUE(same_modes(pty.modes(), shell));
    close(go[1]);
}

// A plain exit() while the terminal is taken gives it back too.
TEST_F(TermSignals, ExitGivesTheTerminalBack) {
    pid_t pid = start_child(pty, shell, program, [] {
        std::exit(3);
        return 0;
    });
    ASSERT_GT(pid, 0);
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 3);
    EXPECT_NE(pty.read_until(kLeave).find(kLeave), std::string::npos);
    EXPECT_TRUE(same_modes(pty.modes(), shell));
}

}  // namespace
}  // namespace darock
