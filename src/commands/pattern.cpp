/*
 * Runs the `pattern` command: it turns the options into a Licence and PatternOptions, lays them
 * over what the loaded file holds, and computes field strengths for a table, a picture or both.
 * Parsing reports bad usage by throwing Usage, which run_pattern catches; later failures go back
 * as text in a string that is empty on success. The table path makes a licensed pattern, tabulates
 * it and hands the same two results to one of three formatters. Output is built whole in memory
 * before it is written, and the picture's target is vetted before the input is even loaded.
 */
#include "commands/pattern.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string_view>
#include <vector>

#include "commands/commands.h"
#include "commands/report.h"
#include "commands/shared_options.h"
#include "console/console.h"
#include "console/cp437.h"
#include "console/number_text.h"
#include "files/array_file.h"
#include "files/file_io.h"
#include "files/save_target.h"
#include "insight/pattern.h"
#include "model/array_state.h"
#include "pattern/licensed.h"
#include "pattern/station_licence.h"
#include "source/array_source.h"
#include "station/station_db.h"
#include "station/station_pattern.h"

namespace darock {

namespace {

// Thrown by positive() and parse() and caught only in run_pattern, which turns it into a usage
// error. Code called after that try block must not throw it.
struct Usage {
    std::string why;
};

// The have_ flags record which options were given, so that run_pattern overrides just those fields
// of a station's licence and leaves the others as the file has them.
struct Parsed {
    PatternOptions opt;
    Licence lic;  // only what the options give
    bool have_power = false, have_rms = false, have_loss = false;
    std::vector<int> height_towers;
    std::string pattern_name;  // of a station file
};

const std::vector<std::string> kTableFormats = {"text", "csv", "json"};

// Written as !(v > 0) rather than v <= 0 so that a NaN, for which each comparison is false, is
// refused as well.
double positive(const Args& a, const char* name) {
    auto v = parse_number(a.get(name));
    if (!v || !(*v > 0.0)) throw Usage{std::string("--") + name + " needs a number above 0"};
    return *v;
}

// Checks each option by itself first and their combinations last. The number of towers is not
// known yet, so a --height for a tower the array lacks passes here and is caught in run_pattern
// once the file is loaded.
Parsed parse(const Args& a) {
    Parsed p;
    p.opt.file = a.positional[0];
    p.opt.table = a.has("table");
    p.opt.db = a.has("db");
    p.pattern_name = a.get("pattern");
    if (a.has("power")) {
        p.lic.power_kw = positive(a, "power");
        p.have_power = true;
    }
    if (a.has("rms")) {
        p.lic.rms_mv_m = positive(a, "rms");
        p.have_rms = true;
    }
    if (a.has("loss")) {
        auto v = parse_number(a.get("loss"));
        // Zero is allowed, unlike for power and RMS: it means a lossless array. The negated
        // comparison refuses a NaN too.
        if (!v || !(*v >= 0.0)) throw Usage{"--loss needs a number of ohms, 0 or more"};
        p.lic.loss_ohms = *v;
        p.have_loss = true;
    }
    std::string why;
    for (const std::string& v : a.all("height")) {
        HeightValue h = *parse_height(v, why);
        // A tower given twice keeps its last height but is listed twice in height_towers, which
        // does no harm since the list only says which entries to copy.
        p.lic.height[h.tower] = tower_height(h);
        p.height_towers.push_back(h.tower);
    }
    for (const std::string& v : a.all("aug")) {
        Augmentation g = *parse_aug(v, why);
        p.lic.augs.push_back({g.centre_deg, g.span_deg, g.value_mv_m});
    }
    if (a.has("elevation")) {
        auto v = parse_number(a.get("elevation"));
        // The upper end is open: 89.9 passes and 90 is refused.
        if (!v || !(*v >= 0.0 && *v < 90.0))
            throw Usage{"--elevation needs degrees from 0 to below 90"};
        p.opt.elevation = *v;
    }
    if (a.has("step")) {
        auto v = parse_number(a.get("step"));
        // The lower limit bounds the table's length: a full circle at 0.1 degree is 3600 azimuths,
        // and a step of 0 would never get round it.
        if (!v || !(*v >= 0.1 && *v <= 360.0)) throw Usage{"--step needs degrees from 0.1 to 360"};
        p.opt.step = *v;
    }
    std::string f = format_of(a, kTableFormats);
    p.opt.format = f == "csv"    ? TableFormat::Csv
                   : f == "json" ? TableFormat::Json
                                 : TableFormat::Text;
    if (a.has("svg")) {
        p.opt.svg_out = a.get("svg");
        if (p.opt.svg_out.empty()) throw Usage{"--svg needs a file name"};
    }
    // At least one output must be asked for. The two tests after it refuse options that would have
    // no effect, --format without a table and --db without a picture, instead of ignoring them.
    if (!p.opt.table && p.opt.svg_out.empty())
        throw Usage{"pattern needs --table or --svg OUT.svg"};
    if (a.has("format") && !p.opt.table) throw Usage{"--format goes with --table"};
    if (p.opt.db && p.opt.svg_out.empty()) throw Usage{"--db goes with --svg"};
    return p;
}

// RMS figures to 4 significant figures, as licences state them.
double round_to(double v, int decimals) {
    // For 2.346 to 2 decimals the scale is 100, 234.6 rounds to 235 and the result is 2.35.
    // std::round takes halves away from zero.
    double scale = std::pow(10.0, decimals);
    return std::round(v * scale) / scale;
}
// A field that could not be computed is carried as a non-finite number and becomes an empty string
// here, so the text and CSV forms show a blank and not "nan".
std::string sig4_text(double v) {
    if (!std::isfinite(v)) return "";
    return strprintf("%.*f", sig4_decimals(v), v);
}
std::string fixed(double v, int decimals) {
    if (!std::isfinite(v)) return "";
    return strprintf("%.*f", decimals, v);
}
// JSON has no NaN or infinity, so a missing figure becomes null. The key stays in place and
// readers can count on it being there.
nlohmann::json json_num(double v, int decimals) {
    if (!std::isfinite(v)) return nullptr;
    return round_to(v, decimals);
}
nlohmann::json json_sig4(double v) {
    if (!std::isfinite(v)) return nullptr;
    return round_to(v, sig4_decimals(v));
}

std::string location_utf8(const ArrayState& st) {
    // strnlen stops at kLocationLen, so a location that fills its field with no terminating zero
    // is still read within bounds. The padding spaces at the end are then dropped, and a blank
    // location ends up empty.
    std::string loc(st.location, strnlen(st.location, kLocationLen));
    while (!loc.empty() && loc.back() == ' ') loc.pop_back();
    return cp437_to_utf8(loc);
}

// These words go into the CSV and JSON output, so changing one breaks scripts that compare them.
const char* k_from_name(KFrom k) {
    return k == KFrom::Rms ? "rms" : k == KFrom::Power ? "power" : "none";
}

// Anything but Rms is worded as power. That holds because format_pattern_table refuses KFrom::None
// before a formatter is reached.
std::string k_source_text(const LicensedPattern& p) {
    if (p.k_from == KFrom::Rms)
        return strprintf("from the licensed theoretical RMS %s mV/m",
                         sig4_text(p.in.rms_mv_m).c_str());
    return strprintf(
        "from %g kW with %g ohm loss in each tower (hemispherical RMS %.6f, "
        "lossless k %.4f, loss %.4f kW)",
        p.in.power_kw, p.in.loss_ohms, p.h, p.k0, p.loss_kw);
}

std::string text_table(const ArrayState& st, const LicensedPattern& p, const Tabulation& t,
                       const PatternOptions& opt) {
    std::ostringstream o;
    o << "darock pattern of " << opt.file << "\n";
    o << "Location: " << location_utf8(st) << "\n";
    o << strprintf("k %.4f mV/m at 1 km, %s\n", p.k, k_source_text(p).c_str());
    // Q is held as q0 and scaled to the table's elevation by g_factor. It is not finite when there
    // is no power to derive it from, and the text then says so in place of a number.
    double q = g_factor(p, t.el) * p.q0;
    o << strprintf("Elevation %.1f deg: theoretical RMS %s mV/m, RSS %s mV/m, Q %s mV/m\n", t.el,
                   sig4_text(t.rms_th).c_str(), fixed(p.rss, 2).c_str(),
                   std::isfinite(q) ? fixed(q, 2).c_str() : "- (no power)");
    // The augmented RMS is nested here, so it is printed only beside a standard RMS; without a
    // standard one the whole line is left out.
    if (std::isfinite(t.rms_std)) {
        o << "Standard RMS " << sig4_text(t.rms_std) << " mV/m";
        if (std::isfinite(t.rms_aug)) o << ", augmented RMS " << sig4_text(t.rms_aug) << " mV/m";
        o << "\n";
    }
    for (const AppliedAug& a : p.augs)
        o << strprintf(
            "Augmentation at %.1f deg, span %.1f deg, %s mV/m at the centre "
            "(%.2f before, A %.3f)\n",
            a.aug.az, a.aug.span, sig4_text(a.aug.mv).c_str(), a.before, a.a);
    o << "\n AZIMUTH  ELEVATION  THEORETICAL   STANDARD  AUGMENTED\n";
    // A missing field is an empty string, but the %11s and %9s widths still pad it, so the columns
    // stay aligned.
    for (const TableRow& r : t.rows)
        o << strprintf("%8.1f  %9.1f  %11s  %9s  %9s\n", r.az, r.el, fixed(r.f.th, 2).c_str(),
                       fixed(r.f.std, 2).c_str(), fixed(r.f.aug, 2).c_str());
    return o.str();
}

// Two blocks with a blank line between them: key and value pairs first, then the table under its
// own header. A figure that is missing leaves nothing after its comma, so the number of columns
// does not change.
std::string csv_table(const LicensedPattern& p, const Tabulation& t) {
    std::ostringstream o;
    double q = g_factor(p, t.el) * p.q0;
    o << "key,value\n";
    o << "k," << fixed(p.k, 6) << "\n";
    o << "k_from," << k_from_name(p.k_from) << "\n";
    o << "elevation_deg," << fixed(t.el, 1) << "\n";
    o << "rms_theoretical," << sig4_text(t.rms_th) << "\n";
    o << "rss," << fixed(p.rss, 2) << "\n";
    o << "q," << fixed(q, 2) << "\n";
    o << "rms_standard," << sig4_text(t.rms_std) << "\n";
    o << "rms_augmented," << sig4_text(t.rms_aug) << "\n";
    o << "\nazimuth_deg,elevation_deg,theoretical_mv_m,standard_mv_m,augmented_mv_m\n";
    for (const TableRow& r : t.rows)
        o << fixed(r.az, 1) << "," << fixed(r.el, 1) << "," << fixed(r.f.th, 2) << ","
          << fixed(r.f.std, 2) << "," << fixed(r.f.aug, 2) << "\n";
    return o.str();
}

std::string json_table(const ArrayState& st, const LicensedPattern& p, const Tabulation& t,
                       const PatternOptions& opt) {
    // ordered_json writes the keys in the order they are added here; the plain json type would
    // sort them by name.
    nlohmann::ordered_json j;
    j["file"] = opt.file;
    j["location"] = location_utf8(st);
    j["k"] = json_num(p.k, 6);
    j["k_from"] = k_from_name(p.k_from);
    j["elevation_deg"] = json_num(t.el, 1);
    j["rms_theoretical"] = json_sig4(t.rms_th);
    j["rss"] = json_num(p.rss, 2);
    j["q"] = json_num(g_factor(p, t.el) * p.q0, 2);
    j["rms_standard"] = json_sig4(t.rms_std);
    j["rms_augmented"] = json_sig4(t.rms_aug);
    nlohmann::ordered_json augs = nlohmann::ordered_json::array();
    // A braced list whose items are all pairs starting with a string is taken by the library as an
    // object, so each push adds one object to the array.
    for (const AppliedAug& a : p.augs)
        augs.push_back({{"center_deg", json_num(a.aug.az, 1)},
                        {"span_deg", json_num(a.aug.span, 1)},
                        {"value_mv_m", json_sig4(a.aug.mv)},
                        {"field_before_mv_m", json_num(a.before, 2)},
                        {"a", json_num(a.a, 3)}});
    j["augmentations"] = augs;
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const TableRow& r : t.rows)
        rows.push_back({{"azimuth_deg", json_num(r.az, 1)},
                        {"elevation_deg", json_num(r.el, 1)},
                        {"theoretical_mv_m", json_num(r.f.th, 2)},
                        {"standard_mv_m", json_num(r.f.std, 2)},
                        {"augmented_mv_m", json_num(r.f.aug, 2)}});
    j["rows"] = rows;
    // Replaced, not thrown on: the location is UTF-8 from code page 437 already.
    return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// fwrite may only fill the stream's buffer, so the flush is part of the test; without it a full
// disk could pass for success.
bool write_all(std::FILE* out, const std::string& s) {
    return std::fwrite(s.data(), 1, s.size(), out) == s.size() && std::fflush(out) == 0;
}

}  // namespace

// Tests run in the order the computation needs them: tower values, the licensed pattern, a known
// k, then the elevation, which is judged against the pattern just made. `why` is overwritten at
// the start and is empty on success, so callers should test it and not the returned text.
std::string format_pattern_table(const ArrayState& st, const Licence& lic,
                                 const PatternOptions& opt, std::string& why) {
    why = missing_tower_value(st);
    if (!why.empty()) return "";
    LicResult r = make_licensed(pattern_input(st, lic, false));
    if (!r.ok) {
        why = r.error;
        return "";
    }
    if (r.p.k_from == KFrom::None) {
        why = "k is not known: give --rms MV or --power KW";
        return "";
    }
    why = elevation_error(r.p, opt.elevation);
    if (!why.empty()) return "";
    Tabulation t = tabulate(r.p, opt.elevation, opt.step);
    // Text leaves the switch and is returned below it, so the function still ends in a return
    // whatever the format holds.
    switch (opt.format) {
        case TableFormat::Csv:
            return csv_table(r.p, t);
        case TableFormat::Json:
            return json_table(st, r.p, t, opt);
        case TableFormat::Text:
            break;
    }
    return text_table(st, r.p, t, opt);
}

// Exit status 2 stands for wrong usage, including a tower the array does not have; other failures
// here give 1, except that a load failure takes its status from source_exit_status.
int run_pattern(const Args& a, std::FILE* out, std::FILE* err) {
    Parsed p;
    try {
        p = parse(a);
    } catch (const Usage& u) {
        return usage_error(err, "pattern", u.why);
    }
    const PatternOptions& opt = p.opt;
    // The picture never replaces a station file (the one read above all), nor any other
    // existing file without --force; nothing is written when it would.
    if (!opt.svg_out.empty()) {
        // Asked before anything is loaded or printed, so a refused target costs no work and leaves
        // no table behind either. The input's name is passed along so that the picture cannot land
        // on it.
        std::string no = output_refusal(opt.svg_out, SaveContent::kOther, a.has("force"), opt.file);
        if (!no.empty()) {
            std::fprintf(err, "darock: %s; nothing written\n", no.c_str());
            return 1;
        }
    }
    ArraySource src;
    std::string why;
    if (SourceStatus s = load_array_source(opt.file, {p.pattern_name, false}, src, why);
        s != SourceStatus::kLoaded) {
        std::fprintf(err, "darock: %s\n", why.c_str());
        return source_exit_status(s);
    }
    const ArrayState& st = src.state;
    // Starts from the station's licence. An array data file has none to keep, so the options'
    // licence replaces it whole and the overrides below then merely repeat the same values.
    Licence lic = src.licence;
    if (!src.station) lic = p.lic;
    // The options over what the file holds.
    if (p.have_power) lic.power_kw = p.lic.power_kw;
    if (p.have_rms) lic.rms_mv_m = p.lic.rms_mv_m;
    if (p.have_loss) lic.loss_ohms = p.lic.loss_ohms;
    // Heights are overridden tower by tower: with --height for tower 2 alone, the station's
    // heights for the other towers stay.
    for (int t : p.height_towers) lic.height[t] = p.lic.height[t];
    // Augmentations are replaced as a set, not merged: one --aug drops all those the station file
    // holds.
    if (!p.lic.augs.empty()) lic.augs = p.lic.augs;
    // Possible only now that the file has told how many towers there are: tower 5 of a 3-tower
    // array is refused with the usage status.
    for (int t : p.height_towers)
        if (t > st.towers) {
            std::fprintf(err, "darock: --height: %s has no tower %d (it has %d)\n",
                         opt.file.c_str(), t, st.towers);
            return 2;
        }
    // format_pattern_table makes the same test, but a run with only --svg does not go through it.
    if (std::string missing = missing_tower_value(st); !missing.empty()) {
        std::fprintf(err, "darock: %s: %s: no pattern\n", opt.file.c_str(), missing.c_str());
        return 1;
    }
    // The table goes out before the picture is drawn, so a picture that fails afterwards gives
    // status 1 with the table already printed.
    if (opt.table) {
        std::string refused;
        std::string text = format_pattern_table(st, lic, opt, refused);
        if (!refused.empty()) {
            std::fprintf(err, "darock: %s: %s\n", opt.file.c_str(), refused.c_str());
            return 1;
        }
        if (!write_all(out, text)) {
            std::fprintf(err, "darock: cannot write the table\n");
            return 1;
        }
    }
    if (!opt.svg_out.empty()) {
        // Drawn into memory first, so a drawing that fails part way never touches the file on
        // disk.
        std::ostringstream svg;
        // Holds a pointer to the local `lic`, which must stay alive and unchanged until
        // write_pattern_svg returns.
        SvgLicence sl{&lic, opt.elevation, opt.db};
        std::string bad = write_pattern_svg(st, svg, sl);
        if (!bad.empty()) {
            std::fprintf(err, "darock: %s: %s\n", opt.file.c_str(), bad.c_str());
            return 1;
        }
        if (write_file_safely(opt.svg_out, svg.str()) != WriteResult::kOk) {
            std::fprintf(err, "darock: %s: cannot write the picture\n", opt.svg_out.c_str());
            return 1;
        }
    }
    return 0;
}

// The value options built here carry no check of their own; their ranges are tested in parse(), so
// a new numeric option needs its test added there.
Command pattern_command() {
    auto value = [](const char* name, const char* v, const char* help) {
        return OptionSpec{name, v, help, false, {}};
    };
    auto flag = [](const char* name, const char* help) {
        return OptionSpec{name, "", help, false, {}};
    };
    return {"pattern",
            "the pattern in mV/m at 1 km as a table or an SVG picture",
            {{"FILE", "an array data file or a station file"}},
            {pattern_option(), value("power", "KW", "nominal power, kW"),
             value("rms", "MV", "licensed theoretical RMS, mV/m at 1 km"),
             value("loss", "OHMS", "loss resistance in each tower for k from power (default 1)"),
             height_option(), aug_option(),
             value("elevation", "DEG", "elevation of the table (default 0; above 0 needs heights)"),
             value("step", "DEG", "azimuth step of the table (default 5)"),
             flag("table", "print the tabulation"), format_option(kTableFormats),
             value("svg", "OUT", "write the picture to OUT"),
             flag("db", "draw the picture on a decibel scale"),
             flag("force", "replace an existing file with the picture (never a station file)")},
            {},
            run_pattern,
            "The theoretical pattern (its constant k from --rms, the licensed theoretical\n"
            "RMS at 0 degrees elevation, or else from --power and a loss of --loss ohms in\n"
            "each tower), the standard pattern (Q from the power) and the augmented\n"
            "pattern. The options give what an array data file does not hold, and override\n"
            "what a station file holds.\n"
            "\n"
            "Exit status: 0 on success, 1 when the file is refused, a value the pattern\n"
            "needs is missing or an output cannot be written, 2 for a usage error."};
}

}  // namespace darock
