#include "console/term_signals.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace darock {

namespace {

// Everything the handlers read is set before they are installed and not changed while
// they are.
termios g_shell{};
termios g_program{};
char g_leave[512];
std::size_t g_leave_len = 0;
char g_enter[512];
std::size_t g_enter_len = 0;
volatile sig_atomic_t g_active = 0;
volatile sig_atomic_t g_resumed = 0;
void (*volatile g_ending_hook)() = nullptr;
bool g_atexit_done = false;

constexpr int kEnding[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int kFaults[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int kSignalSlots = 65;
struct sigaction g_before[kSignalSlots];  // each handled signal's action before ours

void write_all(const char* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = write(STDOUT_FILENO, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

void set_modes(const termios& t) {
    while (tcsetattr(STDIN_FILENO, TCSADRAIN, &t) != 0 && errno == EINTR) {
    }
}

void leave_terminal() {
    write_all(g_leave, g_leave_len);
    set_modes(g_shell);
}

void enter_terminal() {
    set_modes(g_program);
    write_all(g_enter, g_enter_len);
    g_resumed = 1;
}

void copy_in(char* dst, std::size_t cap, std::size_t& len, const std::string& s) {
    len = s.size() < cap ? s.size() : cap;
    std::memcpy(dst, s.data(), len);
}

void unblock(int sig) {
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, sig);
    sigprocmask(SIG_UNBLOCK, &s, nullptr);
}

extern "C" void on_tstp(int) {
    int saved_errno = errno;
    if (g_active) {
        leave_terminal();
        struct sigaction ours {};
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        sigaction(SIGTSTP, &dfl, &ours);
        // Blocked here, the raised stop and any of a storm that came meanwhile are one
        // pending signal: one stop.
        raise(SIGTSTP);
        unblock(SIGTSTP);  // stopped here until SIGCONT
        sigset_t s;
        sigemptyset(&s);
        sigaddset(&s, SIGTSTP);
        sigprocmask(SIG_BLOCK, &s, nullptr);
        sigaction(SIGTSTP, &ours, nullptr);
        // Also when nothing stopped us (an orphaned process group ignores stops).
        enter_terminal();
    }
    errno = saved_errno;
}

extern "C" void on_cont(int) {
    int saved_errno = errno;
    if (g_active) enter_terminal();
    errno = saved_errno;
}

void run_ending_hook() {
    if (auto hook = g_ending_hook) hook();
}

extern "C" void on_ending(int sig) {
    run_ending_hook();
    if (g_active) leave_terminal();
    g_active = 0;
    signal(sig, SIG_DFL);
    unblock(sig);
    raise(sig);
    _exit(128 + sig);  // only if the default action did not end us
}

extern "C" void on_fault(int sig, siginfo_t* info, void*) {
    run_ending_hook();
    if (g_active) leave_terminal();
    g_active = 0;
    if (sig > 0 && sig < kSignalSlots) sigaction(sig, &g_before[sig], nullptr);
    // A fault comes again when the instruction is retried; a signal sent by someone
    // has to be sent again.
    if (info == nullptr || info->si_code <= 0) {
        unblock(sig);
        raise(sig);
    }
}

void restore_at_exit() {
    if (!g_active) return;
    g_active = 0;
    leave_terminal();
}

void install(int sig, struct sigaction& sa) {
    sigaction(sig, &sa, &g_before[sig]);
}

}  // namespace

void take_terminal_signals(const TerminalModes& modes) {
    g_shell = modes.shell;
    g_program = modes.program;
    copy_in(g_leave, sizeof g_leave, g_leave_len, modes.leave);
    copy_in(g_enter, sizeof g_enter, g_enter_len, modes.enter);
    g_resumed = 0;
    g_active = 1;
    if (!g_atexit_done) {
        std::atexit(restore_at_exit);
        g_atexit_done = true;
    }

    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    // No SA_RESTART: a key wait returns, so that a continue is redrawn at once.
    sa.sa_flags = 0;
    sa.sa_handler = on_tstp;
    install(SIGTSTP, sa);
    sa.sa_handler = on_cont;
    install(SIGCONT, sa);

    struct sigaction end {};
    sigemptyset(&end.sa_mask);
    for (int s : kEnding) sigaddset(&end.sa_mask, s);
    sigaddset(&end.sa_mask, SIGTSTP);
    end.sa_handler = on_ending;
    for (int s : kEnding) install(s, end);

    struct sigaction fault {};
    sigemptyset(&fault.sa_mask);
    fault.sa_flags = SA_SIGINFO;
    fault.sa_sigaction = on_fault;
    for (int s : kFaults) install(s, fault);
}

void set_ending_signal_hook(void (*hook)()) {
    g_ending_hook = hook;
}

void release_terminal_signals() {
    if (!g_active) return;
    TerminalWriteGuard guard;
    g_active = 0;
    set_modes(g_shell);
    // The stop and ending signals had the terminal library's handlers before ours; with
    // the terminal given back they get their default actions.
    for (int s : {SIGTSTP, SIGCONT, SIGTERM, SIGHUP, SIGINT, SIGQUIT}) signal(s, SIG_DFL);
    for (int s : kFaults) sigaction(s, &g_before[s], nullptr);
}

bool take_resumed() {
    if (!g_resumed) return false;
    g_resumed = 0;
    return true;
}

void suspend_self() {
    raise(SIGTSTP);
}

TerminalWriteGuard::TerminalWriteGuard() {
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGTSTP);
    sigaddset(&s, SIGCONT);
    for (int sig : kEnding) sigaddset(&s, sig);
    sigprocmask(SIG_BLOCK, &s, &saved_);
}

TerminalWriteGuard::~TerminalWriteGuard() {
    sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

}  // namespace darock
