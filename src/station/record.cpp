#include "station/record.h"

#include <ctime>

#include "station/verdict.h"

namespace darock {

bool record_reading(StationDb& db, const Station& /*as loaded*/, const Pattern& p, ReadingSet& r,
                    std::string& why) {
    r.pattern = p.name;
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

std::string now_minute() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M", &tm);
    return buf;
}

}  // namespace darock
