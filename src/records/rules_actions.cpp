/*
 * Turns a reading set's stored verdict into an ordered list of steps with their deadlines. The
 * overall verdict string picks the branch, and the per-point and per-tower verdicts in the stored
 * JSON refine it. A set at variance returns early with its own two steps; any other set out of
 * tolerance can collect the minor variation steps, the monitoring point step or both.
 */
#include "records/rules_actions.h"

#include <nlohmann/json.hpp>

#include "records/html_text.h"
#include "station/verdict.h"

namespace darock {

std::vector<RuleAction> rule_actions(const ReadingSet& r) {
    std::vector<RuleAction> a;
    // Every deadline is an offset from the set's time, so a time that doesn't parse yields no
    // steps at all.
    if (r.verdict == "in_tolerance" || !valid_time(r.time)) return a;
    double t = time_days(r.time);
    // Offsets are in days: 3.0 / 1440.0 is three minutes and 3.0 / 24.0 is three hours.
    auto by = [&](double days) { return minute_text(t + days); };
    // The false argument turns off exceptions. Malformed text gives a discarded value that is not
    // an object, so both lists below come back empty and both flags stay false.
    nlohmann::json v = nlohmann::json::parse(r.verdict_json, nullptr, false);
    bool mp_over = false, tower_out = false;
    // Read without trusting the stored text: anything not as written counts for nothing.
    auto verdict_of = [](const nlohmann::json& x) {
        if (!x.is_object()) return std::string();
        auto it = x.find("verdict");
        return it != x.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    auto list = [&](const char* k) {
        if (!v.is_object()) return nlohmann::json::array();
        auto it = v.find(k);
        return it != v.end() && it->is_array() ? *it : nlohmann::json::array();
    };
    for (const nlohmann::json& m : list("mps")) mp_over = mp_over || verdict_of(m) == "over";
    for (const nlohmann::json& w : list("towers")) {
        std::string tv = verdict_of(w);
        tower_out = tower_out || tv == "out" || tv == "variance";
    }
    // The flags play no part here; the overall verdict alone decides.
    if (r.verdict == "at_variance") {
        a.push_back({"73.62(b)",
                     "Substantially at variance: immediate corrective action. Stop operating "
                     "unless the power is cut enough to remove the excess radiation.",
                     by(3.0 / 1440.0)});
        a.push_back({"73.1820(a)",
                     "Log the readings before any adjustment, the corrected readings after it "
                     "and what was done.",
                     ""});
        return a;
    }
    // Without a point over its limit this group is the default, even if no tower is marked out. A
    // tower out together with a point over gives all four steps; a point over alone gives only the
    // last.
    if (tower_out || !mp_over) {
        a.push_back({"73.62(c)",
                     "Minor variation: log the date and time the parameters left tolerance "
                     "(" +
                         r.time + ").",
                     ""});
        a.push_back({"73.62(c)",
                     "Measure and log every monitoring point at least once in each directional "
                     "mode, and again after each further parameter change.",
                     by(1.0)});
        a.push_back({"73.62(c), 73.1635",
                     "With every point within its limit, operation may go on; request an STA "
                     "before this date.",
                     by(30.0)});
    }
    if (mp_over)
        a.push_back({"73.62(c), 73.1350(d)",
                     "A monitoring point exceeds its limit: stop operating or reduce power, and "
                     "request an STA with a certification that all points will be held within "
                     "their limits.",
                     by(3.0 / 24.0)});
    return a;
}

}  // namespace darock
