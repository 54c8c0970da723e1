/*
 * Serves the records kept in a station file: importing a full proof, adding and showing partial
 * proofs, and writing the monitoring report as HTML. Each handler opens the station file, picks a
 * pattern, calls the database or analysis code and sends text out through put() or to a file. Only
 * the import and add handlers open the file for writing. Helpers print their own message on err
 * when they fail, so a handler just returns kRefused after them. Errors from the database itself
 * are printed by the handler.
 */
#include "commands/records.h"

#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>

#include "commands/shared_options.h"
#include "files/file_io.h"
#include "proof/proof_text.h"
#include "records/monitoring_report.h"
#include "source/array_source.h"
#include "station/proof_record.h"
#include "station/record.h"
#include "station/station_db.h"
#include "station/verdict.h"

namespace darock {

namespace {

// Exit statuses shared by the handlers: kUsage for a command line that makes no sense, kRefused
// for failures of files, data or output.
constexpr int kOk = 0, kRefused = 1, kUsage = 2;

// Tests the file's kind before opening it, so some other file gets a plain message and is not
// handed to the database. Null means failure, and callers return without adding a message.
std::unique_ptr<StationDb> open_station_db(const std::string& path, std::FILE* err,
                                           bool for_writing) {
    if (!is_station_file(path)) {
        std::fprintf(err, "darock: %s: not a darock station file\n", path.c_str());
        return nullptr;
    }
    return open_db(path, err, for_writing);
}

// Returns the exit status directly, so a handler can end with `return put(...)`. The flush is
// included because a write error may not show until the buffer is emptied.
int put(std::FILE* out, std::FILE* err, const std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
        std::fprintf(err, "darock: cannot write the output\n");
        return kRefused;
    }
    return kOk;
}

bool pattern_of(StationDb& db, const Args& a, Pattern& p, std::FILE* err) {
    std::string why;
    if (find_pattern(db, a.get("pattern"), p, why)) return true;
    std::fprintf(err, "darock: %s\n", why.c_str());
    return false;
}

std::string read_csv_file(const std::string& name, std::FILE* err, bool& ok) {
    std::string text;
    // 64u << 20 is 67,108,864 bytes, or 64 MiB. Any result but kOk gets the same message, and the
    // caller must test `ok`, not the text, since an empty file also gives empty text.
    ok = read_whole_file(name, 64u << 20, text) == ReadResult::kOk;
    if (!ok) std::fprintf(err, "darock: %s: cannot read the file\n", name.c_str());
    return text;
}

std::string check_time(const std::string& s) {
    return valid_time(s) ? std::string() : std::string("needs YYYY-MM-DDTHH:MM");
}

// The missing option is reported before the file is opened, so wrong usage cannot touch the
// database. The CSV is read whole before import_full_proof is called, so an unreadable one changes
// nothing.
int proof_import(const Args& a, std::FILE* out, std::FILE* err) {
    if (!a.has("full")) return usage_error(err, "proof import", "needs --full CSV");
    auto db = open_station_db(a.positional[0], err, true);
    if (!db) return kRefused;
    Pattern p;
    if (!pattern_of(*db, a, p, err)) return kRefused;
    bool ok = false;
    std::string text = read_csv_file(a.get("full"), err, ok);
    if (!ok) return kRefused;
    FullProof fp;
    std::string why;
    if (!import_full_proof(*db, p, text, a.get("full"), now_minute(), fp, why)) {
        std::fprintf(err, "darock: %s: %s\n", a.get("full").c_str(), why.c_str());
        return kRefused;
    }
    // Counted from the proof that import_full_proof hands back, not from the CSV's lines. A point
    // counts as a monitoring point when its mp is not zero.
    size_t points = 0;
    int mps = 0;
    for (const FullProofRadial& r : fp.radials) {
        points += r.points.size();
        for (const FullProofPoint& q : r.points) mps += q.mp ? 1 : 0;
    }
    return put(out, err,
               "Full proof of pattern " + p.name + ": " + std::to_string(fp.radials.size()) +
                   " radials, " + std::to_string(points) + " points, " + std::to_string(mps) +
                   " monitoring points; it replaces the one before, which is kept.\n");
}

// Reads the measurements, lets add_partial_proof analyse and store them, and prints the analysis
// only when the session was stored. The switch names each outcome and has no default, so a new
// outcome has to be given its own case or it would run on as if stored.
int proof_add(const Args& a, std::FILE* out, std::FILE* err) {
    auto db = open_station_db(a.positional[0], err, true);
    if (!db) return kRefused;
    Pattern p;
    if (!pattern_of(*db, a, p, err)) return kRefused;
    bool ok = false;
    std::string text = read_csv_file(a.positional[1], err, ok);
    if (!ok) return kRefused;
    PartialProof pp;
    pp.time = a.has("time") ? a.get("time") : now_minute();
    // An option not given also falls to the second choice, which makes method 1 and the arithmetic
    // average the defaults. Other spellings are kept out by the checks in proof_command.
    pp.method = a.get("method") == "2" ? 2 : 1;
    pp.average = a.get("average") == "log" ? ProofAverage::Log : ProofAverage::Arithmetic;
    ProofResult res;
    std::string why;
    PartialOutcome o = add_partial_proof(*db, p, text, pp, res, why);
    switch (o) {
        case PartialOutcome::kStored:
            break;
        // Each broken rule gets its own line, so the user sees all the refusals of a session at
        // once, and then a closing line that nothing was stored.
        case PartialOutcome::kRefused:
            for (const ProofRefusal& r : res.refusals)
                std::fprintf(err, "darock: %s: %s\n", a.positional[1].c_str(),
                             refusal_text(r).c_str());
            std::fprintf(err, "darock: %s: not a partial proof; nothing stored\n",
                         a.positional[1].c_str());
            return kRefused;
        // The message names the CSV because its text is at fault; the two cases after it name the
        // station file, where the trouble lies.
        case PartialOutcome::kUnreadable:
            std::fprintf(err, "darock: %s: %s\n", a.positional[1].c_str(), why.c_str());
            return kRefused;
        case PartialOutcome::kNoFullProof:
        case PartialOutcome::kNotStored:
            std::fprintf(err, "darock: %s: %s\n", a.positional[0].c_str(), why.c_str());
            return kRefused;
    }
    FullProof fp;
    // The session is already stored by now, so failing to read its full proof back is not an
    // error: the report is still printed, with "?" where the import time would stand.
    if (!db->load_full_proof_by_id(pp.full_proof_id, fp)) fp.imported = "?";
    return put(out, err, proof_text(fp, pp, res));
}

// Shows the last stored session in the format asked for. It opens the station file read-only and
// changes nothing.
int proof_show(const Args& a, std::FILE* out, std::FILE* err) {
    auto db = open_station_db(a.positional[0], err, false);
    if (!db) return kRefused;
    Pattern p;
    if (!pattern_of(*db, a, p, err)) return kRefused;
    std::string format = format_of(a, {"text", "csv", "json"});
    std::vector<PartialProof> sessions;
    if (!db->load_partial_proofs(p.name, sessions)) {
        std::fprintf(err, "darock: %s: %s\n", db->path().c_str(), db->error().c_str());
        return kRefused;
    }
    // Having no session is an answer, not a failure: it gives status 0, and each format keeps its
    // shape. JSON has a null time and an empty list of radials, and CSV is made from empty
    // records. The sentence in `words` goes only to the text form.
    if (sessions.empty()) {
        FullProof fp;
        bool full = db->load_full_proof(p.name, fp);
        std::string words =
            "Pattern " + p.name + " has no partial proof" +
            (full ? " (its full proof was imported " + fp.imported + ")" : " and no full proof") +
            ".\n";
        if (format == "json")
            return put(out, err,
                       "{\n  \"pattern\": " + nlohmann::json(p.name).dump() +
                           ",\n  \"time\": null,\n  \"radials\": []\n}\n");
        if (format == "csv") return put(out, err, proof_csv(PartialProof{}, ProofResult{}));
        return put(out, err, words);
    }
    // Relies on load_partial_proofs returning sessions oldest first; run_report_html depends on
    // the same order. The list is not empty here, as that case has returned above.
    const PartialProof& pp = sessions.back();
    FullProof fp;
    ProofResult res;
    std::string why;
    if (!analyse_stored(*db, p, pp, fp, res, why)) {
        std::fprintf(err, "darock: %s: %s\n", db->path().c_str(), why.c_str());
        return kRefused;
    }
    if (format == "json") return put(out, err, proof_json(fp, pp, res));
    if (format == "csv") return put(out, err, proof_csv(pp, res));
    return put(out, err, proof_text(fp, pp, res));
}

}  // namespace

