// station show: the station, its patterns and licence values, as text or JSON.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "commands/station_common.h"
#include "console/console.h"
#include "console/number_text.h"
#include "station/station_db.h"

namespace darock::station_cmd {

namespace {

// `fmt` must take exactly one double. The unit belongs inside it, so that an absent value prints
// as a bare "-" while 5 with "%.3f kW" prints as "5.000 kW".
std::string opt_text(const std::optional<double>& x, const char* fmt) {
    return x ? strprintf(fmt, *x) : std::string("-");
}

// Any kind other than the two tested comes out as "plain".
const char* kind_word(TowerKind k) {
    return k == TowerKind::TopLoaded ? "top" : k == TowerKind::Sectionalized ? "sect" : "plain";
}

// Two forms of absence end up as null here: a bit set in `flags` overrules the number held in the
// plain field, while the optional fields go through opt_json. Every key is written either way, so
// a reader of the JSON finds the same keys for each tower.
nlohmann::json pattern_json(const Pattern& p) {
    using nlohmann::json;
    // Started as arrays so that a pattern without towers, points or augmentations gives [] rather
    // than null.
    json towers = json::array(), mps = json::array(), augs = json::array();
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
                          {"d", opt_json(t.d)}});
    for (const StationMp& m : p.mps)
        mps.push_back(
            {{"mp", m.n},
             {"bearing_deg", (m.flags & kMissMpAz) ? json(nullptr) : json(m.bearing)},
             {"reference_mv_m", (m.flags & kMissMpFld) ? json(nullptr) : json(m.reference)},
             {"description", m.description},
             {"limit_mv_m", opt_json(m.limit)}});
    for (const Augmentation& g : p.augmentations)
        augs.push_back(
            {{"centre_deg", g.centre_deg}, {"span_deg", g.span_deg}, {"value_mv_m", g.value_mv_m}});
    // The library takes a brace list as an object only when each element is a pair that starts
    // with a string. One entry with a third value would turn the whole list into an array.
    return {{"name", p.name},
            {"location", p.location},
            {"tolerance", {{"ratio_pct", p.tol.ratio_pct}, {"phase_deg", p.tol.phase_deg}}},
            {"variance",
             {{"ratio_pct", p.tol.var_ratio_pct},
              {"phase_deg", p.tol.var_phase_deg},
              {"mp_pct_of_limit", p.tol.var_mp_pct}}},
            {"power_kw", opt_json(p.power_kw)},
            {"loss_ohms", p.loss_ohms},
            {"rms_mv_m", opt_json(p.rms_mv_m)},
            {"towers", towers},
            {"mps", mps},
            {"augmentations", augs}};
}

// Builds the same pattern as pattern_json for reading by eye, with fixed decimals, so the JSON is
// the form that keeps the full precision of the numbers.
std::string pattern_text(const Pattern& p) {
    std::string s = "Pattern " + p.name + "\n";
    s += "  Location: " + p.location + "\n";
    s += strprintf(
        "  Tolerance: ratio %.1f %%, phase %.1f deg; at variance beyond %.1f %%, "
        "%.1f deg, MP above %.1f %% of its limit\n",
        p.tol.ratio_pct, p.tol.phase_deg, p.tol.var_ratio_pct, p.tol.var_phase_deg,
        p.tol.var_mp_pct);
    s += "  Power: " + opt_text(p.power_kw, "%.3f kW") + strprintf(", loss %.2f ohm", p.loss_ohms) +
         ", theoretical RMS " + opt_text(p.rms_mv_m, "%.2f mV/m") + "\n";
    // The heading is spaced by hand to match the widths in the row format below; change the two
    // together.
    s += "  TWR  FIELD   PHASE   AZMTH   SPACE   MON RATIO  MON PHASE  HEIGHT\n";
    // Optional values are turned into text first and padded with %9s, so "-" lines up with the
    // numbers. The temporary strings behind c_str() live until the whole statement ends, which is
    // after strprintf has copied them.
    for (const StationTower& t : p.towers)
        s += strprintf("  %-3d %6.3f %7.1f %7.1f %7.1f   %9s  %9s  %s\n", t.n, t.fld, t.ph, t.az,
                       t.sp, opt_text(t.monitor_ratio, "%.3f").c_str(),
                       opt_text(t.monitor_phase, "%.1f").c_str(),
                       (opt_text(t.height_deg, "%.1f") + " " + kind_word(t.kind)).c_str());
    s += "  MP   BEARING  REF mV/m  LIMIT mV/m  DESCRIPTION\n";
    // The description comes last and has no width, so a long one cannot push other columns out of
    // line.
    for (const StationMp& m : p.mps)
        s += strprintf("  %-3d %8.1f %9.2f  %10s  %s\n", m.n, m.bearing, m.reference,
                       opt_text(m.limit, "%.2f").c_str(), m.description.c_str());
    for (const Augmentation& g : p.augmentations)
        s += strprintf("  Augmentation: centre %.1f deg, span %.1f deg, %.4g mV/m\n", g.centre_deg,
                       g.span_deg, g.value_mv_m);
    return s;
}

}  // namespace

