/*
 * Checks a set of field and monitor readings, judges it against a pattern's limits and tolerances,
 * and carries the result to and from JSON. check_reading vets a set against the pattern;
 * fill_verdicts does not call it, but judges the set and writes the verdict, its JSON and the
 * solver's JSON into it. stored_set_fault goes the other way: it parses that JSON and compares it
 * with the readings, without judging again. The fault functions return an empty text when nothing
 * is wrong. The date helpers turn time strings into day counts and back, and time_days relies on a
 * string that valid_time would accept.
 */
#include "station/verdict.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "console/console.h"
#include "console/safe_text.h"
#include "model/reading_bounds.h"
#include "station/set_solve.h"

namespace darock {

namespace {

// Deviations are compared after rounding away the last bits of binary arithmetic, so that a
// monitor reading of exactly 1.05 against 1.00 is the 5.0 % it reads, within tolerance.
constexpr double kSlack = 1e-9;

// The limit itself counts as inside. 1.05 against 1.00 comes out in binary as about
// 5.000000000000004 %, which the slack still lets pass at a limit of 5.
bool within(double dev, double limit) {
    return std::fabs(dev) <= limit + kSlack;
}
// For finite values the exact opposite of within, with the slack on the same side, so a deviation
// right at a limit is not beyond it.
bool beyond(double dev, double limit) {
    return std::fabs(dev) > limit + kSlack;
}

// Returns a pointer into p, good only while p.mps is unchanged, or null for an unknown number.
// check_reading refuses such a reading, while judge gives it "no_limit".
const StationMp* find_mp(const Pattern& p, int n) {
    for (const StationMp& q : p.mps)
        if (q.n == n) return &q;
    return nullptr;
}
const StationTower* find_tower(const Pattern& p, int n) {
    for (const StationTower& w : p.towers)
        if (w.n == n) return &w;
    return nullptr;
}

// Days from 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's days_from_civil).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    // January and February count to the year before, so that a leap day is the last day of a year
    // that starts in March.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to get the floor. An era
    // is 400 years, or 146097 days.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Months run from March = 0 to February = 11, and (153 * month + 2) / 5 is the number of days
    // before the month: for April, 155 / 5 = 31.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day count from 0000-03-01 to 1970-01-01. For 1970-01-01 itself the era is 4
    // and doe 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of days_from_civil, with the same years starting in March and the same floor for
// days before the first era.
void civil_from_days(int64_t z, int& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing by 365. On the last day of an era, doe = 146096,
    // this gives (146096 - 100 + 4 - 1) / 365 = 399, where a plain division would give 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February go back to the calendar year they were taken from.
    y = static_cast<int>(yy + (m <= 2));
}

// A string that ends too early fails here rather than being read past its end.
bool digits(const std::string& s, size_t from, size_t n) {
    for (size_t i = from; i < from + n; ++i)
        if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
    return true;
}

// std::stoi throws when there is no number to read, so the characters must have passed digits
// first. Fields of two or four digits cannot overflow an int.
int num(const std::string& s, size_t from, size_t n) {
    return std::stoi(s.substr(from, n));
}

}  // namespace

// Brings an angle into the range above -180 up to and including 180. 358 becomes -2, and -180
// becomes 180, so that each direction has one value.
double wrap180(double deg) {
    double r = std::fmod(deg, 360.0);
    if (r <= -180.0) r += 360.0;
    if (r > 180.0) r -= 360.0;
    return r;
}

// Accepts YYYY-MM-DDTHH:MM, and YYYY-MM-DD when date_only_ok is set. The length is settled first,
// which keeps the fixed positions read below inside the string.
bool valid_time(const std::string& t, bool date_only_ok) {
    bool date_only = t.size() == 10;
    if (!(t.size() == 16 || (date_only_ok && date_only))) return false;
    if (!digits(t, 0, 4) || t[4] != '-' || !digits(t, 5, 2) || t[7] != '-' || !digits(t, 8, 2))
        return false;
    int y = num(t, 0, 4), m = num(t, 5, 2), d = num(t, 8, 2);
    if (m < 1 || m > 12 || d < 1) return false;
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The Gregorian rule: 2000 and 2024 have a 29 February, 2100 does not.
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (d > kDays[m - 1] + (m == 2 && leap ? 1 : 0)) return false;
    if (date_only) return true;
    if (t[10] != 'T' || !digits(t, 11, 2) || t[13] != ':' || !digits(t, 14, 2)) return false;
    // 24:00 is refused, so midnight has one spelling, 00:00 of the new day.
    return num(t, 11, 2) < 24 && num(t, 14, 2) < 60;
}

// Does no checking of its own: a malformed string can make num throw. The time of day becomes a
// fraction of 1440 minutes, so 1970-01-02T12:00 gives 1.5.
double time_days(const std::string& t) {
    double days = static_cast<double>(days_from_civil(
        num(t, 0, 4), static_cast<unsigned>(num(t, 5, 2)), static_cast<unsigned>(num(t, 8, 2))));
    if (t.size() >= 16) days += (num(t, 11, 2) * 60 + num(t, 14, 2)) / 1440.0;
    return days;
}

// Drops the time of day. The floor matters before 1970: -0.5 belongs to 1969-12-31, where a plain
// cast would give 1970-01-01.
std::string day_date(double days) {
    int y = 0;
    unsigned m = 0, d = 0;
    civil_from_days(static_cast<int64_t>(std::floor(days)), y, m, d);
    return strprintf("%04d-%02u-%02u", y, m, d);
}

namespace {

// A number as the user wrote it, near enough: %g keeps 1e+308 short and 12.5 as it is.
std::string shown(double v) {
    return strprintf("%.10g", v);
}

}  // namespace

// The range test and the numbers in the message both come from model/reading_bounds.h and have to
// agree. This holds for the three functions below as well.
std::string mp_field_fault(int mp, double v) {
    if (mp_field_ok(v)) return "";
    return strprintf("the field of MP %d (%s mV/m) must be above %.1f and at most %.1f mV/m", mp,
                     shown(v).c_str(), kMpFieldMin, kMpFieldMax);
}

std::string monitor_ratio_fault(int tower, double v) {
    if (monitor_ratio_ok(v)) return "";
    return strprintf("the ratio of tower %d (%s) must be above 0 and at most %.0f", tower,
                     shown(v).c_str(), kMonitorRatioMax);
}

std::string monitor_phase_fault(int tower, double v) {
    if (monitor_phase_ok(v)) return "";
    return strprintf("the phase of tower %d (%s deg) must be -%.0f to %.0f degrees", tower,
                     shown(v).c_str(), kMonitorPhaseMax, kMonitorPhaseMax);
}

std::string common_point_fault(double v) {
    if (common_point_ok(v)) return "";
    return strprintf("the common-point current (%s A) must be above 0 and at most %.0f A",
                     shown(v).c_str(), kCommonPointMaxA);
}

// Stops at the first fault and puts it in why; an accepted set leaves why empty. Names and times
// are passed through terminal_text before they go into a message.
bool check_reading(const Pattern& p, const ReadingSet& r, std::string& why) {
    if (!valid_time(r.time)) {
        why = "the time '" + terminal_text(r.time) + "' is not YYYY-MM-DDTHH:MM";
        return false;
    }
    if (r.mps.empty() && r.towers.empty()) {
        why = "the set holds no reading";
        return false;
    }
    if (std::string f = text_fault(r.note); !f.empty()) {
        why = "the note " + f;
        return false;
    }
    for (size_t i = 0; i < r.mps.size(); ++i) {
        const MpReading& q = r.mps[i];
        if (find_mp(p, q.mp) == nullptr) {
            why = "pattern " + terminal_text(p.name) + " has no MP " + std::to_string(q.mp);
            return false;
        }
        // Assigns and tests in one step: an empty fault means the field is in range and the loop
        // goes on.
        if (!(why = mp_field_fault(q.mp, q.field)).empty()) return false;
        // Looks back over the earlier readings, so a repeated MP is reported at its second
        // appearance.
        for (size_t j = 0; j < i; ++j)
            if (r.mps[j].mp == q.mp) {
                why = "MP " + std::to_string(q.mp) + " is given twice";
                return false;
            }
    }
    for (size_t i = 0; i < r.towers.size(); ++i) {
        const MonitorReading& w = r.towers[i];
        if (find_tower(p, w.tower) == nullptr) {
            why = "pattern " + terminal_text(p.name) + " has no tower " + std::to_string(w.tower);
            return false;
        }
        // Either value alone is enough, but a tower entry with neither says nothing.
        if (!w.ratio && !w.phase) {
            why = "tower " + std::to_string(w.tower) + " has no reading";
            return false;
        }
        if (w.ratio && !(why = monitor_ratio_fault(w.tower, *w.ratio)).empty()) return false;
        if (w.phase && !(why = monitor_phase_fault(w.tower, *w.phase)).empty()) return false;
        for (size_t j = 0; j < i; ++j)
            if (r.towers[j].tower == w.tower) {
                why = "tower " + std::to_string(w.tower) + " is given twice";
                return false;
            }
    }
    if (r.common_point_a && !(why = common_point_fault(*r.common_point_a)).empty()) return false;
    why.clear();
    return true;
}

namespace {

// The three words judge can give a whole set. A new one has to be added here too, or
// stored_set_fault will refuse sets that carry it.
bool is_verdict(const std::string& v) {
    return v == "in_tolerance" || v == "out_of_tolerance" || v == "at_variance";
}

// A JSON value that must be null or a finite number.
bool opt_number(const nlohmann::json& j, const char* key, std::optional<double>& into) {
    // A missing key and a null both give an empty value and succeed; only a wrong type or a number
    // that is not finite fails.
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) {
        into.reset();
        return true;
    }
    if (!it->is_number()) return false;
    double v = it->get<double>();
    if (!std::isfinite(v)) return false;
    into = v;
    return true;
}

// The range is tested on the 64-bit value, before the cast to int could cut it. A number written
// as 5.0 is no integer to the JSON library and is refused.
bool small_int(const nlohmann::json& j, const char* key, int lo, int hi, int& into) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) return false;
    int64_t v = it->get<int64_t>();
    if (v < lo || v > hi) return false;
    into = static_cast<int>(v);
    return true;
}

