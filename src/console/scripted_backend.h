// A backend for tests: keys come from a script, time is virtual, the bell is counted and
// every presented screen can be looked at. No terminal is needed.
//
// The script is a list of bursts. A burst is what the user types in one go: it reaches
// the program only when the program blocks for a key with nothing waiting (so a key loop
// that empties the keyboard first does not throw it away), or, when it is marked as
// typed during a pause, at the next pause. When the script is used up and the program
// blocks for a key, read_key throws ScriptEnd: no test can hang.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/backend.h"
#include "console/screen.h"

namespace darock {

struct ScriptEnd {};

class ScriptedBackend : public Backend {
  public:
    // Each character of `keys` is a burst of its own (each key typed after the program
    // waits for it).
    ScriptedBackend& type(std::string_view keys);
    // One extended key: the zero byte and its code, as one burst.
    ScriptedBackend& ext(uint8_t code);
    // All of `keys` at once, as if typed ahead faster than the program reads.
    ScriptedBackend& burst(std::string_view keys);
    // Keys that arrive while the program is in its next pause.
    ScriptedBackend& during_pause(std::string_view keys);
    // Runs `fn` when the program next blocks for a key, before any burst is released;
    // lets a test look at the screen at an exact point of a dialogue.
    ScriptedBackend& then(std::function<void()> fn);

    uint8_t read_key() override;
    bool key_waiting() override;
    void present(const Screen& screen) override;
    void bell() override { ++bells_; }
    void delay(int ms) override;
    // Ended by a key already waiting or by keys scripted to arrive during a pause (at once,
    // the clock unmoved); otherwise the whole pause passes.
    bool wait_key(int ms) override;
    Date today() override { return date_; }

    // Called with every presented screen (a test may keep the ones it wants).
    std::function<void(const Screen&)> on_present;

    void set_date(Date d) { date_ = d; }
    int bells() const { return bells_; }
    void reset_bells() { bells_ = 0; }
    long long clock_ms() const { return clock_ms_; }
    const std::vector<int>& pauses() const { return pauses_; }
    int presents() const { return presents_; }
    const Screen& last_presented() const { return last_; }
    bool script_done() const { return script_.empty() && waiting_.empty(); }

  private:
    struct Burst {
        std::string keys;
        bool at_pause = false;
        std::function<void()> hook;
    };
    void release_front();

    std::deque<Burst> script_;
    std::deque<uint8_t> waiting_;
    Date date_{2026, 12, 30};
    int bells_ = 0;
    long long clock_ms_ = 0;
    std::vector<int> pauses_;
    int presents_ = 0;
    Screen last_;
};

}  // namespace darock
