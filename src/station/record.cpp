/*
 * Stores reading sets after checking and judging them against the licence as the file holds it at
 * that moment. Both entry points run their work as the body of StationDb::write(), so the licence
 * they load, the verdicts they fill in and the rows they add belong to one transaction. A set that
 * does not fit is told apart from a failure of the file.
 */
#include "station/record.h"

#include <ctime>
#include <map>

#include "console/safe_text.h"
#include "station/verdict.h"

namespace darock {

bool record_reading(StationDb& db, const Station& /*as loaded*/, const Pattern& p, ReadingSet& r,
                    std::string& why) {
    r.pattern = p.name;
    // A first check against the licence in memory refuses a bad set before the write lock is
    // taken.
    if (!check_reading(p, r, why)) return false;
    // Judged against the licence as the file holds it while the set goes in: a limit lowered
    // by another program since `p` was loaded is the one used.
    bool fits = true;
    bool ok = db.write([&] {
        Station fs;
        Pattern fp;
        if (!db.load_station(fs) || !db.load_pattern(p.name, fp)) return false;
        if (!check_reading(fp, r, why)) {
            fits = false;
            return false;
        }
        fill_verdicts(fp, r, fs.meter_accuracy_pct);
        return db.add_reading(r);
    });
    if (!ok && fits) why = db.error();
    return ok;
}

bool record_readings(StationDb& db, const Station& /*as loaded*/,
                     std::vector<PendingReading>& batch, std::vector<std::string>& refused,
                     std::string& why) {
    // Checked and judged inside the write, against the licence as the file holds it then.
    size_t refused_before = refused.size();
    bool ok = db.write([&] {
        refused.resize(refused_before);
        Station fs;
        if (!db.load_station(fs)) return false;
        // Each pattern is loaded once for the batch.
        std::map<std::string, Pattern> patterns;
        std::vector<ReadingSet> sets;
        for (PendingReading& pr : batch) {
            ReadingSet& r = pr.set;
            auto it = patterns.find(r.pattern);
            if (it == patterns.end()) {
                Pattern p;
                if (!db.load_pattern(r.pattern, p)) {
                    // An unknown name refuses just this set; another failure ends the write.
                    if (db.last_status() != StationDb::Status::kNotFound) return false;
                    refused.push_back(pr.label + ": no pattern named '" + terminal_text(r.pattern) +
                                      "'");
                    continue;
                }
                it = patterns.emplace(r.pattern, p).first;
            }
            std::string w;
            if (!check_reading(it->second, r, w)) {
                refused.push_back(pr.label + ": " + w);
                continue;
            }
            fill_verdicts(it->second, r, fs.meter_accuracy_pct);
            sets.push_back(r);
        }
        if (!refused.empty()) return false;
        if (!db.add_readings(sets)) return false;
        // With nothing refused no set was skipped, so sets[i] still belongs to batch[i].
        for (size_t i = 0; i < batch.size(); ++i) batch[i].set = sets[i];
        return true;
    });
    if (!ok && refused.empty()) why = db.error();
    return ok;
}

std::string now_minute() {
    // Zero-padded fields make the text 16 characters long, and its alphabetical order is the order
    // of time.
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M", &tm);
    return buf;
}

}  // namespace darock
