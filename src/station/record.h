// Adding a reading set: checked against its pattern, judged, solved and stored whole. The one
// path by which both the command line and the reading form add a set.
#pragma once

#include <string>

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

// The local time now, "YYYY-MM-DDTHH:MM".
std::string now_minute();

}  // namespace darock
