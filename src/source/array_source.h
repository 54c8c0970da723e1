// Where a command's array comes from: an array data file or a station file's pattern, read
// into the state a load leaves (adjustments neutral, references taken), with the licence
// the pattern holds and, on request, its reading sets. One reader, one set of messages.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "files/array_file.h"
#include "model/array_state.h"
#include "model/licence.h"
#include "model/station.h"
#include "station/station_db.h"

namespace darock {

struct SourceRequest {
    std::string pattern;     // a station file's pattern, in any case; "" for the first
    bool readings = false;   // load the pattern's reading sets too
    bool keep_open = false;  // a station file stays open, in `db`, for the screen's session
};

struct ArraySource {
    bool station = false;              // read from a station file
    ArrayFileData data;                // the array as an array data file holds it
    ArrayState state;                  // as a load followed by the reference cycle leaves it
    Licence licence;                   // a station file's pattern's; the defaults for an array file
    Pattern pattern;                   // a station file's pattern; empty for an array file
    Station about;                     // a station file's station; empty for an array file
    std::vector<ReadingSet> readings;  // of that pattern, oldest first, when asked for
    std::unique_ptr<StationDb> db;     // the station file, when asked to keep it open
};

// Reads `path` into `out`. Otherwise the reason is in `why` ("FILE: reason", ready to print
// after "darock: "): the file is refused, or the request does not fit it (--pattern on an
// array data file), which is the command line's fault.
enum class SourceStatus { kLoaded, kRefused, kMisused };
SourceStatus load_array_source(const std::string& path, const SourceRequest& req, ArraySource& out,
                               std::string& why);

// The exit status of a command that could not read its source: 1 refused, 2 misused.
inline int source_exit_status(SourceStatus s) {
    return s == SourceStatus::kMisused ? 2 : 1;
}

// The state a load of `data` leaves: adjustments neutral, the reference vectors taken.
ArrayState state_from_file(const ArrayFileData& data);

// The pattern `name` of the open station file, matched without regard to case, or the
// first pattern for "": false with the reason in `why`.
bool find_pattern(StationDb& db, const std::string& name, Pattern& out, std::string& why);

}  // namespace darock
