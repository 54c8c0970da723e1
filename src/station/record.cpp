#include "station/record.h"

#include <cctype>
#include <cmath>
#include <ctime>
#include <map>

#include "console/console.h"
#include "console/safe_text.h"
#include "station/verdict.h"

namespace darock {

namespace {

const StationMp* mp_of(const Pattern& p, int n) {
    for (const StationMp& m : p.mps)
        if (m.n == n) return &m;
    return nullptr;
}

const StationTower* tower_of(const Pattern& p, int n) {
    for (const StationTower& t : p.towers)
        if (t.n == n) return &t;
    return nullptr;
}

}  // namespace

bool too_far_ahead(const std::string& t, const std::string& now) {
    return time_days(t) > time_days(now) + kFutureSlackDays;
}

bool implausible_mp(const Pattern& p, int mp, double field) {
    const StationMp* m = mp_of(p, mp);
    return m != nullptr && m->limit && *m->limit > 0 && field > kPlausibleFactor * *m->limit;
}

bool implausible_ratio(const Pattern& p, int tower, double ratio) {
    const StationTower* t = tower_of(p, tower);
    return t != nullptr && t->monitor_ratio && *t->monitor_ratio > 0 &&
           ratio > kPlausibleFactor * *t->monitor_ratio;
}

bool door_check(const Pattern& p, const ReadingSet& r, const std::string& now, bool force,
                std::string& why) {
    if (too_far_ahead(r.time, now)) {
        why = "the time " + r.time + " is more than a day ahead of the clock (" + now + ")";
        return false;
    }
    if (force) return true;
    for (const MpReading& q : r.mps)
        if (implausible_mp(p, q.mp, q.field)) {
            why = strprintf(
                "MP %d: %.2f mV/m is more than %.0f times its limit of %.2f; "
                "--force takes it",
                q.mp, q.field, kPlausibleFactor, *mp_of(p, q.mp)->limit);
            return false;
        }
    for (const MonitorReading& w : r.towers)
        if (w.ratio && implausible_ratio(p, w.tower, *w.ratio)) {
            why = strprintf(
                "tower %d: ratio %.3f is more than %.0f times its licensed %.3f; "
                "--force takes it",
                w.tower, *w.ratio, kPlausibleFactor, *tower_of(p, w.tower)->monitor_ratio);
            return false;
        }
    return true;
}

const Pattern& licence_in_force(const std::vector<Pattern>& revisions, const Pattern& current,
                                const std::string& time) {
    const Pattern* in_force = revisions.empty() ? &current : &revisions.front();
    for (const Pattern& r : revisions)
        if (r.effective <= time) in_force = &r;
    return *in_force;
}

bool record_reading(StationDb& db, const Station& /*as loaded*/, const Pattern& current,
                    ReadingSet& r, std::string& why, const RecordOptions& o) {
    r.pattern = current.name;
    if (!check_reading(current, r, why)) return false;
    r.time = canonical_time(r.time);
    // Judged inside the write against the licence as the file holds it then (a limit lowered
    // by another program since `current` was loaded is the one used), in the revision in
    // force at the set's time.
    bool fits = true;
    bool ok = db.write([&] {
        Station fs;
        Pattern fp;
        if (!db.load_station(fs) || !db.load_pattern(current.name, fp)) return false;
        std::vector<Pattern> revisions;
        if (!db.load_revisions(current.name, revisions)) revisions.clear();
        const Pattern& p = licence_in_force(revisions, fp, r.time);
        if (!check_reading(p, r, why) ||
            !door_check(p, r, o.now.empty() ? now_minute() : o.now, o.force, why)) {
            fits = false;
            return false;
        }
        fill_verdicts(p, r, fs);
        return o.supersedes != 0 ? db.supersede_reading(o.supersedes, r) : db.add_reading(r);
    });
    if (!ok && fits) why = db.error();
    return ok;
}

bool record_readings(StationDb& db, const Station& /*as loaded*/,
                     std::vector<PendingReading>& batch, std::vector<std::string>& refused,
                     std::string& why, const RecordOptions& o) {
    // Checked and judged inside the write, against the licence as the file holds it then.
    const std::string now = o.now.empty() ? now_minute() : o.now;
    size_t refused_before = refused.size();
    bool ok = db.write([&] {
        refused.resize(refused_before);
        Station fs;
        if (!db.load_station(fs)) return false;
        std::map<std::string, Pattern> patterns;
        std::map<std::string, std::vector<Pattern>> revisions;
        std::vector<ReadingSet> sets;
        for (PendingReading& pr : batch) {
            ReadingSet& r = pr.set;
            auto it = patterns.find(r.pattern);
            if (it == patterns.end()) {
                Pattern p;
                if (!db.load_pattern(r.pattern, p)) {
                    if (db.last_status() != StationDb::Status::kNotFound) return false;
                    refused.push_back(pr.label + ": no pattern named '" + terminal_text(r.pattern) +
                                      "'");
                    continue;
                }
                it = patterns.emplace(r.pattern, p).first;
                if (!db.load_revisions(r.pattern, revisions[r.pattern]))
                    revisions[r.pattern].clear();
            }
            std::string w;
            if (!check_reading(it->second, r, w)) {
                refused.push_back(pr.label + ": " + w);
                continue;
            }
            r.time = canonical_time(r.time);
            const Pattern& lic = licence_in_force(revisions[r.pattern], it->second, r.time);
            if (!check_reading(lic, r, w) || !door_check(lic, r, now, o.force, w)) {
                refused.push_back(pr.label + ": " + w);
                continue;
            }
            fill_verdicts(lic, r, fs);
            sets.push_back(r);
        }
        if (!refused.empty()) return false;
        if (!db.add_readings(sets)) return false;
        for (size_t i = 0; i < batch.size(); ++i) batch[i].set = sets[i];
        return true;
    });
    if (!ok && refused.empty()) why = db.error();
    return ok;
}

bool find_standing_set(StationDb& db, const std::string& pattern, const std::string& time,
                       ReadingSet& out, std::string& why) {
    if (!valid_time(time)) {
        why = "the time '" + time + "' is not YYYY-MM-DDTHH:MM (or YYYY-MM-DD HH:MM)";
        return false;
    }
    std::string t = canonical_time(time);
    std::vector<ReadingSet> sets;
    // "~" sorts after every digit: the bound takes the whole minute.
    if (!db.load_readings(pattern, t, t + "~", sets)) {
        why = db.error();
        return false;
    }
    std::vector<const ReadingSet*> standing;
    for (const ReadingSet& r : sets)
        if (r.live() && r.time == t) standing.push_back(&r);
    if (standing.empty()) {
        why = "no standing reading set at " + t + (pattern.empty() ? "" : " in pattern " + pattern);
        return false;
    }
    if (standing.size() > 1) {
        why = "several patterns have a reading set at " + t + ": name the pattern";
        return false;
    }
    out = *standing.front();
    return true;
}

bool void_set(StationDb& db, const std::string& pattern, const std::string& time,
              const std::string& reason, const std::string& now, ReadingSet& voided,
              std::string& why) {
    if (reason.find_first_not_of(' ') == std::string::npos) {
        why = "a void needs its reason";
        return false;
    }
    if (!find_standing_set(db, pattern, time, voided, why)) return false;
    if (!db.void_reading(voided.id, now, reason)) {
        why = db.error();
        return false;
    }
    voided.void_time = now;
    voided.void_reason = reason;
    return true;
}

bool record_event(StationDb& db, const Pattern& p, LogEvent& e, const std::string& now,
                  std::string& why) {
    e.pattern = p.name;
    if (!valid_time(e.time)) {
        why = "the time '" + e.time + "' is not YYYY-MM-DDTHH:MM (or YYYY-MM-DD HH:MM)";
        return false;
    }
    e.time = canonical_time(e.time);
    if (too_far_ahead(e.time, now)) {
        why = "the time " + e.time + " is more than a day ahead of the clock (" + now + ")";
        return false;
    }
    for (const auto& x : {e.from, e.to})
        if (x && !std::isfinite(*x)) {
            why = "the values must be numbers";
            return false;
        }
    if (e.kind == EventKind::Adjustment) {
        if (tower_of(p, e.tower) == nullptr) {
            why = "an adjustment names a tower of pattern " + p.name;
            return false;
        }
        if (e.quantity != "ratio" && e.quantity != "phase") {
            why = "an adjustment sets a tower's ratio or phase";
            return false;
        }
        if (!e.to) {
            why = "an adjustment needs the value it was set to";
            return false;
        }
    } else {
        if (!e.quantity.empty() || e.from || e.to) {
            why = std::string("a ") + event_kind_name(e.kind) + " event sets no value";
            return false;
        }
        if (e.tower != 0 && tower_of(p, e.tower) == nullptr) {
            why = "pattern " + p.name + " has no tower " + std::to_string(e.tower);
            return false;
        }
    }
    if (!db.add_event(e)) {
        why = db.error();
        return false;
    }
    return true;
}

std::string event_text(const LogEvent& e) {
    std::string kind = event_kind_name(e.kind);
    for (char& c : kind) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string t = kind;
    if (e.tower != 0) t += "  TWR " + std::to_string(e.tower);
    if (!e.quantity.empty()) {
        bool ratio = e.quantity == "ratio";
        const char* fmt = ratio ? "%.3f" : "%.1f";
        t += ratio ? " RATIO " : " PHASE ";
        if (e.from) t += strprintf(fmt, *e.from) + " -> ";
        if (e.to) t += strprintf(fmt, *e.to);
    }
    if (!e.note.empty()) t += "  " + e.note;
    return t;
}

VerdictCounts count_verdicts(const std::vector<ReadingSet>& sets) {
    VerdictCounts c;
    for (const ReadingSet& r : sets) {
        if (!r.live()) continue;
        ++c.sets;
        if (r.verdict == "in_tolerance") ++c.in;
        if (r.verdict == "out_of_tolerance") ++c.out;
        if (r.verdict == "at_variance") ++c.variance;
    }
    return c;
}

std::string counts_text(const VerdictCounts& c) {
    return strprintf("%d set%s: %d in tolerance, %d out of tolerance, %d at variance", c.sets,
                     c.sets == 1 ? "" : "s", c.in, c.out, c.variance);
}

std::vector<std::string> rules_dates(const ReadingSet& r, const std::vector<ReadingSet>& all,
                                     const std::vector<LogEvent>& events,
                                     const std::vector<std::string>& patterns) {
    std::vector<std::string> out;
    if (!r.live() || r.verdict == "in_tolerance" || !valid_time(r.time)) return out;
    // Back from r through its pattern's standing sets to the last one in tolerance.
    std::string since = r.time;
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (it->pattern != r.pattern || !it->live() || it->time > r.time) continue;
        if (it->verdict == "in_tolerance") break;
        since = it->time;
    }
    const double t0 = time_days(since);
    out.push_back("OUT OF TOLERANCE SINCE " + since);
    if (r.verdict == "at_variance") {
        out.push_back("AT VARIANCE: correct at once; stop by " +
                      day_time(time_days(r.time) + 3.0 / 1440.0) + " unless power is cut enough");
        return out;
    }
    std::string missing;
    for (const std::string& p : patterns) {
        bool measured = false;
        for (const ReadingSet& x : all)
            if (x.pattern == p && x.live() && x.time > since && time_days(x.time) <= t0 + 1.0 &&
                !x.mps.empty())
                measured = true;
        if (!measured) missing += (missing.empty() ? "" : ", ") + p;
    }
    out.push_back("EVERY MP OF EVERY PATTERN BY " + day_time(t0 + 1.0) + ": " +
                  (missing.empty() ? std::string("MET") : "STILL TO MEASURE " + missing));
    if (r.verdict_json.find("\"over\"") != std::string::npos)
        out.push_back("A POINT OVER ITS LIMIT: STOP OR REDUCE POWER BY " +
                      day_time(time_days(r.time) + 3.0 / 24.0));
    std::string sta;
    for (const LogEvent& e : events)
        if (e.kind == EventKind::Sta && e.time >= since &&
            (e.pattern == r.pattern || e.pattern.empty()))
            sta = e.time;
    out.push_back("STA BY " + day_time(t0 + 30.0) + ": " +
                  (sta.empty() ? std::string("NONE LOGGED YET") : "LOGGED " + sta));
    return out;
}

std::vector<std::string> rules_dates(StationDb& db, const ReadingSet& r) {
    std::vector<ReadingSet> all;
    std::vector<LogEvent> events;
    std::vector<std::string> names;
    if (!db.load_readings("", "", "", all) || !db.load_events("", "", "", events) ||
        !db.pattern_names(names))
        return {};
    return rules_dates(r, all, events, names);
}

std::string now_minute() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M", &tm);
    return buf;
}

}  // namespace darock
