/*
 * Reads a command's array from either kind of file into one ArraySource, so that callers need not
 * care which it was. A station file goes through its database: the station, then the chosen
 * pattern, then its reading sets if asked for, and the array, state and licence are derived from
 * that pattern. Any other path is read as an array data file, and its state is built here. Each
 * failure puts a complete message, file name included, in `why`.
 */
#include "source/array_source.h"

#include <algorithm>
#include <cctype>

#include "analysis/vector_calc.h"
#include "console/safe_text.h"
#include "files/file_io.h"
#include "pattern/station_licence.h"
#include "station/station_db.h"
#include "station/station_pattern.h"

namespace darock {

namespace {

// The sizes are compared first because this form of `std::equal` would read past the end of a
// shorter `b`. The characters are taken as unsigned since `toupper` is undefined for negative
// values.
bool same_name(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::toupper(x) == std::toupper(y);
           });
}

}  // namespace

ArrayState state_from_file(const ArrayFileData& data) {
    ArrayState st;
    // The missing marks are set before the file's data is applied, and the references are taken
    // last, from the filled state.
    for (auto& f : st.da_dat) f = kTowerAllMissing;
    for (auto& f : st.mp_dat) f = kMpAllMissing;
    apply_array_file(st, data);
    take_references(st);
    return st;
}

bool find_pattern(StationDb& db, const std::string& name, Pattern& out, std::string& why) {
    std::vector<std::string> names;
    if (!db.pattern_names(names)) {
        why = db.path() + ": " + db.error();
        return false;
    }
    if (names.empty()) {
        why = db.path() + ": the station file holds no pattern";
        return false;
    }
    // An empty name settles on the first pattern here. Otherwise the loop keeps the spelling the
    // file holds, not the user's, and that is what the load is given.
    std::string found = name.empty() ? names.front() : "";
    for (const std::string& n : names)
        if (found.empty() && (n == name || same_name(n, name))) found = n;
    if (found.empty()) {
        why = db.path() + ": no pattern '" + terminal_text(name) + "'";  // the user's, as text
        return false;
    }
    if (!db.load_pattern(found, out)) {
        why = db.path() + ": " + db.error();
        return false;
    }
    return true;
}

SourceStatus load_array_source(const std::string& path, const SourceRequest& req, ArraySource& out,
                               std::string& why) {
    // Nothing from an earlier read survives. After a failure `out` may be partly filled, so only
    // kLoaded makes it usable.
    out = ArraySource{};
    if (is_station_file(path)) {
        StationDb::Status status;
        std::unique_ptr<StationDb> db = StationDb::open(path, status, why);
        if (!db) {
            why = path + ": " + why;
            return SourceStatus::kRefused;
        }
        if (!db->load_station(out.about)) {
            why = path + ": " + db->error();
            return SourceStatus::kRefused;
        }
        if (!find_pattern(*db, req.pattern, out.pattern, why)) return SourceStatus::kRefused;
        if (req.readings && !db->load_readings(out.pattern.name, "", "", out.readings)) {
            why = path + ": " + db->error();
            return SourceStatus::kRefused;
        }
        out.station = true;
        out.data = array_of(out.pattern);
        out.state = state_of(out.pattern);
        out.licence = licence_of(out.pattern);
        // Without this move the database object is destroyed on return.
        if (req.keep_open) out.db = std::move(db);
        return SourceStatus::kLoaded;
    }
    // Tested before the file is read, so a pattern request on a path that cannot be opened is
    // reported as misuse too.
    if (!req.pattern.empty()) {
        why = path + ": --pattern goes with a station file, not an array data file";
        return SourceStatus::kMisused;
    }
    ArrayFileRead r = read_array_file(path);
    if (r.status == ArrayFileRead::kCannotOpen) {
        why = path + ": cannot open the file";
        return SourceStatus::kRefused;
    }
    if (r.status != ArrayFileRead::kLoaded) {
        why = path + ": not a valid array data file (" + r.why + ")";
        return SourceStatus::kRefused;
    }
    out.data = r.data;
    out.state = state_from_file(r.data);
    return SourceStatus::kLoaded;
}

}  // namespace darock
