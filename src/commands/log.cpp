// log add, show and import: the logbook's reading sets.
#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/shared_options.h"
#include "commands/station_common.h"
#include "console/console.h"
#include "console/number_text.h"
#include "files/file_io.h"
#include "station/logbook_csv.h"
#include "station/logbook_view.h"
#include "station/record.h"
#include "station/station_db.h"
#include "station/verdict.h"

namespace darock {

using namespace station_cmd;

namespace {

// Checks every option's form before the station file is opened, so a usage error is reported
// without touching the file. Then it loads the station and the pattern, stores the set through
// record_reading and prints it.
int log_add(const Args& a, std::FILE* out, std::FILE* err) {
    ReadingSet r;
    // Tests has() and not the text, so an empty --time goes to the check below instead of turning
    // into the present minute.
    r.time = a.has("time") ? a.get("time") : now_minute();
    if (!valid_time(r.time)) return usage(err, "--time needs YYYY-MM-DDTHH:MM", "log");
    // Splits N=MV: "3=52.5" becomes point 3 with 52.5 mV/m. Only the form is judged at this stage,
    // because the pattern that says which points exist is loaded further down.
    for (const std::string& v : a.all("mp")) {
        int n = 0;
        std::string val;
        std::optional<double> x;
        if (!split_eq(v, n, val) || !(x = number(val)))
            return usage(err, "--mp " + v + ": needs N=MV", "log");
        r.mps.push_back({n, *x});
    }
    for (const std::string& v : a.all("monitor")) {
        int n = 0;
        std::string val;
        MonitorReading w;
        if (!split_eq(v, n, val) || !monitor_value(val, w.ratio, w.phase))
            return usage(err, "--monitor " + v + ": needs N=RATIO/PHASE", "log");
        w.tower = n;
        r.towers.push_back(w);
    }
    // Assigns and tests in one step: text that isn't a number leaves the field empty and ends the
    // command. Without --current the assignment is skipped and the field stays unset.
    if (a.has("current") && !(r.common_point_a = number(a.get("current"))))
        return usage(err, "--current needs amperes", "log");
    r.note = a.get("note");
    auto db = open_db(a.positional[0], err, true);
    if (!db) return kRefused;
    Pattern p;
    Station s;
    if (!db->load_station(s)) {
        std::fprintf(err, "darock: %s: %s\n", db->path().c_str(), db->error().c_str());
        return kRefused;
    }
    if (!pick_pattern(*db, a.get("pattern"), p, err)) return kRefused;
    std::string why;
    // The set is passed by reference and comes back with its verdict, which both the printed text
    // and the exit status below rely on.
    if (!record_reading(*db, s, p, r, why)) {
        std::fprintf(err, "darock: %s: %s\n", db->path().c_str(), why.c_str());
        return kRefused;
    }
    int rc = write_out(out, err, reading_set_text(r));
    if (rc != kOk) return rc;
    // Any verdict text other than "in_tolerance" gives the status for not in tolerance.
    return r.verdict == "in_tolerance" ? kOk : kNotInTolerance;
}

nlohmann::json set_json(const ReadingSet& r) {
    using nlohmann::json;
    // With exceptions turned off, text that doesn't parse yields a discarded value instead of
    // throwing. That isn't an object, so the points and towers become empty arrays and the rest of
    // the set is still shown.
    json v = json::parse(r.verdict_json, nullptr, false);
    // Empty text means no solve result and becomes null without being parsed, and text that
    // doesn't parse ends as null too.
    json solve = r.solve_json.empty() ? json(nullptr) : json::parse(r.solve_json, nullptr, false);
    return {{"time", r.time},
            {"pattern", r.pattern},
            {"verdict", r.verdict},
            {"mps", v.is_object() ? v["mps"] : json::array()},
            {"towers", v.is_object() ? v["towers"] : json::array()},
            {"solve", solve.is_discarded() ? json(nullptr) : solve},
            {"common_point_a", opt_json(r.common_point_a)},
            {"note", r.note}};
}

// --since and --until as bounds of the time text: a date covers its whole day, a time its
// minute ("~" sorts after every digit, so "T07:45~" bounds the minute 07:45 from above).
bool bounds(const Args& a, std::string& since, std::string& until, std::string& why) {
    // A bare date can serve as the lower bound unchanged, since it sorts before every time text
    // that begins with it.
    since = a.get("since");
    until = a.get("until");
    if (!since.empty() && !valid_time(since, true)) {
        why = "--since needs YYYY-MM-DD or YYYY-MM-DDTHH:MM";
        return false;
    }
    if (!until.empty()) {
        if (!valid_time(until, true)) {
            why = "--until needs YYYY-MM-DD or YYYY-MM-DDTHH:MM";
            return false;
        }
        // Ten characters is a bare date, and it moves to the next day: the 31st becomes the 1st of
        // the next month. That bare date sorts after every time on the 31st and before every time
        // on the 1st, so the whole last day is included.
        until = until.size() == 10 ? day_date(time_days(until) + 1) : until + "~";
    }
    return true;
}

// Settles the format and the time bounds before opening the file, then loads the matching sets
// once and renders them as CSV, JSON or text.
int log_show(const Args& a, std::FILE* out, std::FILE* err) {
    std::string format = a.has("format") ? a.get("format") : "text";
    if (format != "text" && format != "csv" && format != "json")
        return usage(err, "unknown format '" + format + "'", "log");
    std::string since, until, why;
    if (!bounds(a, since, until, why)) return usage(err, why, "log");
    auto db = open_db(a.positional[0], err, false);
    if (!db) return kRefused;
    std::vector<ReadingSet> sets;
    if (!db->load_readings(a.get("pattern"), since, until, sets)) {
        std::fprintf(err, "darock: %s: %s\n", db->path().c_str(), db->error().c_str());
        return kRefused;
    }
    if (format == "csv") {
        // Columns for every MP and tower of the patterns shown, so that import takes it back.
        int max_mp = 0, max_tower = 0;
        std::vector<std::string> names;
        if (!db->pattern_names(names)) return kRefused;
        for (const std::string& n : names) {
            // An empty pattern name selects all patterns; otherwise the columns come from the
            // named one alone.
            if (!a.get("pattern").empty() && n != a.get("pattern")) continue;
            Pattern p;
            if (!db->load_pattern(n, p)) return kRefused;
            // The widest pattern decides: patterns with 8 and 10 points give ten point columns,
            // and every row fits in them.
            max_mp = std::max(max_mp, static_cast<int>(p.mps.size()));
            max_tower = std::max(max_tower, static_cast<int>(p.towers.size()));
        }
        return write_out(out, err, logbook_csv(sets, max_mp, max_tower));
    }
    if (format == "json") {
        nlohmann::json list = nlohmann::json::array();
        // With no sets the list stays an empty array, so the output is still valid JSON.
        for (const ReadingSet& r : sets) list.push_back(set_json(r));
        return write_out(out, err, nlohmann::json{{"readings", list}}.dump(2) + "\n");
    }
    std::string t;
    for (const ReadingSet& r : sets) t += reading_set_text(r);
    // Only the text form says that there is nothing; a sentence in the CSV or JSON output would
    // break whatever reads it.
    if (sets.empty()) t = "No reading sets.\n";
    return write_out(out, err, t);
}

// Reads the CSV text first, then the station file, then parses the rows into a batch and hands the
// whole batch to record_readings in one call. A refused row anywhere means that nothing is
// imported.
int log_import(const Args& a, std::FILE* out, std::FILE* err) {
    const std::string& csv = a.positional[1];
    std::string text;
    // The limit is 64 MiB: 64 times 1,048,576 is 67,108,864 bytes.
    if (read_whole_file(csv, 64u << 20, text) != ReadResult::kOk) {
        std::fprintf(err, "darock: %s: cannot read the file\n", csv.c_str());
        return kRefused;
    }
    auto db = open_db(a.positional[0], err, true);
    if (!db) return kRefused;
    std::vector<std::string> names;
    // An empty list has to be refused here, because names.front() is used below when the CSV is
    // parsed.
    if (!db->pattern_names(names) || names.empty()) {
        std::fprintf(err, "darock: %s: the station file holds no pattern\n", db->path().c_str());
        return kRefused;
    }
    Station station;
    if (!db->load_station(station)) {
        std::fprintf(err, "darock: %s: %s\n", db->path().c_str(), db->error().c_str());
        return kRefused;
    }
    std::vector<PendingReading> batch;
    std::vector<std::string> refused;
    std::string why;
    // Two kinds of failure: a false return with why concerns the file as a whole and ends the
    // import, while refused collects messages on single rows and lets the reading go on.
    if (!parse_logbook_csv(text, names.front(), batch, refused, why)) {
        std::fprintf(err, "darock: %s: %s\n", csv.c_str(), why.c_str());
        return kRefused;
    }
    // Every row is read and checked before any is stored: every refusal is told at once.
    bool stored = record_readings(*db, station, batch, refused, why);
    // Looked at before stored, because refused rows are the CSV file's fault and are reported
    // under its name; a failure without refused rows is reported under the station file's name.
    // Each row gets its own line and the count comes last.
    if (!refused.empty()) {
        for (const std::string& w : refused)
            std::fprintf(err, "darock: %s: %s\n", csv.c_str(), w.c_str());
        std::fprintf(err, "darock: %s: nothing imported (%zu row%s refused)\n", csv.c_str(),
                     refused.size(), refused.size() == 1 ? "" : "s");
        return kRefused;
    }
    if (!stored) {
        std::fprintf(err, "darock: %s: %s; nothing imported\n", db->path().c_str(), why.c_str());
        return kRefused;
    }
    return write_out(
        out, err,
        strprintf("%zu reading set%s imported\n", batch.size(), batch.size() == 1 ? "" : "s"));
}

}  // namespace

// The entries fill Command's fields by position: name, summary, positionals, options, subcommands,
// run, footer. A field inserted in the middle of the struct would shift every entry here. The
// group's own run is left empty because one of add, show and import has to be chosen. The options
// marked true, mp and monitor, are the ones log_add reads with all().
Command log_command() {
    // Shared by add and show; import lists its own pair, and log_import relies on that order: the
    // station file at index 0, the CSV file at index 1.
    const std::vector<Positional> file = {{"FILE", "the station file"}};
    return {"log",
            "the logbook: add a reading set, show the sets, import them from CSV",
            {},
            {},
            {{"add",
              "store one reading set and print its verdicts",
              file,
              {pattern_option(),
               value("time", "YYYY-MM-DDTHH:MM", "the time of the readings (default now)"),
               value("mp", "N=MV", "the field at MP N, mV/m", true),
               value("monitor", "N=RATIO/PHASE", "tower N's antenna-monitor reading", true),
               value("current", "AMPS", "the common-point current as read"),
               value("note", "TEXT", "a note")},
              {},
              log_add,
              "Exit status: 0 on success, 1 when a file is refused or cannot be written,\n"
              "2 for a usage error, 3 when the set added is not in tolerance."},
             {"show",
              "print the reading sets, oldest first",
              file,
              {pattern_option(),
               value("since", "DATE", "from YYYY-MM-DD or YYYY-MM-DDTHH:MM (inclusive)"),
               value("until", "DATE", "to YYYY-MM-DD or YYYY-MM-DDTHH:MM (inclusive)"),
               format_option({"text", "csv", "json"})},
              {},
              log_show,
              kStatus},
             {"import",
              "add every row of a CSV file, all rows or none",
              {{"FILE", "the station file"}, {"READINGS.csv", "the readings"}},
              {},
              {},
              log_import,
              "The CSV file has the columns of show --format csv: time, and any of pattern,\n"
              "mpN, ratioN, phaseN, current, note.\n\n" +
                  std::string(kStatus)}},
            {},
            "Exit status: 0 on success, 1 when a file is refused or cannot be written,\n"
            "2 for a usage error; log add exits 3 when the set added is not in tolerance."};
}

}  // namespace darock
