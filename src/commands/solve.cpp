/*
 * Judges one day's field readings against an array's reference values and prints the verdict as
 * text or JSON. Each --reading passes check_reading when the command line is taken, and run_solve
 * then fills a table indexed by MP number, loads the array and hands both to solve_verdict. Its
 * result goes to text_report or solve_json. The MP number is tested twice because the array's own
 * MP count is known only once the array is loaded.
 */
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
#include "source/array_source.h"

namespace darock {

namespace {

// Binds the command's name, so the callers in run_solve give only the reason.
int usage(std::FILE* err, const std::string& why) {
    return usage_error(err, "solve", why);
}

// Used both for the option's table entry and for format_of, so the two agree on the formats taken
// and on text, the first, as the default.
const std::vector<std::string> kSolveFormats = {"text", "json"};

// A decimal number, finite, with nothing after it but blanks.
bool number(std::string_view text, double& v) {
    // The number is read into a local first, so v keeps its old value when the text is refused.
    double x = 0.0;
    if (!entry_double(text, x) || !std::isfinite(x)) return false;
    v = x;
    return true;
}

// --reading MP=MV: a monitoring point and its reading.
std::string check_reading(const std::string& value) {
    // For 3=41.4 the split is at index 1: "3" gives mp 3 and "41.4" gives mv 41.4. The MP is read
    // as a double so that 3.5 is told as no monitoring point, by the floor test, and not as bad
    // syntax.
    size_t eq = value.find('=');
    double mp = 0, mv = 0;
    if (eq == std::string::npos || !number(value.substr(0, eq), mp) ||
        !number(value.substr(eq + 1), mv))
        return "takes MP=MV, as 3=41.4, not '" + value + "'";
    if (mp != std::floor(mp) || mp < 1 || mp > kMaxMps)
        return strprintf("no monitoring point %s (1 to %d)", value.substr(0, eq).c_str(), kMaxMps);
    // The range is open below and closed above: a reading equal to kReadingMin is refused, one
    // equal to kReadingMax is taken.
    if (!(mv > kReadingMin && mv <= kReadingMax))
        return strprintf("reading %s mV/m is not above %.1f and at most %.1f",
                         value.substr(eq + 1).c_str(), kReadingMin, kReadingMax);
    return "";
}

std::string text_report(const std::string& file, const ArrayState& st, const MpReadings& r,
                        const SolveResult& res) {
    // The same sign goes to verdict_line, so the accuracy line and the verdict write it alike.
    const char* pm = "\u00B1";
    std::string o = "darock solve: " + file + "\n";
    o += strprintf("Meter accuracy: %s%.1f %%\n", pm, res.meter_accuracy_pct);
    o += "Readings (mV/m):";
    for (int m = 1; m <= st.mps; ++m)
        if (r[m]) o += strprintf("  MP %d %.2f (reference %.2f)", m, *r[m], st.mp_fld[m]);
    o += "\n\nVERDICT: " + verdict_line(res, pm) + "\n\n";
    // Lays out one answer, a row per tower. Used for the main answer and again for each
    // alternative, so their columns line up.
    auto table = [&](const SolveAnswer& a) {
        std::string t = strprintf("  %-6s %14s %7s %16s %7s  %s\n", "tower", "field drift %",
                                  "sigma", "phase drift deg", "sigma", "correction");
        for (const TowerDrift& d : a.towers) {
            // A quantity that was not fitted keeps its "-", which tells it from a fitted drift of
            // 0.
            std::string fld = "-", fs = "-", ph = "-", ps = "-", fix;
            if (d.field_fitted) {
                fld = strprintf("%+.2f", d.field_pct);
                fs = strprintf("%.2f", d.field_pct_sigma);
                // The correction is the drift with its sign turned: a field drift of +1.50 and a
                // phase drift of -2.00 give "field -1.50 %, phase +2.00 deg". The comma is added
                // only when the field part is there.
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
        return t;
    };
    // The table is shown only under a verdict that names controls. Under the others the answer
    // still gives the residual line below, but its drifts are not offered as findings.
    bool named = res.verdict == Verdict::OneControl || res.verdict == Verdict::SeveralControls ||
                 res.verdict == Verdict::Ambiguous;
    if (named && !res.answer.towers.empty())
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

int run_solve(const Args& a, std::FILE* out, std::FILE* err) {
    const std::string& file = a.positional[0];
    std::string format = format_of(a, kSolveFormats);
    std::string why;
    // The dereference relies on the option table having run the same parser on this text before;
    // why is only a place for a message that cannot arise here.
    double acc = a.has("meter-accuracy") ? *parse_meter_accuracy(a.get("meter-accuracy"), why)
                                         : kDefaultMeterAccuracyPct;
    MpReadings readings;
    int count = 0;
    for (const std::string& v : a.all("reading")) {
        size_t eq = v.find('=');
        int m = std::atoi(v.substr(0, eq).c_str());
        double mv = 0;
        // The result is not tested because check_reading has taken the same text already.
        number(v.substr(eq + 1), mv);
        if (readings[m]) return usage(err, strprintf("MP %d is read twice", m));
        readings[m] = mv;
        ++count;
    }
    // Tested before the array is loaded, so a command without readings ends as a usage error
    // whatever FILE is.
    if (count == 0) return usage(err, "no reading: give --reading MP=MV for each MP read");

    ArraySource src;
    why.clear();
    if (SourceStatus s = load_array_source(file, {a.get("pattern"), false}, src, why);
        s != SourceStatus::kLoaded) {
        std::fprintf(err, "darock: %s\n", why.c_str());
        return source_exit_status(s);
    }
    const ArrayState& st = src.state;
    // MPs beyond the array's count can be found only now: check_reading knows the program's
    // maximum, not this file's.
    for (int m = 1; m <= kMaxMps; ++m) {
        if (!readings[m]) continue;
        if (m > st.mps)
            return usage(err, strprintf("%s has %d monitoring point%s, not MP %d", file.c_str(),
                                        st.mps, st.mps == 1 ? "" : "s", m));
        // Written as !(x > 0.0) so that a NaN reference is caught as well as zero and below. This
        // prints a note and the command goes on.
        if (st.mp_dat[m] != 0 || !(st.mp_fld[m] > 0.0))
            std::fprintf(err, "darock solve: MP %d has a missing value in %s: left out\n", m,
                         file.c_str());
    }
    SolveResult res = solve_verdict(st, readings, acc);
    // dump ends without a newline, so one is added; text_report ends its own last line.
    std::string text =
        format == "json" ? solve_json(res).dump(2) + "\n" : text_report(file, st, readings, res);
    return write_output(out, err, text);
}

}  // namespace

// Ties check_reading to the repeatable --reading and run_solve to the command. run_solve counts on
// these checks, so an option moved to another checker needs its use there looked at too.
Command solve_command() {
    return {"solve",
            "which control explains today's readings: the verdict on them",
            {{"FILE", "an array data file or a station file; its MP fields are the reference"}},
            {{"reading", "MP=MV", "today's reading at monitoring point MP, mV/m (once per MP)",
              true, check_reading},
             pattern_option(),
             meter_accuracy_option(),
             format_option(kSolveFormats)},
            {},
            run_solve,
            "The simplest explanation that the field meter's accuracy allows (one control,\n"
            "then two, then all), with 1-sigma uncertainties, in one of five verdicts: NO\n"
            "CHANGE, ONE CONTROL, SEVERAL CONTROLS, AMBIGUOUS or NOT THE ARRAY ALONE.\n"
            "\n"
            "Exit status: 0 whatever the verdict, 1 when FILE is refused, 2 for a usage\n"
            "error."};
}

}  // namespace darock
