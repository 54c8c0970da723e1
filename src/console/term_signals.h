// How the terminal is given back when a signal stops or ends darock, and taken again when
// it continues. No curses here: the handlers may do only async-signal-safe work (tcsetattr,
// write, sigaction, raise), on modes and escape strings prepared before they can run.
#pragma once

#include <signal.h>
#include <termios.h>

#include <string>

namespace darock {

struct TerminalModes {
    termios shell{};    // the modes darock found at start
    termios program{};  // the modes darock runs in
    std::string leave;  // sent before the shell gets the terminal: looks, cursor, keypad, screen
    std::string enter;  // sent when darock has the terminal again
};

// Installs the handlers:
// - SIGTSTP: gives the terminal back, stops, takes it again on continuing and asks for a
//   redraw. Repeated signals stop darock once: what arrives while it is stopped is
//   dropped by the continue, as for any stopped job.
// - SIGCONT: takes the terminal again and asks for a redraw (after a SIGSTOP as well).
// - SIGTERM, SIGHUP, SIGINT, SIGQUIT: give the terminal back, then end darock by the same
//   signal with its default action, so the parent sees what ended it.
// - SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL: give the terminal back, then the signal has
//   the effect it had before (a sanitizer's report, a core dump).
// A normal exit() gives the terminal back too.
void take_terminal_signals(const TerminalModes& modes);

// Work that must be done before darock ends on a signal (removing a temporary file, for
// example): called first by the handlers of the ending signals and faults. It runs in a
// signal handler, so it may do only async-signal-safe work. Null for none.
void set_ending_signal_hook(void (*hook)());

// The terminal back to the shell's modes for good, and the handlers as they were before.
// Idempotent.
void release_terminal_signals();

// True once after each continue from a stop: the terminal may show anything now.
bool take_resumed();

// What Ctrl-Z does: stop as on a SIGTSTP from outside.
void suspend_self();

// While one lives, the stop and ending signals wait: their handlers write to the terminal
// and must not cut into an escape sequence being written.
class TerminalWriteGuard {
  public:
    TerminalWriteGuard();
    ~TerminalWriteGuard();
    TerminalWriteGuard(const TerminalWriteGuard&) = delete;
    TerminalWriteGuard& operator=(const TerminalWriteGuard&) = delete;

  private:
    sigset_t saved_;
};

}  // namespace darock