// Accepts a string from a closed list, so a misspelt or unknown verdict fails the parse.
bool word(const nlohmann::json& j, const char* key, std::initializer_list<const char*> allowed,
          std::string& into) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return false;
    const std::string& v = it->get_ref<const std::string&>();
    for (const char* a : allowed)
        if (v == a) {
            into = v;
            return true;
        }
    return false;
}

}  // namespace

// v is reset at the start and filled as the parse goes, so after a false it may hold part of the
// set and should not be used.
bool parse_verdict_json(const std::string& text, SetVerdict& v) {
    v = SetVerdict{};
    // With exceptions turned off, bad JSON gives a discarded value, which is no object and fails
    // the next test.
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object()) return false;
    auto mps = j.find("mps"), towers = j.find("towers"), set = j.find("verdict");
    if (mps == j.end() || !mps->is_array() || towers == j.end() || !towers->is_array())
        return false;
    // The overall verdict may be missing and is then left empty, but one that is present must be a
    // known word. Both arrays are required, though they may be empty.
    if (set != j.end()) {
        if (!set->is_string() || !is_verdict(set->get<std::string>())) return false;
        v.verdict = set->get<std::string>();
    }
    for (const auto& m : *mps) {
        if (!m.is_object()) return false;
        MpVerdict mv;
        std::optional<double> field;
        // opt_number lets a null through, so the field needs the extra test for a value: an MP
        // verdict without its reading is refused.
        if (!small_int(m, "mp", 1, kMaxMps, mv.mp) || !opt_number(m, "field_mv_m", field) ||
            !field || !opt_number(m, "limit_mv_m", mv.limit) ||
            !opt_number(m, "pct_of_limit", mv.pct_of_limit) ||
            !opt_number(m, "ratio_to_reference", mv.ratio_to_reference) ||
            !word(m, "verdict", {"ok", "over", "no_limit"}, mv.verdict))
            return false;
        mv.field = *field;
        v.mps.push_back(mv);
    }
    for (const auto& t : *towers) {
        if (!t.is_object()) return false;
        TowerVerdict tv;
        if (!small_int(t, "tower", 1, kMaxTowers, tv.tower) || !opt_number(t, "ratio", tv.ratio) ||
            !opt_number(t, "phase_deg", tv.phase) ||
            !opt_number(t, "ratio_dev_pct", tv.ratio_dev_pct) ||
            !opt_number(t, "phase_dev_deg", tv.phase_dev_deg) ||
            !word(t, "verdict", {"ok", "out", "variance", "no_limit"}, tv.verdict))
            return false;
        v.towers.push_back(tv);
    }
    return true;
}

