// trend: the drift of every MP and tower over the reading sets.
#include "station/trend.h"

#include <cstdio>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/shared_options.h"
#include "commands/station_common.h"
#include "files/file_io.h"
#include "station/station_db.h"

namespace darock {

using namespace station_cmd;

namespace {

// Loads one pattern and its reading sets, fits the trend once, and feeds that same result to the
// picture and to the printed report, so the two agree.
int run_trend(const Args& a, std::FILE* out, std::FILE* err) {
    std::string format = format_of(a, {"text", "json"});
    // An option given with an empty value is refused before the station file is opened.
    if (a.has("svg") && a.get("svg").empty()) return usage(err, "--svg needs a file name", "trend");
    auto db = open_db(a.positional[0], err, false);
    if (!db) return kRefused;
    Pattern p;
    if (!pick_pattern(*db, a.get("pattern"), p, err)) return kRefused;
    std::vector<ReadingSet> sets;
    Station s;
    // Uses p.name, not the option's text: the lookup ignores case and may have chosen the first
    // pattern.
    if (!db->load_readings(p.name, "", "", sets) || !db->load_station(s)) {
        std::fprintf(err, "darock: %s: %s\n", db->path().c_str(), db->error().c_str());
        return kRefused;
    }
    Trend tr = compute_trend(p, sets);
    if (a.has("svg")) {
        // With a call sign the title reads like "CALL pattern DAY: trend"; without one it starts
        // at "pattern", with no leading blank.
        std::string title = (s.call_sign.empty() ? std::string() : s.call_sign + " ") + "pattern " +
                            p.name + ": trend";
        // The picture comes first, so if it fails nothing is printed to `out`. If printing fails
        // afterwards, the picture is already written.
        if (write_file_safely(a.get("svg"), trend_svg(tr, title)) != WriteResult::kOk) {
            std::fprintf(err, "darock: %s: cannot write the picture\n", a.get("svg").c_str());
            return kRefused;
        }
    }
    return write_out(out, err, format == "json" ? trend_json(tr) : trend_text(tr));
}

}  // namespace

// The formats listed here must match the list run_trend gives to format_of.
Command trend_command() {
    return {"trend",
            "the drift of every MP and tower as a line over the reading sets",
            {{"FILE", "the station file"}},
            {pattern_option(), format_option({"text", "json"}),
             value("svg", "OUT.svg", "draw the readings, the lines and the tolerances")},
            {},
            run_trend,
            "The drift of every MP (percent of its limit) and every tower (antenna-monitor\n"
            "ratio and phase deviation) as a line fitted over the pattern's reading sets,\n"
            "per 30 days, and the date the line leaves tolerance when that is within a year\n"
            "of the last set.\n\n" +
                std::string(kStatus)};
}

}  // namespace darock
