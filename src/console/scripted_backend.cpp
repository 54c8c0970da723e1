/*
 * Plays a scripted keyboard: the builder calls queue bursts in script_, and release_front moves
 * them one by one into waiting_, where read_key takes its bytes. Time is only a counter, so no
 * pause really sleeps.
 */
#include "console/scripted_backend.h"

namespace darock {

ScriptedBackend& ScriptedBackend::type(std::string_view keys) {
    for (char c : keys) script_.push_back({std::string(1, c), false, nullptr});
    return *this;
}

ScriptedBackend& ScriptedBackend::ext(uint8_t code) {
    std::string k;
    k += '\0';
    k += static_cast<char>(code);
    script_.push_back({k, false, nullptr});
    return *this;
}

ScriptedBackend& ScriptedBackend::burst(std::string_view keys) {
    script_.push_back({std::string(keys), false, nullptr});
    return *this;
}

ScriptedBackend& ScriptedBackend::during_pause(std::string_view keys) {
    script_.push_back({std::string(keys), true, nullptr});
    return *this;
}

ScriptedBackend& ScriptedBackend::then(std::function<void()> fn) {
    script_.push_back({std::string(), false, std::move(fn)});
    return *this;
}

void ScriptedBackend::release_front() {
    // Off the script before the hook runs, so a hook that itself reads a key does not meet its own
    // entry again.
    Burst b = std::move(script_.front());
    script_.pop_front();
    if (b.hook) b.hook();
    for (char c : b.keys) waiting_.push_back(static_cast<uint8_t>(c));
}

uint8_t ScriptedBackend::read_key() {
    // A burst from then() brings no keys, so one release may not be enough.
    while (waiting_.empty()) {
        if (script_.empty()) throw ScriptEnd{};
        release_front();
    }
    uint8_t c = waiting_.front();
    waiting_.pop_front();
    return c;
}

bool ScriptedBackend::key_waiting() {
    return !waiting_.empty();
}

void ScriptedBackend::present(const Screen& screen) {
    ++presents_;
    last_ = screen;
    if (on_present) on_present(screen);
}

// Pause bursts are released only from the head of the script; an ordinary burst before them holds
// them back.
void ScriptedBackend::delay(int ms) {
    clock_ms_ += ms;
    pauses_.push_back(ms);
    while (!script_.empty() && script_.front().at_pause) release_front();
}

bool ScriptedBackend::wait_key(int ms) {
    // Recorded even when a key ends the wait at once, so pauses_ can add up to more than
    // clock_ms_.
    pauses_.push_back(ms);
    if (!waiting_.empty()) return true;
    while (!script_.empty() && script_.front().at_pause) release_front();
    if (!waiting_.empty()) return true;
    clock_ms_ += ms;
    return false;
}

}  // namespace darock