// Everything is loaded before a byte goes to `out`, so a failure leaves an error message and no
// partial report. Needs at least one positional argument, the file.
int station_show(const Args& a, std::FILE* out, std::FILE* err) {
    std::string format = a.has("format") ? a.get("format") : "text";
    // Checked before the file is opened, so a mistyped format is a usage error even when the file
    // is missing too.
    if (format != "text" && format != "json")
        return usage(err, "unknown format '" + format + "'", "station");
    // Opened for reading, so a read-only file is accepted here and merely reported as such in the
    // output.
    auto db = open_db(a.positional[0], err, false);
    if (!db) return kRefused;
    Station s;
    std::vector<std::string> names;
    int64_t count = 0;
    // The chain stops at the first call that fails, so error() is asked right after that call and
    // no later one runs in between.
    if (!db->load_station(s) || !db->pattern_names(names) || !db->count_readings(count)) {
        std::fprintf(err, "darock: %s: %s\n", db->path().c_str(), db->error().c_str());
        return kRefused;
    }
    std::vector<Pattern> pats(names.size());
    // pick_pattern has already printed its message when it fails. One pattern that cannot be
    // loaded refuses the whole command, even if the earlier ones were read.
    for (size_t i = 0; i < names.size(); ++i)
        if (!pick_pattern(*db, names[i], pats[i], err)) return kRefused;
    if (format == "json") {
        nlohmann::json j = {{"call_sign", s.call_sign},
                            {"freq_khz", opt_json(s.freq_khz)},
                            {"location", s.location},
                            {"notes", s.notes},
                            {"meter_accuracy_pct", s.meter_accuracy_pct},
                            {"read_only", db->read_only()},
                            {"reading_sets", count},
                            {"patterns", nlohmann::json::array()}};
        for (const Pattern& p : pats) j["patterns"].push_back(pattern_json(p));
        return write_out(out, err, j.dump(2) + "\n");
    }
    std::string t = "Station " + s.call_sign + ", " + opt_text(s.freq_khz, "%.0f kHz") + "\n";
    if (!s.location.empty()) t += "Location: " + s.location + "\n";
    if (!s.notes.empty()) t += "Notes: " + s.notes + "\n";
    t += strprintf("Meter accuracy: +-%.1f %%\n", s.meter_accuracy_pct);
    // The width of int64_t's underlying type differs between platforms; the cast makes the
    // argument match %lld on all of them.
    t += strprintf("Reading sets: %lld%s\n", static_cast<long long>(count),
                   db->read_only() ? " (file read-only)" : "");
    // The newline goes in front of each pattern, which leaves a blank line before it and none at
    // the end of the report.
    for (const Pattern& p : pats) t += "\n" + pattern_text(p);
    return write_out(out, err, t);
}

}  // namespace darock::station_cmd