std::string stored_set_fault(const ReadingSet& r) {
    if (!valid_time(r.time)) return "its time is no YYYY-MM-DDTHH:MM";
    if (!is_verdict(r.verdict)) return "its verdict is none darock writes";
    SetVerdict v;
    if (!parse_verdict_json(r.verdict_json, v)) return "its verdicts are not what darock writes";
    // Compared only when the JSON carries an overall verdict.
    if (!v.verdict.empty() && v.verdict != r.verdict) return "its two verdicts differ";
    // The readings, in their ranges (an older darock took any current from 0 A), each once and
    // each as the verdicts have it.
    if (r.mps.size() != v.mps.size() || r.towers.size() != v.towers.size())
        return "its readings and its verdicts differ";
    // The counts already match and no MP may repeat, so finding each reading among the verdicts
    // proves that the two lists pair up one to one.
    for (size_t i = 0; i < r.mps.size(); ++i) {
        const MpReading& q = r.mps[i];
        if (q.mp < 1 || q.mp > kMaxMps || !mp_field_ok(q.field)) return "a field is out of range";
        for (size_t k = 0; k < i; ++k)
            if (r.mps[k].mp == q.mp) return "an MP is read twice";
        // Exact comparison of doubles works here because the JSON library writes them with enough
        // digits to read back the same value.
        bool same = false;
        for (const MpVerdict& m : v.mps) same = same || (m.mp == q.mp && m.field == q.field);
        if (!same) return "its readings and its verdicts differ";
    }
    for (size_t i = 0; i < r.towers.size(); ++i) {
        const MonitorReading& w = r.towers[i];
        if (w.tower < 1 || w.tower > kMaxTowers || (!w.ratio && !w.phase) ||
            (w.ratio && !monitor_ratio_ok(*w.ratio)) || (w.phase && !monitor_phase_ok(*w.phase)))
            return "a monitor reading is out of range";
        for (size_t k = 0; k < i; ++k)
            if (r.towers[k].tower == w.tower) return "a tower is read twice";
        // Ratio and phase are compared as optionals: a value missing on both sides matches, one
        // missing on a single side does not.
        bool same = false;
        for (const TowerVerdict& t : v.towers)
            same = same || (t.tower == w.tower && t.ratio == w.ratio && t.phase == w.phase);
        if (!same) return "its readings and its verdicts differ";
    }
    if (r.mps.empty() && r.towers.empty()) return "it holds no reading";
    if (r.common_point_a && !(*r.common_point_a == 0 || common_point_ok(*r.common_point_a)))
        return "its common-point current is out of range";
    // An empty solver text is accepted. Otherwise it must be an object whose "text" and "verdict",
    // where present, are strings.
    if (!r.solve_json.empty()) {
        nlohmann::json sv = nlohmann::json::parse(r.solve_json, nullptr, false);
        if (!sv.is_object()) return "its solver verdict is not what darock writes";
        for (const char* key : {"text", "verdict"}) {
            auto it = sv.find(key);
            if (it != sv.end() && !it->is_string())
                return "its solver verdict is not what darock writes";
        }
    }
    return "";
}

