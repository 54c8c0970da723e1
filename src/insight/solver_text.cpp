// The verdict in words: row 15 of the S screen, the text report and the logbook.
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "console/console.h"
#include "insight/solver_fit.h"

namespace darock {

namespace {

// "TWR 2 FIELD +5.0 % ±0.4" or "TWR 3 PHASE -2.0 DEG ±0.3", one entry per fitted control,
// then the common factors fitted: "POWER +3.0 % ±0.5".
std::vector<std::string> drift_texts(const SolveAnswer& a, std::string_view pm) {
    // Entries follow the order of a.towers, field before phase, and the common factors come last.
    // one_control_line relies on this when it takes entry 0 as the first tower's drift.
    std::vector<std::string> out;
    // The %s in the formats needs a zero-terminated string, which a string_view does not promise,
    // hence the copy.
    std::string p(pm);
    for (const TowerDrift& d : a.towers) {
        // The two tests are independent: a tower with both controls fitted gives two entries and
        // one with neither gives none, so the list need not be as long as a.towers.
        if (d.field_fitted)
            out.push_back(strprintf("TWR %d FIELD %+.1f %% %s%.1f", d.tower, d.field_pct, p.c_str(),
                                    d.field_pct_sigma));
        if (d.phase_fitted)
            out.push_back(strprintf("TWR %d PHASE %+.1f DEG %s%.1f", d.tower, d.phase_deg,
                                    p.c_str(), d.phase_deg_sigma));
    }
    auto common = [&](const char* name, const CommonDrift& c) {
        out.push_back(strprintf("%s %+.1f %% %s%.1f", name, c.pct, p.c_str(), c.pct_sigma));
    };
    if (a.power) common("POWER", *a.power);
    if (a.propagation) common("GROUND OR SEASON", *a.propagation);
    // The undivided scale is listed only when neither power nor propagation is; with either
    // present, its own entry stands instead.
    if (a.scale && !a.power && !a.propagation) common("POWER OR GROUND", *a.scale);
    return out;
}

std::string joined(const std::vector<std::string>& parts, const char* sep) {
    std::string s;
    for (size_t i = 0; i < parts.size(); ++i) s += (i ? sep : "") + parts[i];
    return s;
}

// The width a text takes on screen: a UTF-8 sign counts as one column.
size_t columns(const std::string& s) {
    size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and add nothing. The sign ± is the bytes C2
    // B1: C2 counts one, B1 masks to 80 and counts none.
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

// " - READ MP 3", " - READ THE ANTENNA MONITOR", " - A READING AT 235 DEG WOULD HELP".
std::string help_text(const SolveResult& r) {
    // Only one hint is given even when several are set: a monitoring point goes before the antenna
    // monitor, and that before a bearing. An MP number of 0 means there is none.
    if (r.helpful_mp) return strprintf(" - READ MP %d", r.helpful_mp);
    if (r.helpful_monitor) return " - READ THE ANTENNA MONITOR";
    if (r.helpful_bearing)
        return strprintf(" - A READING AT %.0f DEG WOULD HELP", *r.helpful_bearing);
    return "";
}

// What a common factor alone is put down to.
const char* common_cause(const SolveAnswer& a) {
    if (a.power) return "POWER";
    if (a.propagation) return "GROUND OR SEASON";
    return "POWER OR GROUND";
}

}  // namespace

std::string control_text(const Control& c) {
    // A common factor is named without looking at c.tower or c.phase; these two count only for
    // Common::None, which leaves the switch.
    switch (c.common) {
        case Common::Scale:
            return "POWER OR GROUND";
        case Common::Power:
            return "POWER";
        case Common::Propagation:
            return "GROUND OR SEASON";
        case Common::None:
            break;
    }
    return strprintf("TWR %d %s", c.tower, c.phase ? "PHASE" : "FIELD");
}

std::string evidence_text(const SolveResult& r) {
    std::vector<std::string> parts;
    if (r.mp_readings) parts.push_back("MP");
    if (r.monitor_readings) parts.push_back("MONITOR");
    if (r.common_point) parts.push_back("COMMON POINT");
    return joined(parts, ", ");
}

// These are the words solver_json.h lists for its "verdict" key, so the two must change together.
const char* verdict_key(Verdict v) {
    switch (v) {
        case Verdict::NoChange:
            return "no_change";
        case Verdict::OneControl:
            return "one_control";
        case Verdict::SeveralControls:
            return "several_controls";
        case Verdict::Ambiguous:
            return "ambiguous";
        case Verdict::NotArrayAlone:
            break;
    }
    return "not_array_alone";
}

namespace {

std::string one_control_line(
    const SolveResult& r, std::string_view pm,
    const std::function<std::string(std::initializer_list<std::string>)>& first) {
    const SolveAnswer& a = r.answer;
    // The caveat and the hint appear together or not at all: both depend on the answer having
    // assumed that a single control drifted.
    std::string caveat = r.assumes_single_drift ? " - IF ONLY ONE CONTROL MOVED" : "";
    std::string help = r.assumes_single_drift ? help_text(r) : "";
    // With no tower in the answer, a common factor alone explains the readings. The figure is
    // taken from a.scale whichever cause common_cause names.
    if (a.towers.empty()) {
        const CommonDrift c = a.scale.value_or(CommonDrift{});
        std::string all = strprintf("ONE CONTROL: ALL POINTS %+.1f %% %s%.1f - %s", c.pct,
                                    std::string(pm).c_str(), c.pct_sigma, common_cause(a));
        return first({all + " - NOT A TOWER" + caveat + help, all + " - NOT A TOWER" + caveat,
                      all + caveat, all});
    }
    // Needs the first tower to have its field or phase fitted, since otherwise entry 0 of
    // drift_texts would not be this tower's or would not exist.
    const TowerDrift& d = a.towers[0];
    std::string drift = "ONE CONTROL: " + drift_texts(a, pm)[0];
    // The correction is the drift with its sign turned: a phase drift of -2.0 gives "+2.0 DEG".
    // Field is tested first, as in drift_texts, so drift and correction speak of the same control.
    std::string fix =
        d.field_fitted ? strprintf("%+.1f %%", -d.field_pct) : strprintf("%+.1f DEG", -d.phase_deg);
    // The hint is dropped first; the third form gives up the correction instead and brings the
    // hint back. The caveat stays in every form.
    return first({drift + " DRIFTED - CORRECT BY " + fix + caveat + help,
                  drift + " DRIFTED - CORRECT BY " + fix + caveat, drift + caveat + help,
                  drift + caveat});
}

std::string ambiguous_line(
    const SolveResult& r,
    const std::function<std::string(std::initializer_list<std::string>)>& first) {
    std::string help = help_text(r);
    std::vector<std::string> names;
    for (const Control& c : r.confounded) names.push_back(control_text(c));
    std::string which = joined(names, ", ");
    switch (r.why) {
        case AmbiguousWhy::NoReadings:
            return first({"AMBIGUOUS: NO COMPLETE MONITORING POINT WITH A READING",
                          "AMBIGUOUS: NO READING"});
        case AmbiguousWhy::TooFew: {
            // One reading for three unknowns gives "1 READING FOR 3 UNKNOWNS"; any other count
            // takes the plural.
            std::string head = strprintf("AMBIGUOUS: %d READING%s FOR %d UNKNOWNS", r.readings,
                                         r.readings == 1 ? "" : "S", r.unknowns);
            return first({head + " - TOO FEW" + help, head + help, head});
        }
        case AmbiguousWhy::Alternatives: {
            std::string head =
                strprintf("AMBIGUOUS: %zu ANSWERS FIT AS WELL", r.alternatives.size() + 1);
            return first({head + " - " + which + help, head + help, head});
        }
        case AmbiguousWhy::Singular:
        case AmbiguousWhy::None:
            break;
    }
    std::string head = "AMBIGUOUS: " + which + " CANNOT BE TOLD APART";
    // The first two forms grow with the number of confounded controls. The last two have a fixed
    // head, so a long list can fail to fit where they do, and the hint is offered again.
    return first({head + help, head,
                  "AMBIGUOUS: THE READINGS CANNOT TELL THE CONTROLS APART" + help,
                  "AMBIGUOUS: THE READINGS CANNOT TELL THE CONTROLS APART"});
}

}  // namespace

std::string verdict_line(const SolveResult& r, std::string_view pm, size_t width) {
    // A width of 0 means no limit, so the first form offered is then the one returned.
    auto fits = [&](const std::string& s) { return width == 0 || columns(s) <= width; };
    // The longest form that fits the width, from the most to the least said.
    std::function<std::string(std::initializer_list<std::string>)> first =
        [&](std::initializer_list<std::string> forms) {
            for (const std::string& s : forms)
                if (fits(s)) return s;
            // Reached only with a width above 0 that no form fits; the last form is then cut. The
            // list must hold at least one form, because its last element is read here.
            std::string s = *(forms.end() - 1);
            return s.substr(0, width);
        };
    switch (r.verdict) {
        case Verdict::NoChange:
            return first({"NO CHANGE - THE READINGS ARE WITHIN THE METER ACCURACY OF THE REFERENCE",
                          "NO CHANGE"});
        case Verdict::OneControl:
            return one_control_line(r, pm, first);
        case Verdict::SeveralControls: {
            std::vector<std::string> parts = drift_texts(r.answer, pm);
            std::vector<std::string> towers;
            for (const TowerDrift& d : r.answer.towers) towers.push_back(std::to_string(d.tower));
            // The short form names towers only: with tower 2 and the power both fitted it says
            // "TWR 2". Without any tower, the drift is in common factors and touches all points.
            std::string which = towers.empty() ? "ALL POINTS" : "TWR " + joined(towers, ", ");
            return first({"SEVERAL CONTROLS: " + joined(parts, ", ") + " DRIFTED",
                          "SEVERAL CONTROLS: " + joined(parts, ", "),
                          "SEVERAL CONTROLS DRIFTED: " + which + " - SEE THE TABLE",
                          "SEVERAL CONTROLS"});
        }
        case Verdict::Ambiguous:
            return ambiguous_line(r, first);
        case Verdict::NotArrayAlone:
            break;
    }
    // The limits are printed from the constants, so the wording follows when they change; %.0f
    // shows them as whole numbers.
    return first(
        {strprintf("NOT THE ARRAY ALONE: NO SETTING WITHIN %.0f %% / %.0f DEG EXPLAINS THE "
                   "READINGS - CHECK THE MPS, THE SAMPLING SYSTEM AND THE GROUND SYSTEM",
                   kDriftLimitPct, kDriftLimitDeg),
         strprintf("NOT THE ARRAY ALONE: NO SETTING WITHIN %.0f %% / %.0f DEG EXPLAINS THE "
                   "READINGS",
                   kDriftLimitPct, kDriftLimitDeg),
         "NOT THE ARRAY ALONE"});
}

}  // namespace darock
