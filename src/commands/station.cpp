// station new, import, export and set: the station file made, its patterns' arrays in and
// out, its licence values changed.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/shared_options.h"
#include "commands/station_common.h"
#include "files/array_file.h"
#include "files/file_io.h"
#include "station/station_db.h"
#include "station/station_pattern.h"
#include "station/verdict.h"

namespace darock {

using namespace station_cmd;

namespace {

int station_new(const Args& a, std::FILE* err) {
    if (!a.has("array")) return usage(err, "station new needs --array ARRAY.dat", "station");
    Station s;
    s.call_sign = a.get("call");
    if (a.has("freq") && !(s.freq_khz = number(a.get("freq"))))
        return usage(err, "--freq needs a number of kHz", "station");
    std::string name = a.has("pattern") ? a.get("pattern") : "DAY";
    if (name.empty()) return usage(err, "--pattern needs a name", "station");
    ArrayFileData data;
    if (!read_array(a.get("array"), data, err)) return kRefused;
    const std::string& path = a.positional[0];
    StationDb::Status status;
    std::string why;
    auto db = StationDb::create(path, status, why);
    if (!db) {
        std::fprintf(err, "darock: %s: %s\n", path.c_str(), why.c_str());
        return kRefused;
    }
    Pattern p = pattern_from_array(data, name);
    if (!db->store(s, p)) {
        std::fprintf(err, "darock: %s: %s\n", path.c_str(), db->error().c_str());
        db.reset();
        std::remove(path.c_str());
        return kRefused;
    }
    return kOk;
}

int station_import(const Args& a, std::FILE* err) {
    if (!a.has("array") || !a.has("pattern") || a.get("pattern").empty())
        return usage(err, "station import needs --array ARRAY.dat and --pattern NAME", "station");
    ArrayFileData data;
    if (!read_array(a.get("array"), data, err)) return kRefused;
    auto db = open_db(a.positional[0], err, true);
    if (!db) return kRefused;
    Pattern p;
    if (!db->load_pattern(a.get("pattern"), p)) {
        if (db->last_status() != StationDb::Status::kNotFound) {
            std::fprintf(err, "darock: %s: %s\n", db->path().c_str(), db->error().c_str());
            return kRefused;
        }
        p = pattern_from_array(data, a.get("pattern"));
    } else {
        merge_array_into(p, data);
    }
    if (!db->store_pattern(p)) {
        std::fprintf(err, "darock: %s: %s\n", db->path().c_str(), db->error().c_str());
        return kRefused;
    }
    return kOk;
}

int station_export(const Args& a, std::FILE* err) {
    if (!a.has("array") || !a.has("pattern"))
        return usage(err, "station export needs --pattern NAME and --array OUT.dat", "station");
    auto db = open_db(a.positional[0], err, false);
    if (!db) return kRefused;
    Pattern p;
    if (!pick_pattern(*db, a.get("pattern"), p, err)) return kRefused;
    if (write_file_safely(a.get("array"), format_array_file(state_of(p))) != WriteResult::kOk) {
        std::fprintf(err, "darock: %s: cannot write the file\n", a.get("array").c_str());
        return kRefused;
    }
    return kOk;
}

StationTower* tower_n(Pattern& p, int n) {
    for (StationTower& t : p.towers)
        if (t.n == n) return &t;
    return nullptr;
}
StationMp* mp_n(Pattern& p, int n) {
    for (StationMp& m : p.mps)
        if (m.n == n) return &m;
    return nullptr;
}

// Applies the set options to the station and the pattern; a usage error in `why`.
// --mp-limit and --mp-desc.
bool apply_mp_values(const Args& a, Pattern& p, std::string& why) {
    for (const std::string& v : a.all("mp-limit")) {
        int n = 0;
        std::string val;
        StationMp* m = nullptr;
        if (!split_eq(v, n, val) || !(m = mp_n(p, n))) {
            why = "--mp-limit " + v + ": no such MP (N=MV)";
            return false;
        }
        if (val == "none") {
            m->limit.reset();
        } else {
            auto x = number(val);
            if (!x || *x <= 0) {
                why = "--mp-limit " + v + ": the limit must be above 0 mV/m";
                return false;
            }
            m->limit = x;
        }
    }
    for (const std::string& v : a.all("mp-desc")) {
        int n = 0;
        std::string val;
        StationMp* m = nullptr;
        if (!split_eq(v, n, val) || !(m = mp_n(p, n))) {
            why = "--mp-desc " + v + ": no such MP (N=TEXT)";
            return false;
        }
        m->description = val;
    }
    return true;
}

// --monitor, --tolerance and --variance.
bool apply_monitor_values(const Args& a, Pattern& p, std::string& why) {
    for (const std::string& v : a.all("monitor")) {
        int n = 0;
        std::string val;
        StationTower* t = nullptr;
        std::optional<double> r, ph;
        if (!split_eq(v, n, val) || !(t = tower_n(p, n)) || !monitor_value(val, r, ph) ||
            (r && *r <= 0)) {
            why = "--monitor " + v + ": needs an existing tower and RATIO/PHASE";
            return false;
        }
        if (r) t->monitor_ratio = r;
        if (ph) t->monitor_phase = wrap180(*ph);
    }
    if (a.has("tolerance")) {
        auto parts = split(a.get("tolerance"), '/');
        std::optional<double> r, ph;
        if (parts.size() != 2 || !(r = number(parts[0])) || !(ph = number(parts[1])) || *r < 0 ||
            *ph < 0) {
            why = "--tolerance needs PCT/DEG";
            return false;
        }
        p.tol.ratio_pct = *r;
        p.tol.phase_deg = *ph;
    }
    if (a.has("variance")) {
        auto parts = split(a.get("variance"), '/');
        std::optional<double> r, ph, mp;
        if (parts.size() != 3 || !(r = number(parts[0])) || !(ph = number(parts[1])) ||
            !(mp = number(parts[2])) || *r < 0 || *ph < 0 || *mp < 0) {
            why = "--variance needs PCT/DEG/MPPCT";
            return false;
        }
        p.tol.var_ratio_pct = *r;
        p.tol.var_phase_deg = *ph;
        p.tol.var_mp_pct = *mp;
    }
    return true;
}

// The station's and the pattern's own numbers: call, frequency, location, notes, power,
// RMS, loss.
bool apply_numbers(const Args& a, Station& s, Pattern& p, std::string& why) {
    if (a.has("call")) s.call_sign = a.get("call");
    if (a.has("location")) s.location = a.get("location");
    if (a.has("notes")) s.notes = a.get("notes");
    auto positive = [&](const char* name, std::optional<double>& into) {
        if (!a.has(name)) return true;
        if (a.get(name) == "none") {
            into.reset();
            return true;
        }
        auto x = number(a.get(name));
        if (!x || *x <= 0) {
            why = std::string("--") + name + " needs a number above 0 (or none)";
            return false;
        }
        into = x;
        return true;
    };
    if (!positive("freq", s.freq_khz) || !positive("power", p.power_kw) ||
        !positive("rms", p.rms_mv_m))
        return false;
    if (a.has("loss")) {
        auto x = number(a.get("loss"));
        if (!x || *x < 0) {
            why = "--loss needs ohms, 0 or more";
            return false;
        }
        p.loss_ohms = *x;
    }
    return true;
}

// --height, --no-aug, --aug and --meter-accuracy, through the parsers every command shares.
void apply_shared(const Args& a, Station& s, Pattern& p) {
    std::string why;
    if (a.has("meter-accuracy"))
        s.meter_accuracy_pct = *parse_meter_accuracy(a.get("meter-accuracy"), why);
    for (const std::string& v : a.all("height")) {
        HeightValue h = *parse_height(v, why);
        StationTower* t = tower_n(p, h.tower);
        if (!t) continue;  // checked by apply_set
        t->kind = h.kind;
        t->a = t->b = t->c = t->d = std::nullopt;
        if (h.kind == TowerKind::Plain) {
            t->height_deg = h.a;
        } else {
            t->a = h.a;
            t->b = h.b;
            if (h.kind == TowerKind::Sectionalized) {
                t->c = h.c;
                t->d = h.d;
            }
            // The height of both forms is A + B (the sectionalized tower's lower section).
            t->height_deg = h.kind == TowerKind::TopLoaded ? h.a + h.b : h.c + h.d;
        }
    }
    if (a.has("no-aug")) p.augmentations.clear();
    for (const std::string& v : a.all("aug")) p.augmentations.push_back(*parse_aug(v, why));
}

bool apply_set(const Args& a, Station& s, Pattern& p, std::string& why) {
    for (const std::string& v : a.all("height")) {
        std::optional<HeightValue> h = parse_height(v, why);
        if (h && !tower_n(p, h->tower)) {
            why = "--height " + v + ": no such tower";
            return false;
        }
    }
    if (!apply_mp_values(a, p, why) || !apply_monitor_values(a, p, why) ||
        !apply_numbers(a, s, p, why))
        return false;
    apply_shared(a, s, p);
    return true;
}

int station_set(const Args& a, std::FILE* err) {
    auto db = open_db(a.positional[0], err, true);
    if (!db) return kRefused;
    Station s;
    Pattern p;
    if (!db->load_station(s)) {
        std::fprintf(err, "darock: %s: %s\n", db->path().c_str(), db->error().c_str());
        return kRefused;
    }
    if (!pick_pattern(*db, a.get("pattern"), p, err)) return kRefused;
    std::string why;
    if (!apply_set(a, s, p, why)) return usage(err, why, "station");
    if (!db->store(s, p)) {
        std::fprintf(err, "darock: %s: %s\n", db->path().c_str(), db->error().c_str());
        return kRefused;
    }
    return kOk;
}

}  // namespace

Command station_command() {
    const std::vector<Positional> file = {{"FILE", "the station file"}};
    auto out_less = [](int (*fn)(const Args&, std::FILE*)) {
        return [fn](const Args& a, std::FILE*, std::FILE* err) { return fn(a, err); };
    };
    Command c{
        "station",
        "the station file: its station, patterns and licence",
        {},
        {},
        {},
        {},
        std::string("The station file (an SQLite database) holds the station, its patterns with\n"
                    "towers, monitoring points, licensed limits, antenna-monitor values and\n"
                    "tolerances, and the logbook of reading sets.\n\n") +
            kStatus};
    c.subcommands = {
        {"new",
         "make a station file (never over an existing one) with one pattern from an array "
         "data file",
         file,
         {value("array", "ARRAY.dat", "the array data file"),
          {"pattern", "NAME", "the pattern's name (default DAY)", false, pattern_option().check},
          value("call", "CALL", "the call sign"),
          value("freq", "KHZ", "the frequency, kHz")},
         {},
         out_less(station_new),
         kStatus},
        {"import",
         "add a pattern from an array data file, or replace a pattern's array values keeping "
         "its licence values",
         file,
         {value("array", "ARRAY.dat", "the array data file"), pattern_option()},
         {},
         out_less(station_import),
         kStatus},
        {"export",
         "write a pattern as an array data file",
         file,
         {value("array", "OUT.dat", "the array data file to write"), pattern_option()},
         {},
         out_less(station_export),
         kStatus},
        {"set",
         "change licence values (of the first pattern unless --pattern)",
         file,
         {pattern_option(),
          value("mp-limit", "N=MV|N=none", "MP N's licensed limit, mV/m", true),
          value("mp-desc", "N=TEXT", "MP N's description", true),
          value("monitor", "N=RATIO/PHASE", "tower N's licensed antenna-monitor values", true),
          value("tolerance", "PCT/DEG", "the antenna-monitor tolerances"),
          value("variance", "PCT/DEG/MPPCT", "the thresholds of substantially at variance"),
          value("call", "CALL", "the call sign"),
          value("freq", "KHZ", "the frequency, kHz (or none)"),
          value("location", "TEXT", "the station's location"),
          value("notes", "TEXT", "notes"),
          value("power", "KW", "nominal power, kW (or none)"),
          value("loss", "OHMS", "loss resistance in each tower"),
          value("rms", "MV", "licensed theoretical RMS, mV/m at 1 km (or none)"),
          height_option(),
          aug_option(),
          {"no-aug", "", "remove the pattern's augmentations (before any --aug)", false, {}},
          meter_accuracy_option()},
         {},
         out_less(station_set),
         "--meter-accuracy is the station's: the field meter's +/- percent at which the\n"
         "solver judges each new set.\n\n" +
             std::string(kStatus)},
        {"show",
         "print the station file, all but the readings",
         file,
         {format_option({"text", "json"})},
         {},
         station_show,
         kStatus},
    };
    return c;
}

}  // namespace darock
