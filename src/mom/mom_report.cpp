/*
 * Turns a finished ModelResult into a report, either as lines of text or as JSON. Both forms read
 * the same result and ReportHead and compute almost nothing new: the text rounds for fixed columns
 * and leaves out sections that have no data, while the JSON keeps full values and writes null
 * where a tower has none. ohms_text gives the impedance form used throughout the text, and clean
 * keeps rounded zeros from showing a minus sign.
 */
#include "mom/mom_report.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <numbers>

namespace darock::mom {

// text_report splits this at its newline into two report lines, so it should keep exactly one;
// json_report passes it on whole.
const char* const kAssumptions =
    "Assumes perfect ground, thin straight wires (a tower as its equivalent radius)\n"
    "and a base feed; not modelled: tower lighting chokes, base networks, ground loss";

namespace {

// Formats like printf into a string, cut off at 255 characters. The arguments are variadic, so a
// std::string has to be passed as c_str().
std::string f(const char* fmt, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

double deg(Complex c) {
    return std::arg(c) * 180.0 / std::numbers::pi;
}

// -0.00 reads as 0.00.
double clean(double v, double step) {
    return std::abs(v) < step / 2 ? 0.0 : v;
}

nlohmann::json rx(Complex z) {
    return {{"r", z.real()}, {"x", z.imag()}};
}

std::string sample_words(const ModelResult& r) {
    return r.loop ? f("loops %g deg up", r.loop_deg) : std::string("base current");
}

}  // namespace

std::string ohms_text(Complex z) {
    double x = clean(z.imag(), 0.01);
    return f("%.2f %cj%.2f", clean(z.real(), 0.01), x < 0 ? '-' : '+', std::abs(x));
}

// Returns lines without line ends. The order is fixed: heading, tower table, impedance matrix,
// then base circuit, licensed monitor values and measurements if there are any, and last the
// pattern check. It reads r.towers and r.z by the same index, so it needs the result of a
// successful run.
std::vector<std::string> text_report(const ModelResult& r, const ReportHead& head) {
    std::vector<std::string> out;
    out.push_back("MOMENT-METHOD MODEL (nec2c): " + head.what);
    out.push_back(f("%.1f kHz, wavelength %.2f m, %g kW%s; %s, against tower %d", r.freq_khz,
                    r.wavelength_m, r.power_kw, head.power_assumed ? " (assumed)" : "",
                    sample_words(r).c_str(), r.monitor_ref));
    std::string a = kAssumptions;
    size_t nl = a.find('\n');
    out.push_back(a.substr(0, nl));
    out.push_back(a.substr(nl + 1));
    out.push_back("");
    // The blank 42 columns are the width of the tower, segment and two impedance columns of the
    // next line, so these headings stand over their groups. A change to one format has to be
    // carried into the heading, the rows and the total.
    out.push_back(f("%42s%-14s %8s %-13s", "", "  Base current", "Power", " Monitor"));
    out.push_back(f("%-3s %3s  %-16s %-16s%7s %6s %8s %6s %6s", "Twr", "Seg", "Open self, ohm",
                    "Drive, ohm", "A", "deg", "kW", "ratio", "deg"));
    for (const TowerResult& t : r.towers)
        out.push_back(f("%3d %3d  %-16s %-16s%7.2f %6.1f %8.3f %6.3f %6.1f", t.n, t.segments,
                        ohms_text(t.open_self).c_str(), ohms_text(t.drive).c_str(),
                        std::abs(t.base_current), clean(deg(t.base_current), 0.1),
                        clean(t.power_kw, 0.001), t.monitor_ratio,
                        clean(t.monitor_phase_deg, 0.1)));
    // Adds the unrounded powers, so the total can differ in the last digit from the sum of the
    // printed ones. It comes to the asked power, as run_model scales the drives to it.
    double sum = 0.0;
    for (const TowerResult& t : r.towers) sum += t.power_kw;
    out.push_back(f("%56s %8.3f", "total", clean(sum, 0.001)));

    out.push_back("");
    out.push_back("Impedance matrix Z = inverse of Y, ohm (open-circuit base impedances)");
    const long n = r.z.rows();
    // Four columns to a block keep the lines within 76 characters; six towers give columns 1 to 4,
    // then 5 and 6. Row and column numbers are places in the tower list, not tower numbers.
    for (long c0 = 0; c0 < n; c0 += 4) {
        std::string hdr = "    ";
        for (long c = c0; c < std::min(n, c0 + 4); ++c)
            hdr += f("  %-16s", f("%ld", c + 1).c_str());
        out.push_back(hdr);
        for (long i = 0; i < n; ++i) {
            std::string row = f("%3ld ", i + 1);
            for (long c = c0; c < std::min(n, c0 + 4); ++c)
                row += f("  %-16s", ohms_text(r.z(i, c)).c_str());
            while (!row.empty() && row.back() == ' ') row.pop_back();
            out.push_back(row);
        }
    }

    bool any_lic = false, any_meas = false, any_circuit = false;
    for (const TowerResult& t : r.towers) {
        any_lic = any_lic || t.monitor_diff_pct.has_value();
        any_meas = any_meas || t.measured.has_value();
        // The pointer difference is the tower's index. An exact comparison will do, because
        // base_circuit returns its input unchanged when both elements are 0.
        any_circuit = any_circuit || t.self_ref != r.z(&t - r.towers.data(), &t - r.towers.data());
    }
    if (any_circuit) {
        out.push_back("");
        out.push_back("With the base circuit, at the reference point (self = Z's diagonal):");
        for (const TowerResult& t : r.towers)
            out.push_back(f("  tower %d  self %s", t.n, ohms_text(t.self_ref).c_str()));
    }
    if (any_lic) {
        out.push_back("");
        out.push_back(f("Licensed monitor values against the model (allowed %g %% and %g deg):",
                        kMonitorPct, kMonitorDeg));
        out.push_back("Twr  Licensed        Model           Diff %   Diff deg");
        for (const TowerResult& t : r.towers) {
            if (!t.monitor_diff_pct) continue;
            // The result holds only the differences, so the licensed values are worked back from
            // them: a model ratio of 0.700 with +5 % gives 0.735.
            double lr = t.monitor_ratio * (1.0 + *t.monitor_diff_pct / 100.0);
            double lp = t.monitor_phase_deg + *t.monitor_diff_deg;
            // The sum can pass half a turn: a model phase of -179 with a difference of -2 gives
            // -181, shown as 179.
            if (lp > 180.0) lp -= 360.0;
            if (lp <= -180.0) lp += 360.0;
            out.push_back(f("%3d  %6.3f %6.1f   %6.3f %6.1f   %+7.2f  %+7.1f    %s", t.n, lr,
                            clean(lp, 0.1), t.monitor_ratio, clean(t.monitor_phase_deg, 0.1),
                            clean(*t.monitor_diff_pct, 0.01), clean(*t.monitor_diff_deg, 0.1),
                            t.monitor_ok ? "within" : "OUTSIDE"));
        }
    }
    if (any_meas) {
        out.push_back("");
        out.push_back(
            f("Measured against modelled base impedance (allowed %g ohm or %g %%, the "
              "larger):",
              kImpedanceOhms, kImpedancePct));
        out.push_back(
            "Twr  Measured          Modelled          R diff, ohm and %  X diff, ohm and %");
        for (const TowerResult& t : r.towers) {
            if (!t.measured) continue;
            // The modelled column is self_ref, the value the differences were taken from, so it
            // includes the base circuit. A plus sign means the measured value is the higher one.
            out.push_back(f("%3d  %-16s  %-16s %+7.2f %+6.1f%% %s %+7.2f %+6.1f%% %s", t.n,
                            ohms_text(*t.measured).c_str(), ohms_text(t.self_ref).c_str(),
                            clean(t.r_diff_ohm, 0.01), clean(t.r_diff_pct, 0.1),
                            t.r_ok ? "ok " : "OUT", clean(t.x_diff_ohm, 0.01),
                            clean(t.x_diff_pct, 0.1), t.x_ok ? "ok " : "OUT"));
        }
    }
    out.push_back("");
    out.push_back(
        f("Pattern check: nec2c's horizontal pattern is within %.2f dB of the "
          "theoretical",
          r.pattern_max_diff_db));
    // The -20 is typed out here, and has to follow kPatternFloorDb in run_model's check if that
    // changes.
    out.push_back(
        f("  (largest at %g deg) wherever the theoretical is above -20 dB.", r.pattern_at_deg));
    // Padded last columns, such as the left-justified headings, end in blanks; they are stripped
    // in one place, after all lines are made.
    for (std::string& l : out)
        while (!l.empty() && l.back() == ' ') l.pop_back();
    return out;
}

nlohmann::json json_report(const ModelResult& r, const ReportHead& head) {
    nlohmann::json j;
    j["model"] = head.what;
    j["frequency_khz"] = r.freq_khz;
    j["wavelength_m"] = r.wavelength_m;
    j["power_kw"] = r.power_kw;
    j["power_assumed"] = head.power_assumed;
    // Written in the form parse_sample accepts, so the value can be given back on the command
    // line.
    j["sample"] = r.loop ? "loop:" + f("%g", r.loop_deg) : std::string("base");
    j["monitor_reference_tower"] = r.monitor_ref;
    nlohmann::json segs = nlohmann::json::array();
    for (const TowerResult& t : r.towers) segs.push_back(t.segments);
    j["segments"] = segs;
    // An array of rows, in the same order as the towers array below, each element an object with r
    // and x.
    nlohmann::json z = nlohmann::json::array();
    for (long i = 0; i < r.z.rows(); ++i) {
        nlohmann::json row = nlohmann::json::array();
        for (long c = 0; c < r.z.cols(); ++c) row.push_back(rx(r.z(i, c)));
        z.push_back(row);
    }
    j["impedance_matrix_ohm"] = z;
    nlohmann::json towers = nlohmann::json::array();
    for (const TowerResult& t : r.towers) {
        nlohmann::json o;
        o["tower"] = t.n;
        o["open_self_ohm"] = rx(t.open_self);
        o["self_ohm"] = rx(t.self_ref);
        o["drive_ohm"] = rx(t.drive);
        o["base_current_a"] = {{"mag", std::abs(t.base_current)},
                               {"phase_deg", deg(t.base_current)}};
        o["power_kw"] = t.power_kw;
        o["monitor_ratio"] = t.monitor_ratio;
        o["monitor_phase_deg"] = t.monitor_phase_deg;
        // Without a measurement r_ok and x_ok still hold their default false, which would read as
        // a failed check, so null is written instead.
        o["measured_ohm"] = t.measured ? rx(*t.measured) : nlohmann::json(nullptr);
        o["r_ok"] = t.measured ? nlohmann::json(t.r_ok) : nlohmann::json(nullptr);
        o["x_ok"] = t.measured ? nlohmann::json(t.x_ok) : nlohmann::json(nullptr);
        // Null when the licence gives no monitor values for the tower, which keeps that apart from
        // a difference of 0.
        o["monitor_diff_pct"] =
            t.monitor_diff_pct ? nlohmann::json(*t.monitor_diff_pct) : nlohmann::json(nullptr);
        o["monitor_diff_deg"] =
            t.monitor_diff_deg ? nlohmann::json(*t.monitor_diff_deg) : nlohmann::json(nullptr);
        towers.push_back(o);
    }
    j["towers"] = towers;
    j["pattern_check"] = {{"max_diff_db", r.pattern_max_diff_db}, {"at_deg", r.pattern_at_deg}};
    j["assumptions"] = kAssumptions;
    return j;
}

}  // namespace darock::mom
