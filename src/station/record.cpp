#include "station/record.h"

#include <ctime>
#include <map>

#include "station/verdict.h"

namespace darock {

bool record_reading(StationDb& db, const Station& s, const Pattern& p, ReadingSet& r,
                    std::string& why) {
    r.pattern = p.name;
    if (!check_reading(p, r, why)) return false;
    fill_verdicts(p, r, s.meter_accuracy_pct);
    if (!db.add_reading(r)) {
        why = db.error();
        return false;
    }
    return true;
}

bool record_readings(StationDb& db, const Station& s, std::vector<PendingReading>& batch,
                     std::vector<std::string>& refused, std::string& why) {
    std::map<std::string, Pattern> patterns;
    std::vector<ReadingSet> sets;
    for (PendingReading& pr : batch) {
        ReadingSet& r = pr.set;
        auto it = patterns.find(r.pattern);
        if (it == patterns.end()) {
            Pattern p;
            if (!db.load_pattern(r.pattern, p)) {
                refused.push_back(pr.label + ": no pattern named '" + r.pattern + "'");
                continue;
            }
            it = patterns.emplace(r.pattern, p).first;
        }
        std::string w;
        if (!check_reading(it->second, r, w)) {
            refused.push_back(pr.label + ": " + w);
            continue;
        }
        fill_verdicts(it->second, r, s.meter_accuracy_pct);
        sets.push_back(r);
    }
    if (!refused.empty()) return false;
    if (!db.add_readings(sets)) {
        why = db.error();
        return false;
    }
    return true;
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
