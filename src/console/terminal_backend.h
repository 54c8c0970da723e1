// The backend that runs darock in a real terminal, on ncursesw.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "console/backend.h"
#include "console/screen.h"

namespace darock {

class TerminalBackend : public Backend {
  public:
    // Why darock cannot run in the terminal on standard output (no TERM, a type terminfo
    // does not know, one that cannot place the cursor); nothing when it can. Asked before
    // the terminal is taken over.
    static std::optional<std::string> unusable_terminal();

    // Takes over the terminal; the destructor, an exit and the signals that stop or end
    // darock give it back as it was (see term_signals.h).
    TerminalBackend();
    ~TerminalBackend() override;
    TerminalBackend(const TerminalBackend&) = delete;
    TerminalBackend& operator=(const TerminalBackend&) = delete;

    uint8_t read_key() override;
    bool key_waiting() override;
    void present(const Screen& screen) override;
    void bell() override;
    void delay(int ms) override;
    bool wait_key(int ms) override;
    Date today() override;

    // Gives the terminal back now (idempotent); also done by the destructor.
    void shutdown();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace darock
