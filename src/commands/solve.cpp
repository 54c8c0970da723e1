#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "commands/commands.h"
#include "commands/report.h"
#include "commands/shared_options.h"
#include "console/console.h"
#include "console/number_text.h"
#include "files/file_io.h"
#include "insight/solver_fit.h"
#include "insight/solver_json.h"
#include "source/array_source.h"
#include "station/set_solve.h"
#include "station/verdict.h"

namespace darock {

namespace {

int usage(std::FILE* err, const std::string& why) {
    return usage_error(err, "solve", why);
}

const std::vector<std::string> kSolveFormats = {"text", "json"};

// A decimal number, finite, with nothing after it but blanks.
bool number(std::string_view text, double& v) {
    double x = 0.0;
    if (!entry_double(text, x) || !std::isfinite(x)) return false;
    v = x;
    return true;
}

// --reading MP=MV: a monitoring point and its reading.
std::string check_mp_reading(const std::string& value) {
    size_t eq = value.find('=');
    double mp = 0, mv = 0;
    if (eq == std::string::npos || !number(value.substr(0, eq), mp) ||
        !number(value.substr(eq + 1), mv))
        return "takes MP=MV, as 3=41.4, not '" + value + "'";
    if (mp != std::floor(mp) || mp < 1 || mp > kMaxMps)
        return strprintf("no monitoring point %s (1 to %d)", value.substr(0, eq).c_str(), kMaxMps);
    if (!(mv > kReadingMin && mv <= kReadingMax))
        return strprintf("reading %s mV/m is not above %.1f and at most %.1f",
                         value.substr(eq + 1).c_str(), kReadingMin, kReadingMax);
    return "";
}

// The set a station file's --set names: the latest, or the one of that time (the last
// stored of that time).
const ReadingSet* set_of(const std::vector<ReadingSet>& sets, const std::string& when) {
    if (sets.empty()) return nullptr;
    if (when == "latest") return &sets.back();
    for (auto it = sets.rbegin(); it != sets.rend(); ++it)
        if (it->time == when) return &*it;
    return nullptr;
}

std::string check_set(const std::string& value) {
    return value == "latest" || valid_time(value) ? "" : "needs YYYY-MM-DDTHH:MM or latest";
}

std::string text_report(const std::string& file, const ArrayState& st, const SetObservations& obs,
                        const SolveResult& res) {
    const char* pm = "\u00B1";
    std::string o = "darock solve: " + file + "\n";
    o += strprintf("Meter accuracy: %s%.1f %%", pm, res.meter_accuracy_pct);
    if (res.monitor_readings)
        o += strprintf("  monitor: %s%g %% / %s%g deg", pm, res.monitor_ratio_acc_pct, pm,
                       res.monitor_phase_acc_deg);
    if (res.common_point) o += strprintf("  current: %s%g %%", pm, res.current_acc_pct);
    o += "\nReadings (mV/m):";
    for (int m = 1; m <= st.mps; ++m)
        if (obs.mp[m]) o += strprintf("  MP %d %.2f (reference %.2f)", m, *obs.mp[m], st.mp_fld[m]);
    o += "\n";
    std::string mon;
    for (int t = 1; t <= st.towers; ++t) {
        const MonitorValue& v = obs.monitor[t];
        if (!v.ratio && !v.phase) continue;
        mon += strprintf("  TWR %d %s/%s", t, v.ratio ? strprintf("%.3f", *v.ratio).c_str() : "-",
                         v.phase ? strprintf("%.1f", *v.phase).c_str() : "-");
    }
    if (!mon.empty())
        o += strprintf("Monitor (reference TWR %d):", res.reference_tower) + mon + "\n";
    if (obs.current_a)
        o += strprintf("Common point: %.3f A", *obs.current_a) +
             (obs.licensed_current_a ? strprintf(" (licensed %.3f A)", *obs.licensed_current_a)
                                     : std::string(" (no licensed current: not read)")) +
             "\n";
    o += "Evidence: " + evidence_text(res) + "\n";
    o += "\nVERDICT: " + verdict_line(res, pm) + "\n\n";
    auto table = [&](const SolveAnswer& a) {
        std::string t = strprintf("  %-6s %14s %7s %16s %7s  %s\n", "tower", "field drift %",
                                  "sigma", "phase drift deg", "sigma", "correction");
        for (const TowerDrift& d : a.towers) {
            std::string fld = "-", fs = "-", ph = "-", ps = "-", fix;
            if (d.field_fitted) {
                fld = strprintf("%+.2f", d.field_pct);
                fs = strprintf("%.2f", d.field_pct_sigma);
                fix = strprintf("field %+.2f %%", -d.field_pct);
            }
            if (d.phase_fitted) {
                ph = strprintf("%+.2f", d.phase_deg);
                ps = strprintf("%.2f", d.phase_deg_sigma);
                fix += strprintf("%sphase %+.2f deg", fix.empty() ? "" : ", ", -d.phase_deg);
            }
            t += strprintf("  %-6d %14s %7s %16s %7s  %s\n", d.tower, fld.c_str(), fs.c_str(),
                           ph.c_str(), ps.c_str(), fix.c_str());
        }
        auto common = [&](const char* name, const std::optional<CommonDrift>& c) {
            if (c)
                t += strprintf("  %-21s %+7.2f %7s  %s\n", name, c->pct,
                               strprintf("%.2f", c->pct_sigma).c_str(), "(all points, %)");
        };
        if (a.power || a.propagation) {
            common("power", a.power);
            common("ground or season", a.propagation);
        } else {
            common("power or ground", a.scale);
        }
        return t;
    };
    bool named = res.verdict == Verdict::OneControl || res.verdict == Verdict::SeveralControls ||
                 res.verdict == Verdict::Ambiguous;
    if (named && (!res.answer.towers.empty() || res.answer.scale))
        o += (res.verdict == Verdict::Ambiguous ? "One answer:\n" : "Drift found:\n") +
             table(res.answer) + "\n";
    o += strprintf(
        "Residual RMS %.2f %%, chi-square %.2f (passes at or below %.2f, %d degree%s of "
        "freedom)\n",
        res.answer.residual_rms_pct, res.answer.chi_square, res.chi_square_limit,
        res.degrees_of_freedom, res.degrees_of_freedom == 1 ? "" : "s");
    if (res.alternatives.empty()) {
        o += "Alternatives that fit as well: none\n";
    } else {
        o += strprintf("Alternatives that fit as well: %zu, the most different first\n",
                       res.alternatives.size());
        for (const SolveAnswer& a : res.alternatives)
            o += strprintf("Residual RMS %.2f %%:\n", a.residual_rms_pct) + table(a);
    }
    return o;
}

// The readings of the command line: --reading, --monitor and --current. False (after the
// usage error's words in `why`) when one is given twice.
bool command_line_readings(const Args& a, SetObservations& obs, std::string& why) {
    int count = 0;
    for (const std::string& v : a.all("reading")) {
        size_t eq = v.find('=');
        int m = std::atoi(v.substr(0, eq).c_str());
        double mv = 0;
        number(v.substr(eq + 1), mv);
        if (obs.mp[m]) {
            why = strprintf("MP %d is read twice", m);
            return false;
        }
        obs.mp[m] = mv;
        ++count;
    }
    if (count == 0) {
        why = "no reading: give --reading MP=MV for each MP read, or --set";
        return false;
    }
    for (const std::string& v : a.all("monitor")) {
        MonitorValueArg w = *parse_monitor_value(v, why);
        MonitorValue& into = obs.monitor[static_cast<size_t>(w.tower)];
        if (into.ratio || into.phase) {
            why = strprintf("tower %d's monitor is read twice", w.tower);
            return false;
        }
        into = {w.ratio, w.phase};
    }
    if (a.has("current")) obs.current_a = parse_current(a.get("current"), why);
    return true;
}

// The accuracies and the licence values: the command line's, else the station file's, else
// the defaults (the array's own monitor values for an array data file).
void licence_values(const Args& a, const ArraySource& src, SetObservations& obs) {
    std::string why;
    obs.meter_accuracy_pct = a.has("meter-accuracy")
                                 ? *parse_meter_accuracy(a.get("meter-accuracy"), why)
                                 : src.about.meter_accuracy_pct;
    MonitorAccuracy ma{src.about.monitor_ratio_acc_pct, src.about.monitor_phase_acc_deg};
    if (a.has("monitor-accuracy")) ma = *parse_monitor_accuracy(a.get("monitor-accuracy"), why);
    obs.monitor_ratio_acc_pct = ma.ratio_pct;
    obs.monitor_phase_acc_deg = ma.phase_deg;
    if (a.has("current-accuracy"))
        obs.current_acc_pct = *parse_current_accuracy(a.get("current-accuracy"), why);
    if (a.has("licensed-current"))
        obs.licensed_current_a = parse_current(a.get("licensed-current"), why);
    if (a.has("monitor-reference"))
        obs.reference_tower = *parse_tower(a.get("monitor-reference"), why);
}

int run_solve(const Args& a, std::FILE* out, std::FILE* err) {
    const std::string& file = a.positional[0];
    std::string format = format_of(a, kSolveFormats);
    const bool from_set = a.has("set");
    if (from_set && (a.has("reading") || a.has("monitor") || a.has("current")))
        return usage(err,
                     "--set takes the readings from the set: no --reading, --monitor or "
                     "--current with it");
    SetObservations obs;
    std::string why;
    if (!from_set && !command_line_readings(a, obs, why)) return usage(err, why);

    ArraySource src;
    why.clear();
    if (SourceStatus s = load_array_source(file, {a.get("pattern"), from_set}, src, why);
        s != SourceStatus::kLoaded) {
        std::fprintf(err, "darock: %s\n", why.c_str());
        return source_exit_status(s);
    }
    if (from_set && !src.station)
        return usage(err, file + ": --set goes with a station file, not an array data file");
    if (src.station) {
        ReadingSet none;
        const ReadingSet* set = from_set ? set_of(src.readings, a.get("set")) : &none;
        if (!set) {
            std::fprintf(err, "darock: %s: pattern %s has no reading set %s\n", file.c_str(),
                         src.pattern.name.c_str(), a.get("set").c_str());
            return 1;
        }
        SetObservations from_licence = set_observations(src.pattern, *set, src.about);
        if (!from_set) {
            from_licence.mp = obs.mp;
            from_licence.monitor = obs.monitor;
            from_licence.current_a = obs.current_a;
        }
        obs = from_licence;
    }
    licence_values(a, src, obs);
    const ArrayState& st = src.state;
    for (int m = 1; m <= kMaxMps; ++m) {
        if (!obs.mp[m]) continue;
        if (m > st.mps)
            return usage(err, strprintf("%s has %d monitoring point%s, not MP %d", file.c_str(),
                                        st.mps, st.mps == 1 ? "" : "s", m));
        if (st.mp_dat[m] != 0 || !(st.mp_fld[m] > 0.0))
            std::fprintf(err, "darock solve: MP %d has a missing value in %s: left out\n", m,
                         file.c_str());
    }
    for (int t = 1; t <= kMaxTowers; ++t)
        if ((obs.monitor[t].ratio || obs.monitor[t].phase) && t > st.towers)
            return usage(err,
                         strprintf("%s has %d towers, not tower %d", file.c_str(), st.towers, t));
    if (obs.reference_tower > st.towers)
        return usage(err, strprintf("%s has %d towers, not tower %d", file.c_str(), st.towers,
                                    obs.reference_tower));
    SolveResult res = solve_verdict(st, obs);
    std::string text =
        format == "json" ? solve_json(res).dump(2) + "\n" : text_report(file, st, obs, res);
    return write_output(out, err, text);
}

}  // namespace

Command solve_command() {
    std::vector<OptionSpec> options = {
        {"reading", "MP=MV", "today's reading at monitoring point MP, mV/m (once per MP)", true,
         check_mp_reading},
        monitor_value_option("tower T's antenna-monitor reading (once per tower)"),
        current_option(),
        {"set", "TIME|latest", "a station file's reading set: its readings and licence", false,
         check_set},
        pattern_option(),
        meter_accuracy_option(),
        monitor_accuracy_option(),
        current_accuracy_option(),
        licensed_current_option(),
        monitor_reference_option(),
        format_option(kSolveFormats)};
    return {"solve",
            "which control explains today's readings: the verdict on them",
            {{"FILE", "an array data file or a station file; its MP fields are the reference"}},
            options,
            {},
            run_solve,
            "The simplest explanation that the accuracies allow (one control, then two,\n"
            "then all), with 1-sigma uncertainties, in one of five verdicts: NO CHANGE, ONE\n"
            "CONTROL, SEVERAL CONTROLS, AMBIGUOUS or NOT THE ARRAY ALONE. The MP fields are\n"
            "read with the antenna monitor's ratios and phases (against its licensed values\n"
            "and its reference tower) and the common-point current (against the licensed\n"
            "current), where given; every MP field together is the power (with the current)\n"
            "or the ground and season. A station file's licence, accuracies and, with --set,\n"
            "its reading set are used; the options given override them.\n"
            "\n"
            "Exit status: 0 whatever the verdict, 1 when FILE or the set is refused, 2 for a\n"
            "usage error."};
}

}  // namespace darock
