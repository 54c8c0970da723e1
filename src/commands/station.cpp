
/*
 * Carries out the station, log and trend commands on a station file. A handler tests its
 * arguments, opens the database, does its work and returns an exit status, with refusals told on
 * err. Licence changes by import and set are made inside db->write on values loaded there, so
 * changes by another program are kept. Log handlers turn option text into a reading set or an
 * event for the record functions, and trend fits lines over stored sets. The command builders at
 * the end bind handlers to option tables, whose checks must run first because handlers dereference
 * the shared parsers' results.
 */
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "commands/commands.h"
#include "commands/shared_options.h"
#include "console/console.h"
#include "console/number_text.h"
#include "console/safe_text.h"
#include "files/array_file.h"
#include "files/file_io.h"
#include "files/save_target.h"
#include "insight/solver_fit.h"
#include "insight/solver_json.h"
#include "model/reading_bounds.h"
#include "mom/mom_input.h"
#include "mom/mom_model.h"
#include "source/array_source.h"
#include "station/licence_view.h"
#include "station/logbook_csv.h"
#include "station/logbook_view.h"
#include "station/record.h"
#include "station/station_db.h"
#include "station/station_pattern.h"
#include "station/trend.h"
#include "station/verdict.h"

namespace darock {

namespace {

// kNotInTolerance is returned by log add and log import alone, and only after the sets are stored:
// it tells of the readings, not of a failure. Usage errors take their status from usage_error, so
// they have no constant here.
constexpr int kOk = 0, kRefused = 1, kNotInTolerance = 3;

// The command's name is a parameter because the station, log and trend handlers share this
// function.
int usage(std::FILE* err, const std::string& why, const char* command) {
    return usage_error(err, command, why);
}

// A whole string as a finite decimal number, blanks around it allowed.
std::optional<double> number(std::string_view s) {
    // Infinity and NaN count as no number. The callers' range tests depend on it: a NaN would pass
    // a test such as *x <= 0 as not refused.
    double v = 0.0;
    if (!entry_double(s, v) || !std::isfinite(v)) return std::nullopt;
    return v;
}

// entry_long fills a long, which is wider than int on many platforms, so the range is tested
// before the cast: 3000000000 gives nothing there, not a wrapped number.
std::optional<int> whole(std::string_view s) {
    long v = 0;
    if (!entry_long(s, v) || v < INT_MIN || v > INT_MAX) return std::nullopt;
    return static_cast<int>(v);
}

// "N=VALUE" split at the first '='.
bool split_eq(const std::string& s, int& n, std::string& value) {
    // Only the first '=' counts, so 3=a=b gives n 3 and the value "a=b", and a description may
    // hold '=' itself. An empty value, as in 3=, is a success. On failure n and value are left as
    // they were.
    size_t eq = s.find('=');
    if (eq == std::string::npos) return false;
    auto k = whole(std::string_view(s).substr(0, eq));
    if (!k) return false;
    n = *k;
    value = s.substr(eq + 1);
    return true;
}

// Empty parts are kept, so the result has one part more than there are separators: "1.02/" gives
// "1.02" and "", and an empty text gives one empty part. Callers test size() to refuse a text with
// too few or too many separators.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> v;
    size_t from = 0;
    for (;;) {
        size_t at = s.find(sep, from);
        v.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) return v;
        from = at + 1;
    }
}

// "RATIO/PHASE" with either part empty.
bool monitor_value(const std::string& s, std::optional<double>& ratio,
                   std::optional<double>& phase) {
    // "1.02/" gives a ratio alone, "/-3.5" a phase alone and "1.02/-3.5" both. "/" is refused for
    // holding neither, "1/2/3" for its three parts.
    auto parts = split(s, '/');
    if (parts.size() != 2 || (parts[0].empty() && parts[1].empty())) return false;
    // Both are emptied first, so a part left out comes back empty and not with what the caller's
    // variable held before.
    ratio.reset();
    phase.reset();
    if (!parts[0].empty() && !(ratio = number(parts[0]))) return false;
    if (!parts[1].empty() && !(phase = number(parts[1]))) return false;
    return true;
}

// The pattern named, or the first one.
bool pick_pattern(StationDb& db, const std::string& name, Pattern& p, std::FILE* err) {
    // The refusal is printed here, so a caller only has to return kRefused. p is meant for use
    // only after true.
    std::string why;
    if (find_pattern(db, name, p, why)) return true;
    std::fprintf(err, "darock: %s\n", why.c_str());
    return false;
}

int write_out(std::FILE* out, std::FILE* err, const std::string& text) {
    return write_output(out, err, text);
}

// Text of the file's own for the terminal.
std::string tt(const std::string& s) {
    return terminal_text(s);
}