// Works in three steps: choose the patterns, settle the period, then collect each pattern's
// readings, events and latest partial proof into a ReportInput for the HTML writer. A database
// error at any step ends the run before output, so no partial report is written.
int run_report_html(const Args& a, std::FILE* out, std::FILE* err) {
    const std::string& file = a.positional[0];
    auto db = open_station_db(file, err, false);
    if (!db) return kRefused;
    ReportInput in;
    in.file = file;
    if (!db->load_station(in.station)) {
        std::fprintf(err, "darock: %s: %s\n", file.c_str(), db->error().c_str());
        return kRefused;
    }
    std::vector<Pattern> patterns;
    // With --pattern the report covers that one; without it, each pattern in the station file, in
    // the order pattern_names gives them.
    if (a.has("pattern")) {
        Pattern p;
        if (!pattern_of(*db, a, p, err)) return kRefused;
        patterns.push_back(p);
    } else {
        std::vector<std::string> names;
        if (!db->pattern_names(names)) {
            std::fprintf(err, "darock: %s: %s\n", file.c_str(), db->error().c_str());
            return kRefused;
        }
        for (const std::string& n : names) {
            Pattern p;
            if (!db->load_pattern(n, p)) {
                std::fprintf(err, "darock: %s: %s\n", file.c_str(), db->error().c_str());
                return kRefused;
            }
            patterns.push_back(p);
        }
    }
    // The period: --since and --until as given (a date covers its whole day), the last 31
    // days up to the last set where not.
    std::string since = a.get("since"), until = a.get("until");
    std::string last;
    // The default end follows the readings of the single pattern when there is just one, and an
    // empty name is passed when there are several.
    if (!db->last_reading_time(patterns.size() == 1 ? patterns[0].name : "", last)) {
        std::fprintf(err, "darock: %s: %s\n", file.c_str(), db->error().c_str());
        return kRefused;
    }
    std::string d_since, d_until;
    // The end handed in is --until when given, else the time of the last reading. The results are
    // used only for whichever of the two options is missing.
    default_period(!until.empty() ? until : last, now_minute(), d_since, d_until);
    // A --since given as a plain date later than the default end becomes the end as well, making a
    // period of that one day. Dates written year first compare correctly as strings.
    if (until.empty())
        until = !since.empty() && since.substr(0, 10) > d_until ? since.substr(0, 10) : d_until;
    if (since.empty()) since = d_since;
    // Equal dates are allowed and give a one-day report. The 1e-9 of a day, about 0.09 ms, keeps
    // rounding in time_days from refusing equal times.
    if (since.empty() || until.empty() || time_days(since) > time_days(until) + 1e-9) {
        std::fprintf(err, "darock: --since is after --until\n");
        return kUsage;
    }
    in.since = since.substr(0, 10);
    in.until = until.substr(0, 10);
    // An upper bound for comparing times as strings. A plain date, 10 characters, becomes the next
    // day's date, so T23:59 still sorts below it. A time gets "~", which sorts after digits and
    // colons: T12:30 and anything beginning with it fall below T12:30~, while T12:31 falls above.
    std::string upper = until.size() == 10 ? day_date(time_days(until) + 1) : until + "~";
    for (const Pattern& p : patterns) {
        ReportPattern rp;
        rp.pattern = p;
        if (!db->load_readings(p.name, since, upper, rp.sets)) {
            std::fprintf(err, "darock: %s: %s\n", file.c_str(), db->error().c_str());
            return kRefused;
        }
        if (!db->load_events(p.name, since, upper, rp.events)) {
            std::fprintf(err, "darock: %s: %s\n", file.c_str(), db->error().c_str());
            return kRefused;
        }
        std::vector<PartialProof> sessions;
        if (!db->load_partial_proofs(p.name, sessions)) {
            std::fprintf(err, "darock: %s: %s\n", file.c_str(), db->error().c_str());
            return kRefused;
        }
        // The latest partial proof up to the end of the period.
        for (auto it = sessions.rbegin(); it != sessions.rend(); ++it) {
            // The list is walked from its newest end, and sessions at or past the bound are
            // skipped, so a report on an old period does not show a later proof.
            if (it->time >= upper) continue;
            FullProof fp;
            // The loop stops after this session even if its full proof cannot be loaded. The
            // report then has no partial proof for the pattern, as an older one would wrongly pass
            // for the latest.
            if (db->load_full_proof_by_id(it->full_proof_id, fp)) {
                rp.partial = *it;
                rp.full = fp;
            }
            break;
        }
        // rp is moved to avoid copying its readings and events, and must not be used after this.
        in.patterns.push_back(std::move(rp));
    }
    in.made = now_minute();
    std::string html = monitoring_report_html(in);
    std::string to = a.get("output");
    // With no --output, or with "-", the page goes to standard output; otherwise it is written to
    // the named file and nothing is printed.
    if (to.empty() || to == "-") return put(out, err, html);
    if (write_file_safely(to, html) != WriteResult::kOk) {
        std::fprintf(err, "darock: %s: cannot write the report\n", to.c_str());
        return kRefused;
    }
    return kOk;
}

