// Adding a reading set: checked against its pattern, judged, solved and stored whole. The one
// path by which the command line (log add, log import) and the reading form add sets.
#pragma once

#include <string>
#include <vector>

#include "model/station.h"
#include "station/station_db.h"

namespace darock {

// False with the reason in `why` when the set does not fit the pattern or the file refused
// it (nothing stored then); true with r.id, r.verdict and the JSON filled in. The verdicts are
// worked out inside the write, against the station and pattern (named by `p`) as the file
// holds them then, not as `s` and `p` were loaded; the solver judges the MP readings at the
// station's meter accuracy.
bool record_reading(StationDb& db, const Station& s, const Pattern& p, ReadingSet& r,
                    std::string& why);

// One set of a batch, with the words that name it in a refusal ("line 4").
struct PendingReading {
    std::string label;
    ReadingSet set;
};

// A batch of sets, each in the pattern it names, checked, judged and solved as
// record_reading does, then stored in one transaction: all or none. Each set that does not
// fit is added to `refused` ("label: reason"); nothing is stored while `refused` holds
// anything, the caller's own refusals (rows it could not read) included. False then, or
// with the file's refusal in `why`.
bool record_readings(StationDb& db, const Station& s, std::vector<PendingReading>& batch,
                     std::vector<std::string>& refused, std::string& why);

// The local time now, "YYYY-MM-DDTHH:MM".
std::string now_minute();

}  // namespace darock