// JSON of text and blobs from the file: valid UTF-8 whatever the file holds.
std::string json_text(const nlohmann::json& j, int indent = 2) {
    // The replace handler puts U+FFFD in the place of invalid bytes, where the library's default
    // handler would throw. station_set also compares two of these texts to find whether a licence
    // changed, so both sides must be written by the same call.
    return j.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

// data is assigned only when the load succeeds; on failure the message is already printed and the
// caller just returns kRefused.
bool read_array(const std::string& name, ArrayFileData& data, std::FILE* err) {
    ArraySource src;
    std::string why;
    if (load_array_source(name, {}, src, why) != SourceStatus::kLoaded) {
        std::fprintf(err, "darock: %s\n", why.c_str());
        return false;
    }
    data = src.data;
    return true;
}

// --- station -------------------------------------------------------------------------

int station_new(const Args& a, std::FILE* err) {
    // The arguments are tested first, then the array is read, and only then is the station file
    // created, so a bad option or an unreadable array leaves no new file.
    if (!a.has("array")) return usage(err, "station new needs --array ARRAY.dat", "station");
    Station s;
    s.call_sign = a.get("call");
    if (a.has("freq") && !(s.freq_khz = number(a.get("freq"))))
        return usage(err, "--freq needs a number of kHz", "station");
    std::string name = a.has("pattern") ? a.get("pattern") : "DAY";
    // An empty --pattern is refused; DAY is taken only when the option is not given at all.
    if (name.empty()) return usage(err, "--pattern needs a name", "station");
    ArrayFileData data;
    if (!read_array(a.get("array"), data, err)) return kRefused;
    const std::string& path = a.positional[0];
    StationDb::Status status;
    std::string why;
    // Made whole under a temporary name and linked into place: a kill leaves no file or the
    // whole one.
    Pattern p = pattern_from_array(data, name);
    // A null db is the one sign of failure tested here; why carries the reason for it.
    auto db = StationDb::create(path, s, p, status, why);
    if (!db) {
        std::fprintf(err, "darock: %s: %s\n", path.c_str(), why.c_str());
        return kRefused;
    }
    return kOk;
}

int station_import(const Args& a, std::FILE* err) {
    // An empty name is refused here, while other handlers leave the choice to pick_pattern: import
    // may have to make the pattern, and for that it needs a name.
    if (!a.has("array") || !a.has("pattern") || a.get("pattern").empty())
        return usage(err, "station import needs --array ARRAY.dat and --pattern NAME", "station");
    ArrayFileData data;
    // Read before the database is opened, so an array file that cannot be used ends the command
    // without the station file being opened for writing.
    if (!read_array(a.get("array"), data, err)) return kRefused;
    auto db = open_db(a.positional[0], err, true);
    if (!db) return kRefused;
    // Read and written in one write, so that a licence value changed meanwhile stays.
    bool ok = db->write([&] {
        Pattern p;
        // Only kNotFound leads to a new pattern. Any other failure to load must end the write:
        // taken as "not there", it would put a pattern fresh from the array in the place of one
        // holding licence values.
        if (!db->load_pattern(a.get("pattern"), p)) {
            if (db->last_status() != StationDb::Status::kNotFound) return false;
            p = pattern_from_array(data, a.get("pattern"));
        } else {
            // The array goes into the pattern just loaded, not into an empty one, so that the
            // licence values it holds are kept.
            merge_array_into(p, data);
        }
        return db->store_pattern(p);
    });
    if (!ok) {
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
    // The station file's own path is passed along with the target, so that the refusal can take
    // both into account. An empty answer means go on; any other is the reason, and the write below
    // is not reached.
    std::string no =
        output_refusal(a.get("array"), SaveContent::kArrayData, a.has("force"), a.positional[0]);
    if (!no.empty()) {
        std::fprintf(err, "darock: %s; nothing written\n", no.c_str());
        return kRefused;
    }
    if (write_file_safely(a.get("array"), format_array_file(state_of(p))) != WriteResult::kOk) {
        std::fprintf(err, "darock: %s: cannot write the file\n", a.get("array").c_str());
        return kRefused;
    }
    return kOk;
}

// Looks the tower up by its number, since t.n is not taken to be its place in the vector. The
// pointer is into p.towers, so it must not be kept across a change of that vector or a new load of
// p. Null means no such tower, and the callers use it as their test.
StationTower* tower_n(Pattern& p, int n) {
    for (StationTower& t : p.towers)
        if (t.n == n) return &t;
    return nullptr;
}
// The same lookup for monitoring points, with the same limit on how long the pointer holds.
StationMp* mp_n(Pattern& p, int n) {
    for (StationMp& m : p.mps)
        if (m.n == n) return &m;
    return nullptr;
}

// Applies the set options to the station and the pattern; a usage error in `why`.
// --mp-limit and --mp-desc.
bool apply_mp_values(const Args& a, Pattern& p, std::string& why) {
    // The options are taken in order, so of two limits for one MP the last stays. A fault in a
    // later option leaves the earlier ones already in p: the caller must then throw p away, which
    // station_set does by storing nothing.
    for (const std::string& v : a.all("mp-limit")) {
        int n = 0;
        std::string val;
        StationMp* m = nullptr;
        // mp_n runs only after split_eq has filled n, and m is then known to be set below the
        // test.
        if (!split_eq(v, n, val) || !(m = mp_n(p, n))) {
            why = "--mp-limit " + v + ": no such MP (N=MV)";
            return false;
        }
        if (val == "none") {
            m->limit.reset();
        } else {
            auto x = number(val);
            // The limit is above 0 and at most kMaxLimitMvM, with the maximum itself allowed. x
            // holds a value after this test, so storing it cannot empty the limit; only "none"
            // does that.
            if (!x || *x <= 0 || *x > kMaxLimitMvM) {
                why = "--mp-limit " + v +
                      strprintf(": the limit must be above 0 and at most %.0f mV/m", kMaxLimitMvM);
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
        // The text is taken as it stands, so 3= clears the description of MP 3.
        m->description = val;
    }
    return true;
}

// --monitor, --tolerance and --variance.
bool apply_monitor_values(const Args& a, Pattern& p, std::string& why) {
    // Ratio and phase are given for one tower at a time. There is no word that removes a stored
    // value: "none" has no slash and is refused by monitor_value.
    for (const std::string& v : a.all("monitor")) {
        int n = 0;
        std::string val;
        StationTower* t = nullptr;
        std::optional<double> r, ph;
        if (!split_eq(v, n, val) || !(t = tower_n(p, n)) || !monitor_value(val, r, ph)) {
            why = "--monitor " + v + ": needs an existing tower and RATIO/PHASE";
            return false;
        }
        // The ratio is judged first and the phase only if the ratio passes, so `why` names one
        // fault even when both parts are bad.
        std::string fault = r ? monitor_ratio_fault(n, *r) : "";
        if (fault.empty() && ph) fault = monitor_phase_fault(n, *ph);
        if (!fault.empty()) {
            why = "--monitor " + v + ": " + fault;
            return false;
        }
        // Only the part given is replaced: 2=1.02/ sets tower 2's ratio and leaves its phase as it
        // was.
        if (r) t->monitor_ratio = r;
        if (ph) t->monitor_phase = wrap180(*ph);
    }
    if (a.has("tolerance")) {
        auto parts = split(a.get("tolerance"), '/');
        std::optional<double> r, ph;
        // Both parts must be numbers of 0 or more before either is stored: 5/3 gives 5 percent and
        // 3 degrees, while 5/-3 changes nothing.
        if (parts.size() != 2 || !(r = number(parts[0])) || !(ph = number(parts[1])) || *r < 0 ||
            *ph < 0) {
            why = "--tolerance needs PCT/DEG";
            return false;
        }
        p.tol.ratio_pct = *r;
        p.tol.phase_deg = *ph;
    }
    if (a.has("variance")) {
        // The third part is a percentage of each MP's limit: 10/6/100 sets the ratio threshold to
        // 10 percent, the phase to 6 degrees and the MPs to 100 percent of their limits. Nothing
        // is stored unless all three parts are taken.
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
    // These three texts are stored as given, so an empty text clears the field; an option not
    // given leaves it alone.
    if (a.has("call")) s.call_sign = a.get("call");
    if (a.has("location")) s.location = a.get("location");
    if (a.has("notes")) s.notes = a.get("notes");
    // One rule for the optional numbers: an option not given returns true and changes nothing,
    // "none" empties the field, and any other text must be a number above 0. False comes with
    // `why` filled.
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
    // The chain stops at the first refusal, so `why` belongs to the option that failed and is not
    // overwritten by a later one.
    if (!positive("freq", s.freq_khz) || !positive("power", p.power_kw) ||
        !positive("rms", p.rms_mv_m))
        return false;
    if (a.has("loss")) {
        // Unlike the numbers above, a loss of 0 is valid, and there is no "none": loss_ohms is a
        // plain double with no empty state.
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
    // A dummy for the parsers' messages. This function returns nothing and dereferences what they
    // give, which holds only because the option table has already run the same parsers on these
    // texts.
    std::string why;
    if (a.has("meter-accuracy"))
        s.meter_accuracy_pct = *parse_meter_accuracy(a.get("meter-accuracy"), why);
    for (const std::string& v : a.all("height")) {
        HeightValue h = *parse_height(v, why);
        StationTower* t = tower_n(p, h.tower);
        if (!t) continue;  // checked by apply_set
        t->kind = h.kind;
        // All four constants are emptied before the new form is set, so a tower changed from
        // sectionalized to plain or top-loaded keeps none of its old ones.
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
    // Removal comes before the additions wherever the options stand on the command line, so --aug
    // 90/20/5 --no-aug still ends with that one augmentation.
    if (a.has("no-aug")) p.augmentations.clear();
    // Each --aug is added at the end of the list; without --no-aug those already in the pattern
    // stay.
    for (const std::string& v : a.all("aug")) p.augmentations.push_back(*parse_aug(v, why));
}

// --monitor-accuracy (the station's), --licensed-current and --monitor-reference (the
// pattern's): what the solver reads each set's monitor readings and current against.
void apply_solver_values(const Args& a, Station& s, Pattern& p) {
    // As in apply_shared, the texts have passed these parsers in the option table, so `why` is not
    // looked at. That the reference tower exists is tested by apply_set before this runs.
    std::string why;
    if (a.has("monitor-accuracy")) {
        MonitorAccuracy m = *parse_monitor_accuracy(a.get("monitor-accuracy"), why);
        s.monitor_ratio_acc_pct = m.ratio_pct;
        s.monitor_phase_acc_deg = m.phase_deg;
    }
    if (a.has("licensed-current")) {
        const std::string v = a.get("licensed-current");
        // "none" is tested here because parse_current takes numbers only; it stores an empty
        // value, which pattern_text then shows as "-".
        p.licensed_current_a = v == "none" ? std::nullopt : parse_current(v, why);
    }
    if (a.has("monitor-reference"))
        p.monitor_reference = *parse_tower(a.get("monitor-reference"), why);
}

// --radius N=M (N=none removes it): tower N's equivalent radius for the moment-method model.
bool apply_radii(const Args& a, Pattern& p, std::string& why) {
    for (const std::string& v : a.all("radius")) {
        int n = 0;
        std::string val;
        StationTower* t = nullptr;
        std::optional<double> r;
        // The value must be looked at before the range test, since "none" is no number and would
        // fail it. The second split_eq repeats the first on the same text and gives the same n and
        // val.
        bool none = false;
        if (split_eq(v, n, val)) none = val == "none";
        if (!split_eq(v, n, val) || !(t = tower_n(p, n)) ||
            (!none && (!(r = number(val)) || *r <= 0))) {
            why = "--radius " + v + ": needs an existing tower and a radius above 0 m (or none)";
            return false;
        }
        // r is empty after "none", so this one assignment both sets and removes: 2=0.35 stores
        // 0.35 m for tower 2, 2=none clears it, and 2=0 never gets here.
        t->radius_m = r;
    }
    return true;
}

// Runs twice for one station_set: first on copies, to tell a bad option as a usage error, and then
// inside the write on what the file holds at that moment. It must therefore depend on nothing but
// its arguments.
bool apply_set(const Args& a, Station& s, Pattern& p, std::string& why) {
    // The option table cannot know which towers a pattern has, so the numbers in --height and
    // --monitor-reference are tested here, before the functions below that cannot report a fault.
    for (const std::string& v : a.all("height")) {
        std::optional<HeightValue> h = parse_height(v, why);
        if (h && !tower_n(p, h->tower)) {
            why = "--height " + v + ": no such tower";
            return false;
        }
    }
    if (a.has("monitor-reference") && !tower_n(p, *parse_tower(a.get("monitor-reference"), why))) {
        why = "--monitor-reference " + a.get("monitor-reference") + ": no such tower";
        return false;
    }
    // The parts that can refuse come first; the two below return nothing and run only once every
    // test has passed.
    if (!apply_mp_values(a, p, why) || !apply_monitor_values(a, p, why) ||
        !apply_numbers(a, s, p, why) || !apply_radii(a, p, why))
        return false;
    apply_shared(a, s, p);
    apply_solver_values(a, s, p);
    return true;
}

// Declared ahead of its definition because station_set compares patterns by this JSON.
nlohmann::json pattern_json(const Pattern& p);

// Declared ahead for the table that monitor_from_model prints.
std::string opt_text(const std::optional<double>& x, const char* fmt);

// --monitor-from-model: the model's monitor values beside the licensed ones, then (with
// --yes) into the pattern. False when the model cannot be had; `store` says whether to go on.
bool monitor_from_model(const Args& a, const Station& s, Pattern& p, std::FILE* out, std::FILE* err,
                        bool& store) {
    mom::ModelAsk ask;
    // Without --sample, ask keeps its default. The result is not tested since the option's check
    // has parsed the same text.
    if (a.has("sample")) mom::parse_sample(a.get("sample"), ask.loop_deg);
    mom::InputResult in = mom::model_input(s, p, ask);
    mom::ModelResult r;
    // The model is run only on input that was accepted. The message below picks its text by in.ok,
    // so it tells the failure of the step that stopped the work.
    if (in.ok) r = mom::run_model(in.in, {});
    if (!in.ok || !r.ok) {
        std::fprintf(err, "darock: %s: no model: %s\n", a.positional[0].c_str(),
                     (in.ok ? r.error : in.error).c_str());
        return false;
    }
    // The model's values go into a copy, so that the table can show the licensed and the modelled
    // ones side by side and p stays as it is unless --yes is given.
    Pattern proposed = p;
    mom::monitor_values_from_model(proposed, r);
    std::fprintf(out,
                 "Monitor values of pattern %s from the moment-method model (nec2c, %s,\n"
                 "against tower %d; perfect ground, thin wires, base feed):\n",
                 p.name.c_str(),
                 r.loop ? strprintf("loops %g deg up", r.loop_deg).c_str() : "base current",
                 r.monitor_ref);
    std::fprintf(out, "  TWR   LICENSED RATIO  PHASE   MODEL RATIO  PHASE\n");
    // The rows pair towers by index: proposed began as a copy of p, so the same index is the same
    // tower in both. A value either side lacks is printed as "-".
    for (size_t i = 0; i < p.towers.size(); ++i) {
        const StationTower &now = p.towers[i], &m = proposed.towers[i];
        std::fprintf(out, "  %-3d   %14s %6s   %11s %6s\n", now.n,
                     opt_text(now.monitor_ratio, "%.3f").c_str(),
                     opt_text(now.monitor_phase, "%.1f").c_str(),
                     opt_text(m.monitor_ratio, "%.3f").c_str(),
                     opt_text(m.monitor_phase, "%.1f").c_str());
    }
    // `store` and the return value say different things: true with store false means that the
    // model ran and was shown but nothing is to be written.
    store = a.has("yes");
    if (store) {
        // This changes p in memory only; station_set carries the values into the file's pattern
        // inside its write.
        p = proposed;
        std::fprintf(out, "Stored as the pattern's licensed monitor values.\n");
    } else {
        std::fprintf(out, "Proposed only: nothing is stored without --yes.\n");
    }
    return true;
}

int station_set(const Args& a, std::FILE* out, std::FILE* err) {
    // --yes and --sample mean nothing without the model, and --monitor would set the same fields
    // as the model, so these combinations are refused before the file is opened.
    if (a.has("yes") && !a.has("monitor-from-model"))
        return usage(err, "--yes goes with --monitor-from-model", "station");
    if (a.has("sample") && !a.has("monitor-from-model"))
        return usage(err, "--sample goes with --monitor-from-model", "station");
    if (a.has("monitor-from-model") && a.has("monitor"))
        return usage(err, "--monitor and --monitor-from-model cannot go together", "station");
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
    // A first pass on copies. It finds bad options before the write begins, where they can still
    // end as a usage error, and gives the model a station and pattern with the other options
    // already applied.
    if (!apply_set(a, s, p, why)) return usage(err, why, "station");
    if (a.has("monitor-from-model")) {
        bool store = false;
        if (!monitor_from_model(a, s, p, out, err, store)) return kRefused;
        // Without --yes the command ends here, so the other options on the same command line are
        // not stored either. The flush makes output that could not be written count as a failure.
        if (!store) return std::fflush(out) == 0 ? kOk : kRefused;
    }
    std::string effective = canonical_time(a.get("effective"));
    if (a.has("effective") && !valid_time(effective, true))
        return usage(err, "--effective needs YYYY-MM-DD or YYYY-MM-DDTHH:MM", "station");
    // A bare date has 10 characters and is taken as the start of its day: 2026-12-03 becomes
    // 2026-12-03T00:00. Without --effective the text stays as it came and is passed on to
    // store_revision.
    if (effective.size() == 10) effective += "T00:00";
    // Kept because the write below loads p anew. The model is run once, before the write, and its
    // values are copied from here rather than worked out again while the write is open.
    const Pattern modelled = p;
    // Again on what the file holds inside the write: only the values named change. A licence
    // change is a revision: the sets already read keep the licence they were read under. A
    // change of the station alone (its call sign, its meter) is none.
    const std::string name = p.name;
    bool ok = db->write([&] {
        // s and p are overwritten with what the file holds now, which drops the first pass; the
        // options are then applied afresh. A false from any step makes the whole write fail.
        if (!db->load_station(s) || !db->load_pattern(name, p)) return false;
        // Taken after the load and before the options, so that the comparison at the end sees only
        // what this command changes.
        const std::string held = json_text(pattern_json(p));
        std::string w;
        // This can fail although the first pass did not, for example when another program has
        // meanwhile removed a tower that an option names. It is then a refusal by the database and
        // no usage error.
        if (!apply_set(a, s, p, w)) return db->refuse(StationDb::Status::kFailed, w);
        if (a.has("monitor-from-model")) {
            // The model's values are copied by position, so they fit only a pattern with as many
            // towers as the one that was modelled.
            if (p.towers.size() != modelled.towers.size())
                return db->refuse(StationDb::Status::kFailed,
                                  "the pattern's towers changed meanwhile: run it again");
            for (size_t i = 0; i < p.towers.size(); ++i) {
                p.towers[i].monitor_ratio = modelled.towers[i].monitor_ratio;
                p.towers[i].monitor_phase = modelled.towers[i].monitor_phase;
            }
        }
        // With --call alone the two texts are equal and no revision is made; a new --mp-limit
        // makes them differ and gives one. The test sees only what pattern_json writes, so a
        // licence field added to Pattern must be added there as well, or its change would be
        // stored without a revision.
        return json_text(pattern_json(p)) == held ? db->store(s, p)
                                                  : db->store_revision(s, p, effective);
    });
    if (!ok) {
        std::fprintf(err, "darock: %s: %s\n", db->path().c_str(), db->error().c_str());
        return kRefused;
    }
    return kOk;
}

// fmt must hold exactly one conversion for a double. Any unit belongs in fmt, so that a missing
// value gives a bare "-" and not "- kHz".
std::string opt_text(const std::optional<double>& x, const char* fmt) {
    return x ? strprintf(fmt, *x) : std::string("-");
}

nlohmann::json opt_json(const std::optional<double>& x) {
    return x ? nlohmann::json(*x) : nlohmann::json(nullptr);
}

// "top" and "sect" are the words --height takes for these forms; any other kind reads "plain".
const char* kind_word(TowerKind k) {
    return k == TowerKind::TopLoaded ? "top" : k == TowerKind::Sectionalized ? "sect" : "plain";
}

// Serves both station show and the change test in station_set, so a key added or left out here
// alters not only the output but also which changes count as a licence revision.
nlohmann::json pattern_json(const Pattern& p) {
    using nlohmann::json;
    json towers = json::array(), mps = json::array(), augs = json::array();
    // Each flag bit marks one array value as missing. The value becomes null, so that the number
    // still lying in the field is not taken for a real one.
    for (const StationTower& t : p.towers)
        towers.push_back({{"tower", t.n},
                          {"field_ratio", (t.flags & kMissFld) ? json(nullptr) : json(t.fld)},
                          {"phase_deg", (t.flags & kMissPh) ? json(nullptr) : json(t.ph)},
                          {"azimuth_deg", (t.flags & kMissAz) ? json(nullptr) : json(t.az)},
                          {"spacing_deg", (t.flags & kMissSp) ? json(nullptr) : json(t.sp)},
                          {"monitor_ratio", opt_json(t.monitor_ratio)},
                          {"monitor_phase_deg", opt_json(t.monitor_phase)},
                          {"height_deg", opt_json(t.height_deg)},
                          {"kind", kind_word(t.kind)},
                          {"a", opt_json(t.a)},
                          {"b", opt_json(t.b)},
                          {"c", opt_json(t.c)},
                          {"d", opt_json(t.d)},
                          {"radius_m", opt_json(t.radius_m)}});
    for (const StationMp& m : p.mps)
        mps.push_back(
            {{"mp", m.n},
             {"bearing_deg", (m.flags & kMissMpAz) ? json(nullptr) : json(m.bearing)},
             {"reference_mv_m", (m.flags & kMissMpFld) ? json(nullptr) : json(m.reference)},
             {"description", utf8_repaired(m.description)},
             {"limit_mv_m", opt_json(m.limit)}});
    for (const Augmentation& g : p.augmentations)
        augs.push_back(
            {{"centre_deg", g.centre_deg}, {"span_deg", g.span_deg}, {"value_mv_m", g.value_mv_m}});
    // Text from the file is repaired to valid UTF-8 before it goes in. Optional numbers become
    // null, so every key is present whatever the pattern lacks.
    return {{"name", utf8_repaired(p.name)},
            {"location", utf8_repaired(p.location)},
            {"tolerance", {{"ratio_pct", p.tol.ratio_pct}, {"phase_deg", p.tol.phase_deg}}},
            {"variance",
             {{"ratio_pct", p.tol.var_ratio_pct},
              {"phase_deg", p.tol.var_phase_deg},
              {"mp_pct_of_limit", p.tol.var_mp_pct}}},
            {"power_kw", opt_json(p.power_kw)},
            {"loss_ohms", p.loss_ohms},
            {"rms_mv_m", opt_json(p.rms_mv_m)},
            {"licensed_current_a", opt_json(p.licensed_current_a)},
            {"monitor_reference", p.monitor_reference ? json(*p.monitor_reference) : json(nullptr)},
            {"towers", towers},
            {"mps", mps},
            {"augmentations", augs}};
}

// Name, location and descriptions go through tt because they are text from the file on its way to
// a terminal; the numbers are formatted here and need no such step.
std::string pattern_text(const Pattern& p) {
    std::string s = "Pattern " + tt(p.name) + "\n";
    s += "  Location: " + tt(p.location) + "\n";
    s += strprintf(
        "  Tolerance: ratio %.1f %%, phase %.1f deg; at variance beyond %.1f %%, "
        "%.1f deg, MP above %.1f %% of its limit\n",
        p.tol.ratio_pct, p.tol.phase_deg, p.tol.var_ratio_pct, p.tol.var_phase_deg,
        p.tol.var_mp_pct);
    // The units sit inside the formats given to opt_text, so a pattern without a power shows
    // "Power: -" with no kW after it.
    s += "  Power: " + opt_text(p.power_kw, "%.3f kW") + strprintf(", loss %.2f ohm", p.loss_ohms) +
         ", theoretical RMS " + opt_text(p.rms_mv_m, "%.2f mV/m") + "\n";
    s +=
        "  Licensed common-point current: " + opt_text(p.licensed_current_a, "%.3f A") +
        ", monitor reference: " +
        (p.monitor_reference ? strprintf("TWR %d", *p.monitor_reference) : std::string("by rule")) +
        "\n";
    s += "  TWR  FIELD   PHASE   AZMTH   SPACE   MON RATIO  MON PHASE  HEIGHT       RADIUS M\n";
    for (const StationTower& t : p.towers)
        s += strprintf("  %-3d %6.3f %7.1f %7.1f %7.1f   %9s  %9s  %-11s  %s\n", t.n, t.fld, t.ph,
                       t.az, t.sp, opt_text(t.monitor_ratio, "%.3f").c_str(),
                       opt_text(t.monitor_phase, "%.1f").c_str(),
                       (opt_text(t.height_deg, "%.1f") + " " + kind_word(t.kind)).c_str(),
                       opt_text(t.radius_m, "%.3f").c_str());
    s += "  MP   BEARING  REF mV/m  LIMIT mV/m  DESCRIPTION\n";
    for (const StationMp& m : p.mps)
        s += strprintf("  %-3d %8.1f %9.2f  %10s  %s\n", m.n, m.bearing, m.reference,
                       opt_text(m.limit, "%.2f").c_str(), tt(m.description).c_str());
    for (const Augmentation& g : p.augmentations)
        s += strprintf("  Augmentation: centre %.1f deg, span %.1f deg, %.4g mV/m\n", g.centre_deg,
                       g.span_deg, g.value_mv_m);
    return s;
}

int station_show(const Args& a, std::FILE* out, std::FILE* err) {
    std::string format = a.has("format") ? a.get("format") : "text";
    if (format != "text" && format != "json")
        return usage(err, "unknown format '" + format + "'", "station");
    auto db = open_db(a.positional[0], err, false);
    if (!db) return kRefused;
    Station s;
    std::vector<std::string> names;
    int64_t count = 0;
    // The calls stop at the first that fails, so db->error() belongs to that one.
    if (!db->load_station(s) || !db->pattern_names(names) || !db->count_readings(count)) {
        std::fprintf(err, "darock: %s: %s\n", db->path().c_str(), db->error().c_str());
        return kRefused;
    }
    // All patterns are loaded before any output is made, so a pattern that cannot be read gives a
    // refusal and not half a report.
    std::vector<Pattern> pats(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        if (!pick_pattern(*db, names[i], pats[i], err)) return kRefused;
    if (format == "json") {
        nlohmann::json j = {
            {"call_sign", utf8_repaired(s.call_sign)},
            {"freq_khz", opt_json(s.freq_khz)},
            {"location", utf8_repaired(s.location)},
            {"notes", utf8_repaired(s.notes)},
            {"meter_accuracy_pct", s.meter_accuracy_pct},
            {"monitor_accuracy",
             {{"ratio_pct", s.monitor_ratio_acc_pct}, {"phase_deg", s.monitor_phase_acc_deg}}},
            {"read_only", db->read_only()},
            {"reading_sets", count},
            {"patterns", nlohmann::json::array()}};
        for (const Pattern& p : pats) {
            nlohmann::json pj = pattern_json(p);
            std::vector<Pattern> revs;
            pj["revisions"] = nlohmann::json::array();
            // Revisions that cannot be read leave an empty list and do not fail the command. A
            // revision with an empty effective time has been in force from the start, and is
            // written as null.
            if (db->load_revisions(p.name, revs))
                for (const Pattern& r : revs)
                    pj["revisions"].push_back(
                        {{"effective", r.effective.empty() ? nlohmann::json(nullptr)
                                                           : nlohmann::json(r.effective)},
                         {"licence", pattern_json(r)}});
            j["patterns"].push_back(pj);
        }
        return write_out(out, err, json_text(j) + "\n");
    }
    std::string t = "Station " + tt(s.call_sign) + ", " + opt_text(s.freq_khz, "%.0f kHz") + "\n";
    if (!s.location.empty()) t += "Location: " + tt(s.location) + "\n";
    if (!s.notes.empty()) t += "Notes: " + tt(s.notes) + "\n";
    t += strprintf("Meter accuracy: +-%.1f %%, monitor accuracy: +-%g %% / +-%g deg\n",
                   s.meter_accuracy_pct, s.monitor_ratio_acc_pct, s.monitor_phase_acc_deg);
    // int64_t is not the same type on every platform, so the count is cast to long long to match
    // %lld.
    t += strprintf("Reading sets: %lld%s\n", static_cast<long long>(count),
                   db->read_only() ? " (file read-only)" : "");
    for (const Pattern& p : pats) {
        t += "\n" + pattern_text(p);
        std::vector<Pattern> revs;
        // A single revision is the licence already printed above, so the line appears only from
        // two on, as in "the start, 2026-01-01T00:00". As in the JSON, revisions that cannot be
        // read are passed over.
        if (db->load_revisions(p.name, revs) && revs.size() > 1) {
            t += "  Licence revisions (in force from):";
            for (size_t k = 0; k < revs.size(); ++k)
                t += std::string(k ? "," : "") + " " +
                     (revs[k].effective.empty() ? "the start" : revs[k].effective);
            t += "; the last is the one shown\n";
        }
    }
    return write_out(out, err, t);
}

// The whole file through SQLite's integrity check; how to recover what can be read when it
// fails.
int station_check(const Args& a, std::FILE* out, std::FILE* err) {
    const std::string& path = a.positional[0];
    StationDb::Status status;
    std::string why;
    // Opened directly and not through open_db, because the status is needed below to tell a
    // damaged file from one that cannot be opened for some other reason.
    auto db = StationDb::open(path, status, why);
    std::vector<std::string> rows;
    if (db && !db->integrity_report(20, rows)) why = db->error();
    // SQLite's integrity check answers a file without faults with the single row "ok". Only then
    // are the reading sets gone through.
    if (db && rows.size() == 1 && rows[0] == "ok") {
        Station st;
        std::vector<ReadingSet> sets;
        // Counts sets whose own content is damaged. They are told in the output but do not change
        // the exit status: the database as a whole has passed its check.
        int64_t damaged = 0;
        bool read =
            db->load_station(st) && db->for_each_reading("", "", "", true, [&](ReadingSet& r) {
                damaged += r.damage.empty() ? 0 : 1;
                return true;
            });
        if (read)
            return write_out(out, err,
                             damaged == 0
                                 ? tt(path) + ": sound\n"
                                 : tt(path) + strprintf(": sound as a database; %lld reading "
                                                        "set%s damaged (shown as such, counted "
                                                        "nowhere)\n",
                                                        static_cast<long long>(damaged),
                                                        damaged == 1 ? "" : "s"));
        why = db->error();
    }
    // A file that could not be opened for a reason other than damage gets a plain refusal; advice
    // on recovering it would be out of place.
    if (!db && status != StationDb::Status::kDamaged) {
        std::fprintf(err, "darock: %s: %s\n", path.c_str(), why.c_str());
        return kRefused;
    }
    std::string t = tt(path) + ": damaged\n";
    for (const std::string& r : rows) t += "  " + r + "\n";
    if (rows.empty() && !why.empty()) t += "  " + why + "\n";
    // The recovered file gets back the two marks of a station file that neither .recover nor
    // .dump carries into a new database.
    t += "To recover what can still be read into a new file, leaving this one as it is:\n"
         "  sqlite3 " +
         tt(path) +
         " .recover > recovered.sql\n"
         "  (if .recover stops with an error: sqlite3 " +
         tt(path) +
         " .dump > recovered.sql)\n"
         "  sqlite3 RECOVERED.darock < recovered.sql\n" +
         strprintf(
             "  sqlite3 RECOVERED.darock \"PRAGMA application_id = %d; PRAGMA user_version "
             "= %d;\"\n",
             kStationApplicationId, kStationSchemaVersion) +
         "  darock station check RECOVERED.darock\n";
    // A failure to write the report keeps its own status. Otherwise the result is kRefused, so
    // reaching this point never ends in 0.
    int rc = write_out(out, err, t);
    return rc != kOk ? rc : kRefused;
}

int station_backup(const Args& a, std::FILE* out, std::FILE* err) {
    // Opened for reading only: the source is not changed, so a read-only station file can be
    // backed up too.
    auto db = open_db(a.positional[0], err, false);
    if (!db) return kRefused;
    if (!db->backup(a.positional[1])) {
        std::fprintf(err, "darock: %s: %s\n", a.positional[1].c_str(), db->error().c_str());
        return kRefused;
    }
    return write_out(out, err, "");
}

// --- log -------------------------------------------------------------------------------

int log_add(const Args& a, std::FILE* out, std::FILE* err) {
    // All option text is parsed before the file is opened, so bad syntax is a usage error whatever
    // FILE is. That an MP or a tower exists in the pattern is not tested in this part.
    ReadingSet r;
    r.time = a.has("time") ? a.get("time") : now_minute();
    if (!valid_time(r.time))
        return usage(err, "--time needs YYYY-MM-DDTHH:MM or \"YYYY-MM-DD HH:MM\"", "log");
    // valid_time also takes the form with a blank between date and time. It is brought to one form
    // because times are compared as text, as in log_show.
    r.time = canonical_time(r.time);
    if (a.has("supersedes") && !valid_time(a.get("supersedes")))
        return usage(err, "--supersedes needs the time of the set it corrects", "log");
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
        // The parts go straight into the reading, so a tower may be logged with a ratio alone or a
        // phase alone. n is copied only after both tests have passed.
        if (!split_eq(v, n, val) || !monitor_value(val, w.ratio, w.phase))
            return usage(err, "--monitor " + v + ": needs N=RATIO/PHASE", "log");
        w.tower = n;
        r.towers.push_back(w);
    }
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
    RecordOptions o;
    o.force = a.has("force");
    // The time given is turned into the id of the standing set it names, within the chosen
    // pattern. If there is none the command ends here, so a correction of nothing is not stored as
    // a plain new set.
    if (a.has("supersedes")) {
        ReadingSet old;
        if (!find_standing_set(*db, p.name, a.get("supersedes"), old, why)) {
            std::fprintf(err, "darock: %s: %s\n", db->path().c_str(), why.c_str());
            return kRefused;
        }
        o.supersedes = old.id;
    }
    if (!record_reading(*db, s, p, r, why, o)) {
        // A set already stored at this minute is a case the user can settle, so the message adds
        // the option that does it. last_status must be read before another database call is made.
        if (db->last_status() == StationDb::Status::kDuplicate)
            why += "; --supersedes " + r.time + " corrects it";
        std::fprintf(err, "darock: %s: %s\n", db->path().c_str(), why.c_str());
        return kRefused;
    }
    // Nothing in this function sets r.verdict: the text and the exit status below use what
    // record_reading has put into r, so both must stay after it.
    std::string text = reading_set_text(r, &p);
    for (const std::string& d : rules_dates(*db, r)) text += d + "\n";
    // Stored: a failure to show it now is told as such, and wins over "not in tolerance".
    return write_after_commit(out, err, text, r.verdict == "in_tolerance" ? kOk : kNotInTolerance);
}

nlohmann::json set_json(const ReadingSet& r) {
    using nlohmann::json;
    // A damaged set: its time, pattern and what is wrong, and no verdict to trust.
    if (!r.damage.empty())
        return {{"time", utf8_repaired(r.time)},
                {"pattern", utf8_repaired(r.pattern)},
                {"verdict", "damaged"},
                {"damage", r.damage}};
    // Parsing with exceptions off gives a discarded value for bad text. That is no object, so mps
    // and towers then come out as empty arrays and the set is still listed.
    json v = json::parse(r.verdict_json, nullptr, false);
    json solve = r.solve ? solve_json(*r.solve) : json(nullptr);
    // An id of 0 in supersedes or superseded_by means no such link and gives null; otherwise the
    // other set's time is written, not its id.
    return {{"time", r.time},
            {"pattern", r.pattern},
            {"verdict", r.verdict},
            {"mps", v.is_object() ? v["mps"] : json::array()},
            {"towers", v.is_object() ? v["towers"] : json::array()},
            {"solve", solve.is_discarded() ? json(nullptr) : solve},
            {"common_point_a", opt_json(r.common_point_a)},
            {"note", utf8_repaired(r.note)},
            {"status", r.voided()             ? "voided"
                       : r.superseded_by != 0 ? "superseded"
                                              : "live"},
            {"void_time", r.voided() ? json(r.void_time) : json(nullptr)},
            {"void_reason", r.voided() ? json(r.void_reason) : json(nullptr)},
            {"supersedes", r.supersedes != 0 ? json(r.supersedes_time) : json(nullptr)},
            {"superseded_by", r.superseded_by != 0 ? json(r.superseded_by_time) : json(nullptr)}};
}

nlohmann::json event_json(const LogEvent& e) {
    using nlohmann::json;
    // text holds the event as log show prints it, beside the separate fields. Tower 0 and an empty
    // quantity mean that none was given and become null.
    return {{"time", e.time},
            {"pattern", utf8_repaired(e.pattern)},
            {"kind", event_kind_name(e.kind)},
            {"tower", e.tower != 0 ? json(e.tower) : json(nullptr)},
            {"quantity", e.quantity.empty() ? json(nullptr) : json(e.quantity)},
            {"from", opt_json(e.from)},
            {"to", opt_json(e.to)},
            {"note", utf8_repaired(e.note)},
            {"text", utf8_repaired(event_text(e))}};
}

// --since and --until as bounds of the time text: a date covers its whole day, a time its
// minute ("~" sorts after every digit and 'T', so "T07:45~" bounds the minute 07:45 and
// "2026-12-03~" the day from above).
bool bounds(const Args& a, std::string& since, std::string& until, std::string& why) {
    // The lower bound needs no suffix: "2026-12-03" is a prefix of "2026-12-03T00:00" and so sorts
    // before every time of that day.
    since = canonical_time(a.get("since"));
    until = canonical_time(a.get("until"));
    if (!since.empty() && !valid_time(since, true)) {
        why = "--since needs YYYY-MM-DD or YYYY-MM-DDTHH:MM";
        return false;
    }
    // An empty bound stays empty and gets no "~", which would make it a bound.
    if (!until.empty()) {
        if (!valid_time(until, true)) {
            why = "--until needs YYYY-MM-DD or YYYY-MM-DDTHH:MM";
            return false;
        }
        // "9999-12-31~" bounds the last day too, where the next day's date would not sort.
        until += "~";
    }
    return true;
}

int log_show(const Args& a, std::FILE* out, std::FILE* err) {
    std::string format = a.has("format") ? a.get("format") : "text";
    if (format != "text" && format != "csv" && format != "json")
        return usage(err, "unknown format '" + format + "'", "log");
    std::string since, until, why;
    if (!bounds(a, since, until, why)) return usage(err, why, "log");
    auto db = open_db(a.positional[0], err, false);
    if (!db) return kRefused;
    // The patterns shown: a name that is none is an error, not an empty logbook.
    std::string only;
    if (a.has("pattern")) {
        Pattern p;
        if (!pick_pattern(*db, a.get("pattern"), p, err)) return kRefused;
        // The name is taken from the stored pattern and not from the option, since --pattern may
        // be typed in another case and the readings and names below are matched exactly.
        only = p.name;
    }
    auto failed = [&] {
        std::fprintf(err, "darock: %s: %s\n", db->path().c_str(), db->error().c_str());
        return kRefused;
    };
    std::vector<ReadingSet> sets;
    std::vector<LogEvent> events;
    // Each set is moved out of the callback's argument, so r must not be used after the push.
    // Returning true asks for the next set.
    bool read = db->for_each_reading(only, since, until, true, [&](ReadingSet& r) {
        sets.push_back(std::move(r));
        return true;
    });
    if (!read || !db->load_events(only, since, until, events)) return failed();
    // Voided and superseded sets stay in the file; --all shows them, marked.
    const bool all = a.has("all");
    // Dropped from the list after reading, so the three formats and the verdict counts all work on
    // the same sets.
    if (!all) std::erase_if(sets, [](const ReadingSet& r) { return !r.live(); });
    if (format == "csv") {
        // Columns for every MP and tower of the patterns shown, so that import takes it back.
        int max_mp = 0, max_tower = 0;
        std::vector<std::string> names;
        if (!db->pattern_names(names)) return failed();
        for (const std::string& n : names) {
            // With --pattern only that pattern sets the number of columns; without it the largest
            // of all patterns does, so that one header fits every row.
            if (!only.empty() && n != only) continue;
            Pattern p;
            if (!db->load_pattern(n, p)) return failed();
            max_mp = std::max(max_mp, static_cast<int>(p.mps.size()));
            max_tower = std::max(max_tower, static_cast<int>(p.towers.size()));
        }
        // The plain layout is used only when there is nothing to mark: one event in the range, or
        // --all, is enough for the marked one.
        if (!all && events.empty())
            return write_out(out, err, logbook_csv(sets, max_mp, max_tower));
        return write_out(out, err, logbook_csv_marked(sets, events, max_mp, max_tower));
    }
    if (format == "json") {
        nlohmann::json list = nlohmann::json::array(), evs = nlohmann::json::array();
        for (const ReadingSet& r : sets) list.push_back(set_json(r));
        for (const LogEvent& e : events) evs.push_back(event_json(e));
        // Counted after the voided and superseded sets were dropped, so without --all the counts
        // cover live sets alone.
        VerdictCounts c = count_verdicts(sets);
        nlohmann::json counts = {{"sets", c.sets},
                                 {"in_tolerance", c.in},
                                 {"out_of_tolerance", c.out},
                                 {"at_variance", c.variance}};
        return write_out(
            out, err,
            json_text(nlohmann::json{{"readings", list}, {"events", evs}, {"counts", counts}}) +
                "\n");
    }
    // The sets and the events in time order, an event after the sets of its minute.
    std::string t;
    size_t i = 0, j = 0;
    // A merge of two lists, each taken to be in time order already; nothing is sorted here. One
    // item is taken per turn until both lists are used up.
    while (i < sets.size() || j < events.size()) {
        // The first test keeps events[j] from being read past the end, the second does the same
        // for sets[i]. The <= puts a set of 07:45 before an event of 07:45; with < they would
        // change places.
        if (j >= events.size() || (i < sets.size() && sets[i].time <= events[j].time)) {
            const ReadingSet& r = sets[i++];
            std::string head;
            if (r.voided()) head = "[VOIDED] ";
            if (r.superseded_by != 0) head = "[SUPERSEDED] ";
            t += head + reading_set_text(r);
        } else {
            const LogEvent& e = events[j++];
            t += terminal_text(e.time + "  " + e.pattern + "  * " + event_text(e)) + "\n";
        }
    }
    // With events but no sets the counts line is still printed; the short message is only for a
    // logbook with neither.
    if (sets.empty() && events.empty())
        t = "No reading sets.\n";
    else
        t += counts_text(count_verdicts(sets)) + "\n";
    return write_out(out, err, t);
}

int log_import(const Args& a, std::FILE* out, std::FILE* err) {
    const std::string& csv = a.positional[1];
    std::string text;
    // The size given is 64 times 2 to the 20th, 67108864 bytes. The file is read before the
    // database is opened, so an unreadable CSV file ends the command first.
    if (read_whole_file(csv, 64u << 20, text) != ReadResult::kOk) {
        std::fprintf(err, "darock: %s: cannot read the file\n", csv.c_str());
        return kRefused;
    }
    auto db = open_db(a.positional[0], err, true);
    if (!db) return kRefused;
    std::vector<std::string> names;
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
    // False here means that the file as a whole could not be taken. Faults of single rows are
    // gathered in refused and do not stop the reading.
    if (!parse_logbook_csv(text, names.front(), batch, refused, why)) {
        std::fprintf(err, "darock: %s: %s\n", csv.c_str(), why.c_str());
        return kRefused;
    }
    // Every row is read and checked before any is stored: every refusal is told at once.
    RecordOptions o;
    o.force = a.has("force");
    // Called even when the parser has refused rows, with the same list, so that its own refusals
    // join theirs and the user sees them all in one run.
    bool stored = record_readings(*db, station, batch, refused, why, o);
    // Tested before `stored` because this list says which rows were refused and why; `why` below
    // serves a failure that is not tied to rows.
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
    // Copied after record_readings, because the counts need the verdicts and nothing before that
    // call in this function sets them.
    std::vector<ReadingSet> added;
    for (const PendingReading& pr : batch) added.push_back(pr.set);
    // The status is 0 only if every set is in tolerance: 5 of 5 gives 0, 4 of 5 gives 3. A batch
    // without sets, 0 of 0, gives 0.
    VerdictCounts c = count_verdicts(added);
    return write_after_commit(
        out, err,
        strprintf("%zu reading set%s imported\n", batch.size(), batch.size() == 1 ? "" : "s") +
            counts_text(c) + "\n",
        c.in == c.sets ? kOk : kNotInTolerance);
}

int log_void(const Args& a, std::FILE* out, std::FILE* err) {
    const std::string& time = a.positional[1];
    if (!valid_time(time))
        return usage(err, "TIME needs YYYY-MM-DDTHH:MM or \"YYYY-MM-DD HH:MM\"", "log");
    // find_first_not_of gives npos both for an empty text and for one of blanks alone, so neither
    // can stand as a reason.
    if (a.get("reason").find_first_not_of(' ') == std::string::npos)
        return usage(err, "log void needs --reason TEXT", "log");
    auto db = open_db(a.positional[0], err, true);
    if (!db) return kRefused;
    // Left empty when --pattern is not given, and not filled with the first pattern as elsewhere:
    // the minute alone may name the set, and a wrong default could void another pattern's set.
    std::string pattern;
    if (a.has("pattern")) {
        Pattern p;
        if (!pick_pattern(*db, a.get("pattern"), p, err)) return kRefused;
        pattern = p.name;
    }
    // Filled by void_set; the line printed below is built from it and so shows the set as
    // withdrawn, with its reason.
    ReadingSet voided;
    std::string why;
    if (!void_set(*db, pattern, time, a.get("reason"), now_minute(), voided, why)) {
        std::fprintf(err, "darock: %s: %s\n", db->path().c_str(), why.c_str());
        return kRefused;
    }
    return write_after_commit(
        out, err,
        terminal_text("voided: " + voided.time + "  " + voided.pattern + "  " +
                      verdict_words(voided.verdict) + "  (" + voided.void_reason + ")") +
            "\n",
        kOk);
}

int log_event(const Args& a, std::FILE* out, std::FILE* err) {
    LogEvent e;
    // The kind has no default, so a missing --kind is refused here like an unknown one.
    if (!event_kind_of(a.get("kind"), e.kind))
        return usage(err, "--kind needs adjustment, sta, maintenance or note", "log");
    e.time = a.has("time") ? a.get("time") : now_minute();
    if (!valid_time(e.time))
        return usage(err, "--time needs YYYY-MM-DDTHH:MM or \"YYYY-MM-DD HH:MM\"", "log");
    if (a.has("tower")) {
        auto n = whole(a.get("tower"));
        if (!n || *n < 1 || *n > kMaxTowers) return usage(err, "--tower needs 1 to 6", "log");
        e.tower = *n;
    }
    // Goes through the option pairs ratio-from/ratio-to and phase-from/phase-to, with names built
    // from q. Either half of a pair may stand alone.
    for (const char* q : {"ratio", "phase"}) {
        std::string from = std::string(q) + "-from", to = std::string(q) + "-to";
        if (!a.has(from) && !a.has(to)) continue;
        // quantity is still filled from the ratio turn when the phase turn finds an option, so
        // --ratio-to 1.02 --phase-to 5 is refused: one event holds one from and one to.
        if (!e.quantity.empty()) return usage(err, "an adjustment sets one quantity", "log");
        e.quantity = q;
        if (a.has(from) && !(e.from = number(a.get(from))))
            return usage(err, "--" + from + " needs a number", "log");
        if (a.has(to) && !(e.to = number(a.get(to))))
            return usage(err, "--" + to + " needs a number", "log");
    }
    e.note = a.get("note");
    auto db = open_db(a.positional[0], err, true);
    if (!db) return kRefused;
    Pattern p;
    if (!pick_pattern(*db, a.get("pattern"), p, err)) return kRefused;
    std::string why;
    // Whether the event is complete for its kind is not tested above; a refusal from here ends
    // with status 1 and not as a usage error.
    if (!record_event(*db, p, e, now_minute(), why)) {
        std::fprintf(err, "darock: %s: %s\n", db->path().c_str(), why.c_str());
        return kRefused;
    }
    return write_after_commit(
        out, err, terminal_text(e.time + "  " + e.pattern + "  * " + event_text(e)) + "\n", kOk);
}

int run_trend(const Args& a, std::FILE* out, std::FILE* err) {
    // The list must match the one given to format_option in trend_command, the first being the
    // default in both.
    std::string format = format_of(a, {"text", "json"});
    if (a.has("svg") && a.get("svg").empty()) return usage(err, "--svg needs a file name", "trend");
    auto db = open_db(a.positional[0], err, false);
    if (!db) return kRefused;
    Pattern p;
    if (!pick_pattern(*db, a.get("pattern"), p, err)) return kRefused;
    std::vector<ReadingSet> sets;
    std::vector<LogEvent> events;
    Station s;
    // Sets and events are read for the one pattern picked, the events without time bounds; the
    // choice of where a line starts is left to compute_trend, through the options below.
    if (!db->trend_readings(p.name, sets) || !db->load_events(p.name, "", "", events) ||
        !db->load_station(s)) {
        std::fprintf(err, "darock: %s: %s\n", db->path().c_str(), db->error().c_str());
        return kRefused;
    }
    TrendOptions to;
    to.all = a.has("all");
    // Revisions that cannot be read are not fatal: the list is emptied, so that no half-read one
    // is used, and the trend is worked out without them.
    if (!db->load_revisions(p.name, to.revisions)) to.revisions.clear();
    if (a.has("since")) {
        // --all asks for the whole history and --since for a part of it, so no order of precedence
        // is made up and the pair is refused.
        if (to.all) return usage(err, "--since and --all exclude each other", "trend");
        if (!valid_time(a.get("since"), true))
            return usage(err, "--since needs YYYY-MM-DD or YYYY-MM-DDTHH:MM", "trend");
        to.since = canonical_time(a.get("since"));
    }
    Trend tr = compute_trend(p, sets, events, to);
    // The picture is written before the text, so a target that is refused or cannot be written
    // ends the command with status 1 and nothing on out.
    if (a.has("svg")) {
        std::string no =
            output_refusal(a.get("svg"), SaveContent::kOther, a.has("force"), a.positional[0]);
        if (!no.empty()) {
            std::fprintf(err, "darock: %s; nothing written\n", no.c_str());
            return kRefused;
        }
        // The call sign and its blank are added together, so a station without one gets "pattern
        // DAY: trend" with no blank in front.
        std::string title = (s.call_sign.empty() ? std::string() : s.call_sign + " ") + "pattern " +
                            p.name + ": trend";
        if (write_file_safely(a.get("svg"), trend_svg(tr, title)) != WriteResult::kOk) {
            std::fprintf(err, "darock: %s: cannot write the picture\n", a.get("svg").c_str());
            return kRefused;
        }
    }
    return write_out(out, err, format == "json" ? trend_json(tr) : trend_text(tr));
}

// Makes an option without a check of its own: the table takes any text for it, and the handler has
// to parse and refuse it. Options with a shared parser are built by the functions of
// shared_options.h instead.
OptionSpec value(const char* name, const char* v, const char* help, bool repeat = false) {
    return OptionSpec{name, v, help, repeat, {}};
}

// For commands that end with 0, 1 or 2. log add and log import have further statuses and so carry
// their own text.
const char* kStatus =
    "Exit status: 0 on success, 1 when a file is refused or cannot be written,\n"
    "2 for a usage error.";

}  // namespace

Command station_command() {
    const std::vector<Positional> file = {{"FILE", "the station file"}};
    // Wraps a handler that prints no result, so that it fits the table's three-argument form. new,
    // import and export go through it and get no `out` at all; fn is captured by value, since the
    // returned lambda outlives this call.
    auto out_less = [](int (*fn)(const Args&, std::FILE*)) {
        return [fn](const Args& a, std::FILE*, std::FILE* err) { return fn(a, err); };
    };
    // The parent entry has no run function of its own; the work is done by the subcommands added
    // below.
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
    // Handlers read positionals by index, so the order in each list is part of their contract:
    // backup takes FILE as 0 and COPY as 1. Options built with value() are checked in the handler,
    // those with a check are refused before it runs.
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
         {value("array", "OUT.dat", "the array data file to write"),
          pattern_option(),
          {"force",
           "",
           "replace an existing file that is no array data file (never a station "
           "file)",
           false,
           {}}},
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
          meter_accuracy_option(),
          monitor_accuracy_option(),
          {"licensed-current", "AMPS|none", "the pattern's licensed common-point current", false,
           [](const std::string& v) {
               // An empty result means accepted. "none" has to be let through here because
               // parse_current knows only numbers; apply_solver_values tests for the same word.
               std::string why;
               return v == "none" || parse_current(v, why) ? std::string() : why;
           }},
          monitor_reference_option(),
          value("radius", "N=M|N=none", "tower N's equivalent radius, metres (for darock model)",
                true),
          {"monitor-from-model",
           "",
           "print the model's monitor values beside the licensed ones (darock model)",
           false,
           {}},
          {"yes", "", "with --monitor-from-model: store them as the licensed values", false, {}},
          {"sample", "base|loop:DEG",
           "with --monitor-from-model: base currents (default) or loops DEG above the bases", false,
           [](const std::string& v) {
               // The height parsed here is thrown away: the check only decides whether the text is
               // taken, and monitor_from_model parses it again for its value.
               double h = 0;
               return mom::parse_sample(v, h) ? std::string()
                                              : "takes base or loop:DEG, not '" + v + "'";
           }},
          value("effective", "TIME", "the change is in force from TIME (default now)")},
         {},
         station_set,
         "--meter-accuracy and --monitor-accuracy are the station's: the accuracies at\n"
         "which the solver reads each new set's MP fields and antenna-monitor readings;\n"
         "--licensed-current and --monitor-reference are the pattern's: what it reads the\n"
         "set's common-point current and monitor readings against. A change to a pattern\n"
         "that holds reading sets is a new licence revision in force from --effective\n"
         "(default now); each set is judged by the revision in force when it was read. A\n"
         "pattern without sets takes the change from the start.\n\n" +
             std::string(kStatus)},
        {"show",
         "print the station file, all but the readings",
         file,
         {format_option({"text", "json"})},
         {},
         station_show,
         kStatus},
        {"check",
         "check the whole file (SQLite's integrity check and every reading set)",
         file,
         {},
         {},
         station_check,
         "Prints \"sound\", or \"damaged\" with what is wrong and how to recover what can\n"
         "still be read with sqlite3's .recover.\n\n"
         "Exit status: 0 for a sound file, 1 for a damaged one or one that cannot be read,\n"
         "2 for a usage error."},
        {"backup",
         "make a consistent copy of the file, even while another program writes it",
         {{"FILE", "the station file"}, {"COPY", "the copy to make (not an existing file)"}},
         {},
         {},
         station_backup,
         "The copy is taken through SQLite's backup interface under one read lock, made\n"
         "under a temporary name beside COPY and then put in place whole.\n\n" +
             std::string(kStatus)},
    };
    return c;
}

// Options are shared with the handlers by name alone, so a name changed here must be changed in
// the handler's has and get calls too; log_event even builds some of them from parts. log_void and
// log_import read their second positional as index 1.
Command log_command() {
    const std::vector<Positional> file = {{"FILE", "the station file"}};
    return {
        "log",
        "the logbook: add, void or correct a reading set, log events, show, import",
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
           value("note", "TEXT", "a note"),
           value("supersedes", "TIME", "correct the standing set of that minute"),
           {"force", "", "take a value beyond 3 times its limit or licensed ratio", false, {}}},
          {},
          log_add,
          "Exit status: 0 on success, 1 when a file is refused or cannot be written,\n"
          "2 for a usage error, 3 when the set added is not in tolerance, 4 when it was\n"
          "stored but its verdicts could not be written (4 wins over 3)."},
         {"show",
          "print the reading sets, oldest first",
          file,
          {pattern_option(),
           value("since", "DATE", "from YYYY-MM-DD or YYYY-MM-DDTHH:MM (inclusive)"),
           value("until", "DATE", "to YYYY-MM-DD or YYYY-MM-DDTHH:MM (inclusive)"),
           format_option({"text", "csv", "json"}),
           {"all", "", "also the voided and superseded sets, marked", false, {}}},
          {},
          log_show,
          "The events (adjustments, STAs, maintenance, notes) are listed between the\n"
          "sets; voided and superseded sets only with --all.\n\n" +
              std::string(kStatus)},
         {"void",
          "withdraw the standing set of TIME, keeping it marked with the reason",
          {{"FILE", "the station file"}, {"TIME", "the set's minute, YYYY-MM-DDTHH:MM"}},
          {pattern_option(), value("reason", "TEXT", "why the set is void")},
          {},
          log_void,
          "With several patterns at one minute, --pattern names the set.\n\n" +
              std::string(kStatus)},
         {"event",
          "log an adjustment, an STA, maintenance or a note of a pattern",
          file,
          {pattern_option(), value("time", "YYYY-MM-DDTHH:MM", "when (default now)"),
           value("kind", "KIND", "adjustment, sta, maintenance or note"),
           value("tower", "N", "the tower adjusted or worked on"),
           value("ratio-from", "R", "an adjustment's antenna-monitor ratio before"),
           value("ratio-to", "R", "an adjustment's antenna-monitor ratio after"),
           value("phase-from", "DEG", "an adjustment's antenna-monitor phase before"),
           value("phase-to", "DEG", "an adjustment's antenna-monitor phase after"),
           value("note", "TEXT", "a note")},
          {},
          log_event,
          "An adjustment names its tower and the value it set; the trend's lines start\n"
          "after a pattern's last adjustment.\n\n" +
              std::string(kStatus)},
         {"import",
          "add every row of a CSV file, all rows or none",
          {{"FILE", "the station file"}, {"READINGS.csv", "the readings"}},
          {{"force", "", "take values beyond 3 times their limit or licensed ratio", false, {}}},
          {},
          log_import,
          "The CSV file has the columns of show --format csv: time, and any of pattern,\n"
          "mpN, ratioN, phaseN, current, note, status (rows not live are left out). A\n"
          "row at a pattern and minute already stored refuses the whole file.\n\n"
          "Exit status: 0 on success, 1 when a file is refused or cannot be written,\n"
          "2 for a usage error, 3 when any set imported is not in tolerance, 4 when the\n"
          "sets were stored but the count could not be written (4 wins over 3)."}},
        {},
        "Exit status: 0 on success, 1 when a file is refused or cannot be written,\n"
        "2 for a usage error; log add and log import exit 3 when a set added is not in\n"
        "tolerance; 4 when sets were stored but the output could not be written\n"
        "(4 wins over 3)."};
}

// --since and --all are both listed because the table has no way here to say that they exclude
// each other; run_trend tests that. --force bears only on the file named by --svg.
Command trend_command() {
    return {"trend",
            "the drift of every MP and tower as a line over the reading sets",
            {{"FILE", "the station file"}},
            {pattern_option(),
             format_option({"text", "json"}),
             value("svg", "OUT.svg", "draw the readings, the lines and the tolerances"),
             value("since", "DATE", "every line from YYYY-MM-DD or YYYY-MM-DDTHH:MM"),
             {"all", "", "every line over the whole history", false, {}},
             {"force",
              "",
              "replace an existing file with the picture (never a station file)",
              false,
              {}}},
            {},
            run_trend,
            "The drift of every MP (percent of its limit) and every tower (antenna-monitor\n"
            "ratio and phase deviation) as a line fitted over the pattern's standing sets\n"
            "after its last adjustment event, per 30 days, and where it stands at the last\n"
            "set: IN, LEAVES ON date (within a year), IN, STEADY, OUT SINCE date,\n"
            "OUT, RETURNS ON date, or TOO FEW READINGS (fewer than 3 sets).\n\n" +
                std::string(kStatus)};
}

}  // namespace darock