// Only the subcommands have handlers; `proof` itself has none. The small checks return an empty
// string to accept a value, and proof_add counts on them when it compares method and average with
// one spelling each.
Command proof_command() {
    const char* status =
        "Exit status: 0 on success, 1 when a file is refused, the rule refuses the\n"
        "session or the file cannot be written, 2 for a usage error.";
    auto method = [](const std::string& s) {
        return s == "1" || s == "2" ? std::string() : std::string("is 1 or 2");
    };
    auto average = [](const std::string& s) {
        return s == "arithmetic" || s == "log" ? std::string()
                                               : std::string("is arithmetic or log");
    };
    // Catches only an empty name given to --full. An absent option never brings a value to check,
    // which is why proof_import tests for it itself.
    auto needed = [](const std::string& s) {
        return s.empty() ? std::string("needs a file name") : std::string();
    };
    return {
        "proof",
        "the proofs of performance: a full proof's points, partial proofs against it",
        {},
        {},
        {{"import",
          "store a pattern's full proof from CSV; the one it replaces is kept, dated",
          {{"FILE", "the station file"}},
          {pattern_option(), {"full", "CSV", "the full proof's points", false, needed}},
          {},
          proof_import,
          "The CSV columns: bearing_deg, distance_km, full_directional_mv_m,\n"
          "full_nondirectional_mv_m (may be empty), inverse_field_mv_m (the radial's, on\n"
          "each of its rows), nd_inverse_field_mv_m (may be empty), mp (the MP number where\n"
          "the point is the licensed MP), point (an id unique on its radial) and\n"
          "description.\n\n" +
              std::string(status)},
         {"add",
          "analyse a partial proof against the full proof and store it when the rule allows",
          {{"FILE", "the station file"}, {"CSV", "the measurements"}},
          {pattern_option(),
           {"time", "YYYY-MM-DDTHH:MM", "when it was measured (default now)", false, check_time},
           {"method", "1|2", "1: new/old directional field; 2: directional/non-directional", false,
            method},
           {"average", "arithmetic|log", "the average chosen (default arithmetic)", false,
            average}},
          {},
          proof_add,
          "The CSV columns: bearing_deg, distance_km, directional_mv_m, nondirectional_mv_m\n"
          "(method 2) and point. A point is the full proof's by its point id or, where that\n"
          "is empty, by bearing within 0.05 deg and distance within 0.01 km. The rule wants\n"
          "at least 8 points 3 to 15 km out on every radial with a monitoring point, the\n"
          "monitoring point among them, and with fewer than 4 such radials the adjacent\n"
          "radials of the full proof; each refusal names its rule.\n\n" +
              std::string(status)},
         {"show",
          "the latest partial proof's analysis per radial",
          {{"FILE", "the station file"}},
          {pattern_option(), format_option({"text", "csv", "json"})},
          {},
          proof_show,
          status}},
        {},
        status};
}

}  // namespace darock
