#include "station/record.h"

#include <ctime>

#include "station/verdict.h"

namespace darock {

bool record_reading(StationDb& db, const Station& s, const Pattern& p, ReadingSet& r,
                    std::string& why) {
    r.pattern = p.name;
    if (!check_reading(p, r, why)) return false;
    fill_verdicts(p, r, s);
    if (!db.add_reading(r)) {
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
