// Adding to the record: a reading set checked against its pattern, judged, solved and stored
// whole; its void and its correction; the engineer's events. The one path by which both the
// command line and the program's screens change the log, with the checks at the door: a time
// at most a day ahead of the clock, one standing set per pattern and minute, values no more
// than three times their limit unless forced.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/station.h"
#include "station/station_db.h"

namespace darock {

// A value more than this many times its MP's limit or its tower's licensed ratio is most
// likely a typing slip (75 for 7.5): asked again in the program, refused by a command unless
// forced.
inline constexpr double kPlausibleFactor = 3.0;
// How far ahead of the clock a time may be, in days.
inline constexpr double kFutureSlackDays = 1.0;

struct RecordOptions {
    int64_t supersedes = 0;  // the id of the standing set this one corrects; 0 for none
    bool force = false;      // take values beyond kPlausibleFactor times their limit
    std::string now;         // the clock, "YYYY-MM-DDTHH:MM"; now_minute() when empty
};

// False with the reason in `why` when the set does not fit the pattern, fails a check at the
// door or the file refused it (nothing stored then); true with r.id, r.verdict and the JSON
// filled in, judged inside the write by the licence revision in force at the set's time as the file
// holds it then (not as `s` and `p` were loaded). The time is kept in the T
// form. The solver judges the MP readings at the station's meter accuracy.
bool record_reading(StationDb& db, const Station& s, const Pattern& p, ReadingSet& r,
                    std::string& why, const RecordOptions& o = {});

// One set of a batch, with the words that name it in a refusal ("line 4").
struct PendingReading {
    std::string label;
    ReadingSet set;
};

// A batch of sets, each in the pattern it names, checked (the checks at the door included),
// judged and solved as record_reading does, then stored in one transaction: all or none.
// Each set that does not fit is added to `refused` ("label: reason"); nothing is stored while
// `refused` holds anything, the caller's own refusals (rows it could not read) included.
// False then, or with the file's refusal in `why` (a set at a pattern and minute already
// taken, in the file or in the batch, is named there). The sets of `batch` hold their
// verdicts afterwards.
bool record_readings(StationDb& db, const Station& s, std::vector<PendingReading>& batch,
                     std::vector<std::string>& refused, std::string& why,
                     const RecordOptions& o = {});

// The licence in force at `time`: the last of `revisions` (oldest first, see
// StationDb::load_revisions) in force by then, or `current` when there are none.
const Pattern& licence_in_force(const std::vector<Pattern>& revisions, const Pattern& current,
                                const std::string& time);

// The checks at the door that need no file: the time a day or less ahead of `now`, and
// (unless `force`) every value within kPlausibleFactor times its limit or licensed ratio.
bool door_check(const Pattern& p, const ReadingSet& r, const std::string& now, bool force,
                std::string& why);

// True when `t` is more than kFutureSlackDays after `now`.
bool too_far_ahead(const std::string& t, const std::string& now);

// An MP field or a tower ratio beyond kPlausibleFactor times its MP's limit or its licensed
// ratio (false where the licence gives none).
bool implausible_mp(const Pattern& p, int mp, double field);
bool implausible_ratio(const Pattern& p, int tower, double ratio);

// The standing set of `pattern` at the minute `time`; with no pattern named, the one of any
// pattern, refused when several patterns have one at that minute.
bool find_standing_set(StationDb& db, const std::string& pattern, const std::string& time,
                       ReadingSet& out, std::string& why);

// Voids the standing set at `time` (of `pattern`, see find_standing_set) with `reason`
// (which may not be empty), the void dated `now`. `voided` is the set as it was.
bool void_set(StationDb& db, const std::string& pattern, const std::string& time,
              const std::string& reason, const std::string& now, ReadingSet& voided,
              std::string& why);

// Checks and stores an event of pattern p: a valid time no more than a day ahead of `now`;
// an adjustment names one of the pattern's towers, the quantity ("ratio" or "phase") and at
// least the value it was set to; the other kinds carry no quantity.
bool record_event(StationDb& db, const Pattern& p, LogEvent& e, const std::string& now,
                  std::string& why);

// "ADJUSTMENT  TWR 2 PHASE 130.2 -> 128.5  retuned" and the like, without the time.
std::string event_text(const LogEvent& e);

// The count of standing sets by verdict, and its summary "28 sets: 18 in tolerance, 10 out
// of tolerance, 0 at variance".
struct VerdictCounts {
    int sets = 0, in = 0, out = 0, variance = 0;
};
VerdictCounts count_verdicts(const std::vector<ReadingSet>& sets);
std::string counts_text(const VerdictCounts& c);

// What the rules ask of set `r` as dates, from the record: "OUT OF TOLERANCE SINCE ..."
// (the first set not in tolerance since the last one in tolerance of its pattern), and the
// deadlines with whether they are met: the 24 hours (a set of every pattern within them),
// the 3 hours when a point is over its limit, the 30 days (an STA event since), or at
// variance the 3 minutes. `all` holds every pattern's sets, `patterns` their names. Empty for
// a set in tolerance or one not standing.
std::vector<std::string> rules_dates(const ReadingSet& r, const std::vector<ReadingSet>& all,
                                     const std::vector<LogEvent>& events,
                                     const std::vector<std::string>& patterns);

// The same, read from the file; empty when the file cannot be read.
std::vector<std::string> rules_dates(StationDb& db, const ReadingSet& r);

// The local time now, "YYYY-MM-DDTHH:MM".
std::string now_minute();

}  // namespace darock