// Expects a set that check_reading would accept but does not insist on it: a reading with nothing
// to be judged against gets "no_limit" and leaves the overall verdict alone.
SetVerdict judge(const Pattern& p, const ReadingSet& r) {
    SetVerdict v;
    bool out = false, variance = false;
    for (const MpReading& q : r.mps) {
        const StationMp* mp = find_mp(p, q.mp);
        MpVerdict m;
        m.mp = q.mp;
        m.field = q.field;
        if (mp != nullptr && mp->reference > 0) m.ratio_to_reference = q.field / mp->reference;
        // Needs a limit above zero, as it divides by it. A field of 10.5 against a limit of 10 is
        // 105 % and "over".
        if (mp != nullptr && mp->limit && *mp->limit > 0) {
            m.limit = mp->limit;
            m.pct_of_limit = q.field / *mp->limit * 100.0;
            bool over = *m.pct_of_limit > 100.0 + kSlack;
            m.verdict = over ? "over" : "ok";
            // Variance is a separate flag, and the MP's word stays "over". For a tower, variance
            // replaces the word "out".
            m.variance = *m.pct_of_limit > p.tol.var_mp_pct + kSlack;
            out = out || over;
            variance = variance || m.variance;
        } else {
            m.verdict = "no_limit";
        }
        v.mps.push_back(m);
    }
    for (const MonitorReading& w : r.towers) {
        const StationTower* t = find_tower(p, w.tower);
        TowerVerdict tv;
        tv.tower = w.tower;
        tv.ratio = w.ratio;
        tv.phase = w.phase;
        bool judged = false, is_out = false, is_var = false;
        if (t != nullptr && w.ratio && t->monitor_ratio && *t->monitor_ratio > 0) {
            // Relative to the licensed ratio and signed: 0.57 against 0.60 is -5 %. within and
            // beyond then take the absolute value.
            double dev = (*w.ratio - *t->monitor_ratio) / *t->monitor_ratio * 100.0;
            tv.ratio_dev_pct = dev;
            judged = true;
            is_out = is_out || !within(dev, p.tol.ratio_pct);
            is_var = is_var || beyond(dev, p.tol.var_ratio_pct);
        }
        if (t != nullptr && w.phase && t->monitor_phase) {
            // The wrap keeps a reading of 179 against -179 at -2 degrees instead of 358.
            double dev = wrap180(*w.phase - *t->monitor_phase);
            tv.phase_dev_deg = dev;
            judged = true;
            is_out = is_out || !within(dev, p.tol.phase_deg);
            is_var = is_var || beyond(dev, p.tol.var_phase_deg);
        }
        // The worse finding wins, and one licensed value is enough to judge a tower. With a ratio
        // inside tolerance and a phase beyond its variance limit, the tower reads "variance".
        tv.verdict = !judged ? "no_limit" : is_var ? "variance" : is_out ? "out" : "ok";
        out = out || is_out;
        variance = variance || is_var;
        v.towers.push_back(tv);
    }
    // One reading at variance decides the whole set, ahead of any number merely out of tolerance.
    // A set where nothing could be judged counts as "in_tolerance".
    v.verdict = variance ? "at_variance" : out ? "out_of_tolerance" : "in_tolerance";
    return v;
}

