/*
 * Builds a report of an array state as text, CSV or JSON, and runs the command that prints it.
 * run_report settles the format, loads the source and calls format_report, which computes the
 * figures once into a Sections and passes it to one of three writers. HTML leaves early for
 * run_report_html. The writers share the small helpers at the top, so missing values, figures that
 * are not finite and nulls of the pattern follow one set of rules. An incomplete tower still gets
 * its report printed; only the exit status then tells of the failure.
 */
#include "commands/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string_view>
#include <vector>

#include "analysis/vector_calc.h"
#include "commands/commands.h"
#include "commands/records.h"
#include "commands/shared_options.h"
#include "console/console.h"
#include "console/cp437.h"
#include "console/number_text.h"
#include "files/array_file.h"
#include "files/file_io.h"
#include "insight/envelope.h"
#include "insight/pattern.h"
#include "insight/sensitivity.h"
#include "pattern/licensed.h"
#include "pattern/station_licence.h"
#include "source/array_source.h"
#include "station/station_db.h"
#include "station/station_pattern.h"
#include "station/verdict.h"

namespace darock {

namespace {

// The first entry is the default format_of falls back to, so the order matters. A name added here
// also needs a branch in run_report, where a name without one is printed as text.
const std::vector<std::string> kReportFormats = {"text", "csv", "json", "html"};

// Keys in the order written, as a reader of the file expects them.
using Json = nlohmann::ordered_json;

// strnlen stops at kLocationLen, so a location that fills its field with no closing zero is not
// read past its end. A location of blanks comes out empty.
std::string location_of(const ArrayState& st) {
    std::string loc(st.location, strnlen(st.location, kLocationLen));
    while (!loc.empty() && loc.back() == ' ') loc.pop_back();
    // Location bytes are code page 437; everything printed is UTF-8.
    return cp437_to_utf8(loc);
}

// Quotes a field only when it holds a comma, a quote or a line break, and doubles each quote
// inside: 5" mast becomes "5"" mast".
std::string csv_field(std::string_view s) {
    if (s.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(s);
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// A computed figure for the text report: "*over*" where it is not finite.
std::string txt(double v, int decimals) {
    // NaN is caught here as well as infinity, so a figure that may simply be absent, such as Q,
    // has to be tested before it comes here.
    if (!std::isfinite(v)) return "*over*";
    return strprintf("%.*f", decimals, v);
}

// A number for CSV: empty where there is none.
std::string num(double v, int decimals) {
    if (!std::isfinite(v)) return "";
    return strprintf("%.*f", decimals, v);
}

// A value flagged missing is no value, whatever number stands beside its flag: NaN, which
// prints blank, empty or null.
double value_of(uint8_t flags, uint8_t bit, double v) {
    return (flags & bit) ? std::nan("") : v;
}
// fmt takes one double, and its field width must equal width: the blanks standing in for a missing
// value then keep the later columns in line.
std::string text_cell(const char* fmt, double v, int width) {
    return std::isfinite(v) ? strprintf(fmt, v) : std::string(width, ' ');
}

// The depth of a minimum, and whether it is deep enough to be a null.
std::string depth_text(const PatternPoint& n) {
    // The comparison also holds for an infinite depth, so that prints as "zero" and not as a
    // number.
    return n.depth_db >= kZeroDepthDb ? "zero" : strprintf("%.1f dB down", n.depth_db);
}

// first_incomplete_tower gives a tower's number, or 0 for none. The count is tested too, so that
// an array with no towers does not pass as complete.
bool towers_complete(const ArrayState& st) {
    return st.towers > 0 && first_incomplete_tower(st) == 0;
}

// The reference of a point as the program takes it: 0 when a tower is incomplete or the
// point stands on a null of the pattern.
double reference_of(const ArrayState& st, int m) {
    // e_fld is left unread while a tower is incomplete, so whatever stands in it cannot be printed
    // as a reference.
    return towers_complete(st) ? st.e_fld[m] : 0.0;
}

// Text for a reference: the vector, "null" on a null of the pattern, "-" while the towers
// are incomplete.
std::string reference_text(const ArrayState& st, int m) {
    // A reference of 0 has two causes, so towers_complete is asked again to tell a null of the
    // pattern from an incomplete tower.
    double ref = reference_of(st, m);
    if (ref > 0.0) return txt(ref, 4);
    return towers_complete(st) ? "null" : "-";
}

// Everything the writers need, computed before any of them runs. It holds the state by reference
// and so must not outlive it. The table, the envelope and the licence each carry an ok flag to
// test before use; for the pattern's RMS and maximum the writers go by towers_complete instead.
struct Sections {
    const ArrayState& st;
    PatternSummary pattern;
    SensTable table;
    Envelope envelope;
    LicenceFigures licence;  // not ok without a licence
};

// An RMS to 4 significant figures, as licences state it.
std::string sig4(double v) {
    // Empty rather than "*over*" for a figure that is not finite, so the same helper serves the
    // CSV. The test comes first, so sig4_decimals is called only with a finite number.
    return std::isfinite(v) ? strprintf("%.*f", sig4_decimals(v), v) : "";
}
// These words are values in the CSV and JSON reports, so changing one changes what a program
// reading them finds.
const char* k_from_name(KFrom k) {
    return k == KFrom::Rms ? "rms" : k == KFrom::Power ? "power" : "none";
}

// Lays the report out in fixed columns under headings written by hand, so a width changed in a row
// must be changed in its heading too. Towers and points are numbered from 1 and index the state's
// arrays directly.
std::string text_report(const Sections& s, const std::string& file) {
    const ArrayState& st = s.st;
    std::ostringstream o;
    o << "darock report of " << file << "\n";
    o << "Location: " << location_of(st) << "\n\n";
    o << "Towers: " << st.towers << "\n";
    o << " TWR  FIELD RAT.  PHASE DEG.  AZMTH DEG.  SPACE DEG.  MISSING\n";
    for (int t = 1; t <= st.towers; ++t) {
        uint8_t f = st.da_dat[t];
        // The strings behind these c_str() pointers are temporaries that live to the end of the
        // whole statement, long enough for strprintf to copy them. The last column prints the raw
        // flag bits as one number, so two flags show as their sum.
        o << strprintf("%4d  %s  %s  %s  %s  %s\n", t,
                       text_cell("%10.3f", value_of(f, kMissFld, st.fld[t]), 10).c_str(),
                       text_cell("%10.1f", value_of(f, kMissPh, st.ph[t]), 10).c_str(),
                       text_cell("%10.1f", value_of(f, kMissAz, st.az[t]), 10).c_str(),
                       text_cell("%10.1f", value_of(f, kMissSp, st.sp[t]), 10).c_str(),
                       st.da_dat[t] == 0 ? "-" : strprintf("flags %u", st.da_dat[t]).c_str());
    }
    o << "\nMonitoring points: " << st.mps << "\n";
    o << "  MP   AZ DEG.  FIELD mV/m  REF VECTOR  MISSING\n";
    for (int m = 1; m <= st.mps; ++m) {
        o << strprintf(
            "%4d  %s  %s  %10s  %s\n", m,
            text_cell("%8.1f", value_of(st.mp_dat[m], kMissMpAz, st.mp_az[m]), 8).c_str(),
            text_cell("%10.2f", value_of(st.mp_dat[m], kMissMpFld, st.mp_fld[m]), 10).c_str(),
            reference_text(st, m).c_str(),
            st.mp_dat[m] == 0 ? "-" : strprintf("flags %u", st.mp_dat[m]).c_str());
    }
    o << "\nHorizontal pattern (reference)\n";
    // Without complete towers the reason is printed in place of the figures; this also covers a
    // state with no towers.
    if (!towers_complete(st)) {
        o << "  not computed: " << missing_tower_value(st) << "\n";
    } else {
        o << "  RMS " << txt(s.pattern.rms, 4) << "   maximum " << txt(s.pattern.max.value, 4);
        // A circular pattern has the same field at every bearing, so a bearing for its maximum
        // would mean nothing.
        if (!s.pattern.circular) o << " at " << txt(shown_bearing(s.pattern.max.az), 1) << " deg";
        o << "\n";
        if (s.pattern.minima.empty()) o << "  no minima\n";
        for (const auto& n : s.pattern.minima)
            o << strprintf("  %-7s %s at %s deg, %s\n", is_null(n) ? "null" : "minimum",
                           txt(n.value, 4).c_str(), txt(shown_bearing(n.az), 1).c_str(),
                           depth_text(n).c_str());
    }
    o << "\nLicensed pattern, mV/m at 1 km\n";
    const LicenceFigures& lf = s.licence;
    if (!lf.ok) {
        // When licence_figures was not run, s.licence is still in its default state with an empty
        // why, and "no licence" is printed.
        o << "  k not known: " << (lf.why.empty() ? "no licence" : lf.why) << "\n";
    } else {
        o << strprintf("  k %s, from %s\n", txt(lf.k, 4).c_str(),
                       lf.k_from == KFrom::Rms ? "the licensed theoretical RMS"
                                               : "the power and the loss resistance");
        o << "  theoretical RMS " << sig4(lf.rms_th) << ", RSS " << txt(lf.rss, 2);
        // Q decides for the standard RMS as well, so the two appear together or not at all. The
        // augmented RMS has a test of its own.
        if (std::isfinite(lf.q))
            o << ", Q " << txt(lf.q, 2) << ", standard RMS " << sig4(lf.rms_std);
        if (std::isfinite(lf.rms_aug)) o << ", augmented RMS " << sig4(lf.rms_aug);
        o << "\n";
    }
    o << "\nSensitivity: change of each point's field, percent, for one step of one control\n";
    // A table that could not be made prints its reasons, one to a line, where the rows would
    // stand.
    if (!s.table.data.ok) {
        for (const auto& why : s.table.data.missing) o << "  " << why << "\n";
    } else {
        // A cell is a blank, the 6 columns of the value and the two of the mark: even
        // "*over*" and its mark stand apart from the next cell.
        o << "                  ";
        // The 18 blanks before this match the two spaces and 16 columns of a row's label. Each
        // heading is 9 wide, like a cell: MP3 prints as four blanks, MP3 and two blanks.
        for (int m : s.table.data.mps) o << strprintf(" %6s  ", strprintf("MP%d", m).c_str());
        o << "\n";
        for (size_t r = 0; r < s.table.rows.size(); ++r) {
            const SensRow& row = s.table.rows[r];
            o << strprintf("  %-16s", row.label.c_str());
            for (size_t i = 0; i < row.pct.size(); ++i) {
                // largest[i] is the row number of the strongest control for column i, so it is
                // tied to the order of table.rows; sorting the rows here would move the marks.
                bool largest = s.table.largest[i] == static_cast<int>(r);
                o << " " << pct_cell(row.pct[i]) << (largest ? " *" : "  ");
            }
            o << "\n";
        }
        o << "  (* the control with the largest effect on the point)\n";
    }
    // The field tolerance is held as a fraction and the phase tolerance in degrees, so only the
    // first is scaled: 0.05 prints as 5 %.
    o << strprintf("\nTolerance envelope: fields within +/-%.0f %%, phases within +/-%.0f deg\n",
                   s.envelope.fld_tol * 100.0, s.envelope.ph_tol);
    if (!s.envelope.data.ok) {
        for (const auto& why : s.envelope.data.missing) o << "  " << why << "\n";
    } else {
        o << "  MP   LOW %   HIGH %\n";
        // No percentages for a point without a reference (a null of the pattern).
        for (const auto& p : s.envelope.points)
            // A point without a reference (on a null) has no percentages; a figure too
            // large for a double shows as *over*.
            o << (std::isnan(p.lo_pct) || std::isnan(p.hi_pct)
                      ? strprintf("%4d  %6s  %7s\n", p.mp, "-", "-")
                      : strprintf("%4d  %6s  %7s\n", p.mp, txt(p.lo_pct, 1).c_str(),
                                  txt(p.hi_pct, 1).c_str()));
    }
    return o.str();
}

// Writes several small tables into one stream, each with its own header row after a blank line.
// The headers are written even when a table has no rows, so a reader finds the sections in the
// same order in every report.
std::string csv_report(const Sections& s, const std::string& file) {
    const ArrayState& st = s.st;
    std::ostringstream o;
    o << "section,key,value\n";
    o << "file,name," << csv_field(file) << "\n";
    o << "file,location," << csv_field(location_of(st)) << "\n";
    o << "\ntower,field_ratio,phase_deg,azimuth_deg,spacing_deg,missing_flags\n";
    // The flags are a uint8_t, which a stream would write as a character; the cast to unsigned
    // makes 3 print as the digit 3.
    for (int t = 1; t <= st.towers; ++t)
        o << t << "," << num(value_of(st.da_dat[t], kMissFld, st.fld[t]), 3) << ","
          << num(value_of(st.da_dat[t], kMissPh, st.ph[t]), 1) << ","
          << num(value_of(st.da_dat[t], kMissAz, st.az[t]), 1) << ","
          << num(value_of(st.da_dat[t], kMissSp, st.sp[t]), 1) << "," << unsigned(st.da_dat[t])
          << "\n";
    o << "\nmp,azimuth_deg,field_mv_m,reference_vector,missing_flags\n";
    for (int m = 1; m <= st.mps; ++m) {
        // The field is left empty both on a null of the pattern and while a tower is incomplete.
        // The towers' missing_flags column tells the two apart.
        double ref = reference_of(st, m);
        o << m << "," << num(value_of(st.mp_dat[m], kMissMpAz, st.mp_az[m]), 1) << ","
          << num(value_of(st.mp_dat[m], kMissMpFld, st.mp_fld[m]), 2) << ","
          << (ref > 0.0 ? num(ref, 4) : "") << "," << unsigned(st.mp_dat[m]) << "\n";
    }
    o << "\npattern,rms,max,max_azimuth_deg\n";
    // With an incomplete tower the header stands alone, so no RMS or maximum is given that was not
    // computed.
    if (towers_complete(st))
        o << "reference," << num(s.pattern.rms, 4) << "," << num(s.pattern.max.value, 4) << ","
          << (s.pattern.circular ? "" : num(shown_bearing(s.pattern.max.az), 1)) << "\n";
    o << "\nminimum_azimuth_deg,minimum_field,depth_db,null\n";
    for (const auto& n : s.pattern.minima)
        o << num(shown_bearing(n.az), 1) << "," << num(n.value, 4) << "," << num(n.depth_db, 1)
          << "," << (is_null(n) ? "yes" : "no") << "\n";
    o << "\nlicence,k,k_from,rms_theoretical,rss,q,rms_standard,rms_augmented\n";
    if (s.licence.ok) {
        const LicenceFigures& lf = s.licence;
        // k has six decimals here and in the JSON, against four in the text report.
        o << "licensed," << num(lf.k, 6) << "," << k_from_name(lf.k_from) << "," << sig4(lf.rms_th)
          << "," << num(lf.rss, 2) << "," << num(lf.q, 2) << "," << sig4(lf.rms_std) << ","
          << sig4(lf.rms_aug) << "\n";
    }
    o << "\ncontrol";
    // The columns follow data.mps, and each row's pct must have the same order and length. Point 4
    // heads its column as mp4_pct.
    for (int m : s.table.data.mps) o << ",mp" << m << "_pct";
    o << "\n";
    if (s.table.data.ok)
        for (const auto& row : s.table.rows) {
            o << csv_field(row.label);
            for (double p : row.pct) o << "," << num(p, 4);
            o << "\n";
        }
    o << "\nenvelope_mp,low_pct,high_pct\n";
    if (s.envelope.data.ok)
        for (const auto& p : s.envelope.points)
            o << p.mp << "," << num(p.lo_pct, 3) << "," << num(p.hi_pct, 3) << "\n";
    return o.str();
}

// A JSON number with the decimals the other formats print (the value as those digits
// read back), null where there is none.
Json json_num(double v, int decimals) {
    // JSON has no way to write infinity or NaN, hence the null. Otherwise the value is rounded
    // through its printed form: 1.23456 with 3 decimals becomes the text 1.235 and then the number
    // 1.235, without the further digits of the original double.
    if (!std::isfinite(v)) return nullptr;
    return leading_number(strprintf("%.*f", decimals, v)).value;
}

// Builds the document in the order it is written. Every top-level key is present whatever could be
// computed: a pattern or licence without figures is null, and a table without rows is an empty
// array, so a reader need not test for absent keys.
std::string json_report(const Sections& s, const std::string& file) {
    const ArrayState& st = s.st;
    Json doc;
    doc["file"] = file;
    doc["location"] = location_of(st);
    // Made an array at once because a default Json is null: with no towers the loop adds nothing,
    // and the key would read null instead of [].
    Json towers = Json::array();
    for (int t = 1; t <= st.towers; ++t)
        towers.push_back({{"tower", t},
                          {"field_ratio", json_num(value_of(st.da_dat[t], kMissFld, st.fld[t]), 3)},
                          {"phase_deg", json_num(value_of(st.da_dat[t], kMissPh, st.ph[t]), 1)},
                          {"azimuth_deg", json_num(value_of(st.da_dat[t], kMissAz, st.az[t]), 1)},
                          {"spacing_deg", json_num(value_of(st.da_dat[t], kMissSp, st.sp[t]), 1)},
                          {"missing_flags", unsigned(st.da_dat[t])}});
    doc["towers"] = towers;
    Json points = Json::array();
    for (int m = 1; m <= st.mps; ++m) {
        // As in the CSV, a reference of 0 stands for no reference and is written as null, never as
        // the number 0.
        double ref = reference_of(st, m);
        points.push_back(
            {{"mp", m},
             {"azimuth_deg", json_num(value_of(st.mp_dat[m], kMissMpAz, st.mp_az[m]), 1)},
             {"field_mv_m", json_num(value_of(st.mp_dat[m], kMissMpFld, st.mp_fld[m]), 2)},
             {"reference_vector", ref > 0.0 ? json_num(ref, 4) : nullptr},
             {"missing_flags", unsigned(st.mp_dat[m])}});
    }
    doc["monitoring_points"] = points;
    if (towers_complete(st)) {
        Json minima = Json::array();
        for (const auto& n : s.pattern.minima)
            minima.push_back({{"azimuth_deg", json_num(shown_bearing(n.az), 1)},
                              {"field", json_num(n.value, 4)},
                              {"depth_db", json_num(n.depth_db, 1)},
                              {"null", is_null(n)}});
        doc["pattern"] = {
            {"rms", json_num(s.pattern.rms, 4)},
            {"max", json_num(s.pattern.max.value, 4)},
            {"max_azimuth_deg",
             s.pattern.circular ? nullptr : json_num(shown_bearing(s.pattern.max.az), 1)},
            {"minima", minima}};
    } else {
        doc["pattern"] = nullptr;
    }
    if (s.licence.ok) {
        const LicenceFigures& lf = s.licence;
        doc["licence"] = {{"k", json_num(lf.k, 6)},
                          {"k_from", k_from_name(lf.k_from)},
                          {"rms_theoretical", json_num(lf.rms_th, sig4_decimals(lf.rms_th))},
                          {"rss", json_num(lf.rss, 2)},
                          {"q", json_num(lf.q, 2)},
                          {"rms_standard", json_num(lf.rms_std, sig4_decimals(lf.rms_std))},
                          {"rms_augmented", json_num(lf.rms_aug, sig4_decimals(lf.rms_aug))}};
    } else {
        doc["licence"] = nullptr;
    }
    Json sens = Json::array();
    if (s.table.data.ok)
        for (const SensRow& row : s.table.rows) {
            // Keyed by the point's number as a string, since JSON keys must be strings; column i
            // belongs to data.mps[i]. Starting from an object makes a row without points {} and
            // not null.
            Json pct = Json::object();
            for (size_t i = 0; i < row.pct.size(); ++i)
                pct[std::to_string(s.table.data.mps[i])] = json_num(row.pct[i], 4);
            sens.push_back({{"control", row.label}, {"pct", pct}});
        }
    doc["sensitivity"] = sens;
    Json env_points = Json::array();
    if (s.envelope.data.ok)
        for (const auto& p : s.envelope.points)
            env_points.push_back({{"mp", p.mp},
                                  {"low_pct", json_num(p.lo_pct, 3)},
                                  {"high_pct", json_num(p.hi_pct, 3)}});
    doc["envelope"] = {{"field_tolerance_pct", json_num(s.envelope.fld_tol * 100.0, 1)},
                       {"phase_tolerance_deg", json_num(s.envelope.ph_tol, 1)},
                       {"points", env_points}};
    // These are the sensitivity table's reasons, and the key is written even when there are none.
    doc["missing"] = s.table.data.missing;
    // A file name need not be UTF-8; a byte that is not becomes U+FFFD rather than an
    // exception or an invalid document.
    return doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace

// Computes all sections whichever format is asked for, then lets one writer choose from them. lic
// may be null, which leaves the licence section without figures. The returned string owns its
// text, so st is needed only during the call.
std::string format_report(const ArrayState& st, const std::string& file, ReportFormat format,
                          const Licence* lic) {
    // The braces fill the members in the order Sections declares them, so a member moved there
    // must move here. The last pair leaves the licence in its default, not ok.
    Sections s{st, summarize_pattern(st, Towers::Reference), sens_table(st), tol_envelope(st), {}};
    if (lic && first_incomplete_tower(st) == 0) s.licence = licence_figures(st, *lic);
    switch (format) {
        case ReportFormat::Csv:
            return csv_report(s, file);
        case ReportFormat::Json:
            return json_report(s, file);
        // Text leaves the switch for the return at the end, so every path returns a value. Without
        // a default label, a compiler can warn when a new format is not handled.
        case ReportFormat::Text:
            break;
    }
    return text_report(s, file);
}

namespace {

// `darock report FILE`: 0 on success; 1 with a message on `err` when the file cannot be
// read or is refused, the report cannot be written, or a flagged tower value leaves the
// pattern not computed (the report is printed all the same).
int run_report(const Args& a, std::FILE* out, std::FILE* err) {
    // Read without a test, so the caller must have made sure that FILE was given.
    const std::string& file = a.positional[0];
    std::string f = format_of(a, kReportFormats);
    // The monitoring report of a station file's records.
    if (f == "html") return run_report_html(a, out, err);
    // Only the other formats come this far. An option they would ignore is refused before the file
    // is loaded, so nobody takes a full report for one limited to some dates.
    for (const char* o : {"since", "until", "output"})
        if (a.has(o))
            return usage_error(err, "report", std::string("--") + o + " goes with --format html");
    ReportFormat format = f == "csv"    ? ReportFormat::Csv
                          : f == "json" ? ReportFormat::Json
                                        : ReportFormat::Text;
    ArraySource src;
    std::string why;
    // The load status also sets the exit status, so the reason in why is printed first and nothing
    // goes to out.
    if (SourceStatus s = load_array_source(file, {a.get("pattern"), false}, src, why);
        s != SourceStatus::kLoaded) {
        std::fprintf(err, "darock: %s\n", why.c_str());
        return source_exit_status(s);
    }
    // This reference and the licence pointer below both point into src, which must therefore stay
    // alive and unchanged until the text is made.
    const ArrayState& st = src.state;
    // A station file's pattern carries its licence: k and the licensed RMS figures.
    const Licence* with = src.station ? &src.licence : nullptr;
    std::string text = format_report(st, file, format, with);
    // fwrite may only fill the stream's buffer, so a full disk can go unnoticed until the flush.
    // Both must succeed before the report counts as written.
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
        std::fprintf(err, "darock: cannot write the report\n");
        return 1;
    }
    // A flagged tower value leaves the pattern and the tables not computed: a failure.
    if (st.towers > 0 && first_incomplete_tower(st) != 0) {
        // Sent to err, so that out holds nothing but the report, even when it is piped to a
        // program. An array with no towers does not come here and ends with 0.
        std::fprintf(err, "darock: %s: %s: no pattern\n", file.c_str(),
                     missing_tower_value(st).c_str());
        return 1;
    }
    return 0;
}

}  // namespace

// An option check answers with an empty string for a good value and with the complaint for a bad
// one; the parsed time itself is not kept.
static std::string period_check(const std::string& s) {
    return valid_time(s, true) ? std::string()
                               : std::string("needs YYYY-MM-DD or YYYY-MM-DDTHH:MM");
}

// Describes the command's arguments, options and help, and names run_report as its handler.
// format_option gets the same list that run_report gives to format_of, so the default in the help
// is the one used. The exit statuses in the closing text have to be kept in step with what
// run_report returns.
Command report_command() {
    return {"report",
            "print the towers, the MPs and their references, the pattern RMS, the sensitivity "
            "table and the tolerance envelope",
            {{"FILE", "an array data file or a station file"}},
            {pattern_option(),
             format_option(kReportFormats),
             {"since", "DATE", "html: from YYYY-MM-DD or YYYY-MM-DDTHH:MM (inclusive)", false,
              period_check},
             {"until", "DATE", "html: to YYYY-MM-DD or YYYY-MM-DDTHH:MM (inclusive)", false,
              period_check},
             {"output", "FILE", "html: write the report to FILE", false,
              [](const std::string& s) {
                  return s.empty() ? std::string("needs a file name") : std::string();
              },
              "o"}},
            {},
            run_report,
            "--format html makes a station file's monitoring report: one self-contained\n"
            "HTML file to print (every pattern unless --pattern; by default the 31 days up\n"
            "to the last set).\n\n"
            "Exit status: 0 on success, 1 when the file is refused, the report cannot be\n"
            "written or a flagged tower value leaves the pattern not computed, 2 for a\n"
            "usage error."};
}

}  // namespace darock