// The keys and words must stay in step with parse_verdict_json. The variance flag of an MP is not
// written, so it does not survive the round trip.
std::string verdict_json(const SetVerdict& v) {
    using nlohmann::json;
    // Writes an empty value as null, which opt_number reads back as empty.
    auto opt = [](const std::optional<double>& x) { return x ? json(*x) : json(nullptr); };
    json mps = json::array(), towers = json::array();
    for (const MpVerdict& m : v.mps)
        mps.push_back({{"mp", m.mp},
                       {"field_mv_m", m.field},
                       {"limit_mv_m", opt(m.limit)},
                       {"pct_of_limit", opt(m.pct_of_limit)},
                       {"ratio_to_reference", opt(m.ratio_to_reference)},
                       {"verdict", m.verdict}});
    for (const TowerVerdict& t : v.towers)
        towers.push_back({{"tower", t.tower},
                          {"ratio", opt(t.ratio)},
                          {"phase_deg", opt(t.phase)},
                          {"ratio_dev_pct", opt(t.ratio_dev_pct)},
                          {"phase_dev_deg", opt(t.phase_dev_deg)},
                          {"verdict", t.verdict}});
    json j = {{"verdict", v.verdict}, {"mps", mps}, {"towers", towers}};
    return j.dump();
}

// Overwrites all three stored results together, so they describe the same readings; call it again
// after changing the readings or the pattern. The solver step comes last and is given the set with
// its verdicts already filled in.
void fill_verdicts(const Pattern& p, ReadingSet& r, double meter_accuracy_pct) {
    SetVerdict v = judge(p, r);
    r.verdict = v.verdict;
    r.verdict_json = verdict_json(v);
    r.solve_json = solve_json_of(p, r, meter_accuracy_pct);
}

}  // namespace darock
