/*
 * Builds the monitoring report as one HTML string, with its style sheet and drawings inline.
 * monitoring_report_html writes the head and then calls the section writers in page order; each
 * appends one complete section to the shared string and reads the same ReportInput, which none of
 * them changes. Stored verdicts are read back from JSON through forgiving helpers, while trends,
 * patterns, rule actions and the proof analysis are worked out afresh for the report. Free text
 * from the input is escaped as it is joined to the markup.
 */
#include "records/monitoring_report.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "console/console.h"
#include "insight/pattern.h"
#include "insight/solver_fit.h"
#include "pattern/station_licence.h"
#include "proof/partial_proof.h"
#include "records/html_text.h"
#include "records/rules_actions.h"
#include "records/trend_chart.h"
#include "station/proof_pattern.h"
#include "station/record.h"
#include "station/station_pattern.h"
#include "station/trend.h"
#include "station/verdict.h"

namespace darock {

namespace {

using nlohmann::json;

// Letter is the shorter page and A4 the narrower: the layout keeps to 210 mm x 279 mm less
// the margins, so that either prints it whole.
constexpr const char* kStyle = R"css(
:root { color: #000; background: #fff; }
body { font-family: "DejaVu Sans", "Liberation Sans", Arial, Helvetica, sans-serif;
  font-size: 10pt; line-height: 1.3; margin: 0 auto; max-width: 180mm; padding: 6mm; }
h1 { font-size: 17pt; margin: 0 0 2mm; }
h2 { font-size: 13pt; margin: 0 0 3mm; border-bottom: 1.5pt solid #000; padding-bottom: 1mm; }
h3 { font-size: 11pt; margin: 4mm 0 2mm; break-after: avoid; page-break-after: avoid; }
section { margin-top: 10mm; }
section + section { break-before: page; page-break-before: always; }
table { border-collapse: collapse; width: 100%; table-layout: fixed; margin: 0 0 3mm; }
thead { display: table-header-group; }
tr { break-inside: avoid; page-break-inside: avoid; }
th, td { border: 0.6pt solid #000; padding: 1mm 1.5mm; text-align: left; vertical-align: top;
  overflow-wrap: anywhere; word-break: break-word; }
th { background: #e8e8e8; font-weight: bold; }
td.num, th.num { text-align: right; }
td.time, table.sets td.verdict, table.actions td.verdict { white-space: nowrap; overflow-wrap: normal; word-break: normal; }
table.sets, table.actions { font-size: 9pt; }
dl.facts { display: grid; grid-template-columns: 50mm 1fr; gap: 1mm 3mm; margin: 0 0 3mm; }
dl.facts dt { font-weight: bold; }
dl.facts dd { margin: 0; overflow-wrap: anywhere; }
tr.out td { font-weight: bold; border-top: 1.4pt solid #000; border-bottom: 1.4pt solid #000;
  background: #f0f0f0; }
tr.variance td { font-weight: bold; border-top: 2.4pt double #000;
  border-bottom: 2.4pt double #000; background: #d8d8d8; }
tr.out td.verdict, tr.variance td.verdict { text-decoration: underline; }
tr.voided td { color: #444; font-style: italic; }
tr.voided td.verdict { text-decoration: line-through; }
tr.event td { border-style: dashed; }
.mark { font-weight: bold; }
p.none { font-style: italic; }
svg.chart { width: 100%; height: auto; display: block; margin: 0 0 4mm;
  break-inside: avoid; page-break-inside: avoid; }
div.pattern svg { width: 100%; height: auto; display: block; }
div.keep { break-inside: avoid; page-break-inside: avoid; }
header.run { border-bottom: 0.6pt solid #000; margin-bottom: 4mm; font-size: 9pt; }
.signoff td { height: 14mm; vertical-align: bottom; }
.signoff th { width: 40mm; }
@media print {
  body { max-width: none; padding: 0; }
  header.run { display: none; }
}
)css";

std::string esc(const std::string& s) {
    return html_escape(s);
}

// A value that is not finite prints as the same dash that `opt` uses for an absent one, so no
// "nan" reaches the page.
std::string num(double v, int decimals) {
    if (!std::isfinite(v)) return "-";
    return strprintf("%.*f", decimals, v);
}

// The unit is appended as it stands and the callers do not escape the result, so it must already
// be fit for HTML.
std::string opt(const std::optional<double>& v, int decimals, const char* unit = "") {
    return v ? num(*v, decimals) + unit : std::string("-");
}

// A verdict that is not known here comes back unchanged, so callers have to escape the result.
std::string verdict_words_of(const std::string& v) {
    if (v == "in_tolerance") return "In tolerance";
    if (v == "out_of_tolerance") return "OUT OF TOLERANCE";
    if (v == "at_variance") return "AT VARIANCE";
    return v;
}

// The leading space belongs to the result, so callers can append it straight after the tag's name.
// Any verdict other than these two, in tolerance included, gives an unmarked row.
std::string row_class(const std::string& verdict) {
    if (verdict == "out_of_tolerance") return " class=\"out\"";
    if (verdict == "at_variance") return " class=\"variance\"";
    return "";
}

// The table of a set: its highest MP and its tower furthest out, in words.
struct SetSummary {
    // The dash stands until a usable value is found, so a set without limits, licensed values or a
    // solve still fills its cells.
    std::string worst_mp = "-";
    std::string worst_tower = "-";
    std::string solver = "-";
};

// A stored set's JSON read without trusting it: a key missing, or of another type than
// written, reads as null, "" or 0, never as an exception.
json field(const json& o, const char* k) {
    // The elements of a stored list pass through here too, and any of them may be something other
    // than an object; those read as null for each key.
    if (!o.is_object()) return nullptr;
    auto it = o.find(k);
    return it == o.end() ? json(nullptr) : *it;
}
std::string text_field(const json& o, const char* k) {
    json v = field(o, k);
    return v.is_string() ? v.get<std::string>() : std::string();
}
// Only a number stored as an integer counts: 3 reads as 3, but 3.0 or "3" reads as 0.
int int_field(const json& o, const char* k) {
    json v = field(o, k);
    return v.is_number_integer() ? v.get<int>() : 0;
}
// The result is an array in each case, so callers can loop over it without a test; a missing list
// simply gives no rows.
json list_field(const json& o, const char* k) {
    json v = field(o, k);
    return v.is_array() ? v : json::array();
}

// Picks the set's highest monitoring point and its worst tower value from the stored verdict. The
// tower values are ranked by the tolerances of `p`, the pattern as the report was given it.
SetSummary summarize(const ReadingSet& r, const Pattern& p) {
    SetSummary s;
    // With exceptions turned off, text that does not parse gives a discarded value. That is not an
    // object, so the set keeps its dashes and the report goes on.
    json v = json::parse(r.verdict_json, nullptr, false);
    if (v.is_object()) {
        // Starting below zero lets a point at 0 % of its limit count as the highest. On a tie the
        // first one stays. A point without a numeric percentage is passed over.
        double best = -1;
        for (const json& m : list_field(v, "mps")) {
            json pct = field(m, "pct_of_limit");
            if (pct.is_number() && pct.get<double>() > best) {
                best = pct.get<double>();
                s.worst_mp = strprintf("MP %d: %.1f %%", int_field(m, "mp"), best) +
                             (text_field(m, "verdict") == "over" ? " (over)" : "");
            }
        }
        // Ratio and phase deviations have different units, so each is divided by its own tolerance
        // before they compete. With tolerances of 5 % and 3 degrees, a ratio 4 % off scores 0.8
        // and a phase 2.7 degrees off scores 0.9, so the phase is shown. The floor of 1e-9 keeps a
        // tolerance of zero from dividing by zero.
        double worst = -1;
        for (const json& w : list_field(v, "towers")) {
            int n = int_field(w, "tower");
            if (json rd = field(w, "ratio_dev_pct"); rd.is_number()) {
                double d = rd.get<double>();
                double rel = std::fabs(d) / std::max(p.tol.ratio_pct, 1e-9);
                if (rel > worst) {
                    worst = rel;
                    s.worst_tower = strprintf("Tower %d ratio %+.1f %%", n, d);
                }
            }
            if (json pd = field(w, "phase_dev_deg"); pd.is_number()) {
                double d = pd.get<double>();
                double rel = std::fabs(d) / std::max(p.tol.phase_deg, 1e-9);
                if (rel > worst) {
                    worst = rel;
                    s.worst_tower = strprintf("Tower %d phase %+.1f\xC2\xB0", n, d);
                }
            }
        }
    }
    if (r.solve) {
        // The key is shown as words, with its underscores turned into spaces.
        s.solver = verdict_key(r.solve->verdict);
        std::replace(s.solver.begin(), s.solver.end(), '_', ' ');
    }
    return s;
}

std::string period_text(const ReportInput& in) {
    return in.since + " to " + in.until;
}

std::string pattern_names(const ReportInput& in) {
    std::string s;
    for (const ReportPattern& p : in.patterns) s += (s.empty() ? "" : ", ") + p.pattern.name;
    return s.empty() ? std::string("(no pattern)") : s;
}

void station_section(std::string& o, const ReportInput& in) {
    const Station& st = in.station;
    o += "<section id=\"station\">\n<h1>Monitoring report</h1>\n";
    o += "<h2>Station and licence</h2>\n<dl class=\"facts\">\n";
    // The key is escaped here but the value is not, because some values carry character references
    // such as the plus-minus sign. Each caller must escape any free text it passes as a value.
    auto fact = [&](const std::string& k, const std::string& v) {
        o += "<dt>" + esc(k) + "</dt><dd>" + v + "</dd>\n";
    };
    fact("Call sign", st.call_sign.empty() ? "(none)" : esc(st.call_sign));
    fact("Frequency", st.freq_khz ? num(*st.freq_khz, 0) + " kHz" : "-");
    fact("Location", st.location.empty() ? "-" : esc(st.location));
    fact("Patterns", esc(pattern_names(in)));
    fact("Period", esc(period_text(in)));
    // The file's own name: the folder it sits in on the engineer's machine is no record.
    fact("Station file", esc(std::filesystem::path(in.file).filename().string()));
    fact("Field meter accuracy", "&#177;" + num(st.meter_accuracy_pct, 1) + " %");
    fact("Antenna monitor accuracy", "not recorded in the station file");
    if (!st.notes.empty()) fact("Notes", esc(st.notes));
    fact("Report made", esc(in.made));
    o += "</dl>\n";
    for (const ReportPattern& rp : in.patterns) {
        const Pattern& p = rp.pattern;
        o += "<h3>Pattern " + esc(p.name) + "</h3>\n<dl class=\"facts\">\n";
        if (!p.location.empty()) fact("Array", esc(p.location));
        fact("Power", p.power_kw ? num(*p.power_kw, 3) + " kW" : "-");
        fact("Theoretical RMS", p.rms_mv_m ? num(*p.rms_mv_m, 2) + " mV/m at 1 km" : "-");
        fact("Tolerances", "ratio within &#177;" + num(p.tol.ratio_pct, 1) +
                               " %, phase within &#177;" + num(p.tol.phase_deg, 1) + "&#176;");
        // These are the wider limits that make a deviation a variance, as opposed to the plain
        // tolerances in the fact before; both come from the pattern's own settings.
        fact("Substantially at variance", "ratio more than " + num(p.tol.var_ratio_pct, 1) +
                                              " %, phase more than " + num(p.tol.var_phase_deg, 1) +
                                              "&#176;, or a monitoring point above " +
                                              num(p.tol.var_mp_pct, 0) + " % of its limit");
        o += "</dl>\n";
        o += "<table class=\"towers\"><thead><tr><th>Tower</th><th class=\"num\">Field "
             "ratio</th><th class=\"num\">Phase</th><th class=\"num\">Licensed monitor "
             "ratio</th><th class=\"num\">Licensed monitor phase</th><th>Tolerance</th></tr>"
             "</thead>\n<tbody>\n";
        for (const StationTower& t : p.towers)
            o += "<tr><td>" + std::to_string(t.n) + "</td><td class=\"num\">" + num(t.fld, 3) +
                 "</td><td class=\"num\">" + num(t.ph, 1) + "&#176;</td><td class=\"num\">" +
                 opt(t.monitor_ratio, 3) + "</td><td class=\"num\">" +
                 opt(t.monitor_phase, 1, "\xC2\xB0") + "</td><td>&#177;" + num(p.tol.ratio_pct, 1) +
                 " % / &#177;" + num(p.tol.phase_deg, 1) + "&#176;</td></tr>\n";
        o += "</tbody></table>\n";
        // A pattern without monitoring points gets a sentence in place of the table, and the loop
        // moves on to the next pattern.
        if (p.mps.empty()) {
            o += "<p class=\"none\">No monitoring points.</p>\n";
            continue;
        }
        o += "<table class=\"mps\"><colgroup><col style=\"width:10%\"><col style=\"width:13%\">"
             "<col style=\"width:15%\"><col style=\"width:62%\"></colgroup><thead><tr><th>MP</th>"
             "<th class=\"num\">Bearing</th><th class=\"num\">Limit</th><th>Description</th>"
             "</tr></thead>\n<tbody>\n";
        for (const StationMp& m : p.mps)
            o += "<tr><td>" + std::to_string(m.n) + "</td><td class=\"num\">" + num(m.bearing, 1) +
                 "&#176;</td><td class=\"num\">" +
                 (m.limit ? num(*m.limit, 2) + " mV/m" : std::string("no limit")) + "</td><td>" +
                 (m.description.empty() ? "-" : esc(m.description)) + "</td></tr>\n";
        o += "</tbody></table>\n";
    }
    o += "</section>\n";
}

// The sets that count: neither voided nor superseded.
std::vector<const ReadingSet*> live_sets(const ReportPattern& rp) {
    // The pointers lead into rp.sets, so they hold while the input is alive and unchanged. The
    // order of rp.sets is kept, and latest_section depends on that when it takes the last one.
    std::vector<const ReadingSet*> v;
    for (const ReadingSet& r : rp.sets)
        if (r.live()) v.push_back(&r);
    return v;
}

void sets_section(std::string& o, const ReportInput& in) {
    o += "<section id=\"sets\">\n<h2>Reading sets of the period</h2>\n";
    // The pattern column is added only when there is more than one pattern. The header, the event
    // rows and the set rows each test this flag and have to agree.
    bool several = in.patterns.size() > 1;
    // Each row has either `r` or `e` set and the other null, and the code below tells sets from
    // events by that. The pointers lead into the input, not into copies.
    struct Row {
        std::string time;
        const ReadingSet* r;
        const LogEvent* e;
        const Pattern* p;
    };
    std::vector<Row> rows;
    for (const ReportPattern& rp : in.patterns) {
        for (const ReadingSet& r : rp.sets) rows.push_back({r.time, &r, nullptr, &rp.pattern});
        for (const LogEvent& e : rp.events) rows.push_back({e.time, nullptr, &e, &rp.pattern});
    }
    // By time; at one minute the set before the entry made about it.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        // Times are compared as text, which follows the clock as long as they share one
        // fixed-width form. The second test only puts a set before an event, so two sets of the
        // same minute stay in the order they were gathered.
        return a.time != b.time ? a.time < b.time : (a.r != nullptr && b.r == nullptr);
    });
    // A voided or superseded set is counted under set_aside and nowhere else, so the
    // out-of-tolerance and variance totals cover live sets alone. Those two are part of `sets`,
    // not additions to it.
    int sets = 0, out = 0, variance = 0, set_aside = 0, events = 0;
    for (const Row& x : rows) {
        if (x.e) {
            ++events;
            continue;
        }
        if (!x.r->live()) {
            ++set_aside;
            continue;
        }
        ++sets;
        out += x.r->verdict == "out_of_tolerance";
        variance += x.r->verdict == "at_variance";
    }
    o += "<p>" + esc(period_text(in)) + ": " + std::to_string(sets) + " reading set" +
         (sets == 1 ? "" : "s") + ", " + std::to_string(out) + " out of tolerance, " +
         std::to_string(variance) + " at variance";
    if (set_aside) o += "; " + std::to_string(set_aside) + " voided or superseded";
    if (events) o += "; " + std::to_string(events) + " logged event" + (events == 1 ? "" : "s");
    o += ".</p>\n";
    // The early return has to close the section itself, since the closing tag at the end is not
    // reached.
    if (rows.empty()) {
        o += "<p class=\"none\">No reading sets in the period.</p>\n</section>\n";
        return;
    }
    o += "<table class=\"sets\"><thead><tr><th style=\"width:19%\">Time</th>";
    if (several) o += "<th style=\"width:9%\">Pattern</th>";
    o += "<th style=\"width:18%\">Verdict</th><th style=\"width:14%\">Highest MP (% of "
         "limit)</th><th style=\"width:18%\">Tower furthest out</th><th "
         "style=\"width:12%\">Solver</th><th>Note</th></tr></thead>\n<tbody>\n";
    const int span = several ? 5 : 4;
    for (const Row& x : rows) {
        if (x.e) {
            o += "<tr class=\"event\"><td class=\"time\">" + esc(x.e->time) + "</td>";
            if (several) o += "<td>" + esc(x.p->name) + "</td>";
            o += "<td class=\"verdict\">EVENT</td><td colspan=\"" + std::to_string(span) + "\">" +
                 esc(event_text(*x.e)) + "</td></tr>\n";
            continue;
        }
        const ReadingSet& r = *x.r;
        // Voided is tested before superseded, so a set that is both shows as VOIDED. Either state
        // replaces the class of the verdict, so a set that no longer counts is not emphasised as
        // out of tolerance.
        std::string cls = r.voided()        ? " class=\"voided\""
                          : r.superseded_by ? " class=\"voided\""
                                            : row_class(r.verdict);
        std::string words = r.voided()        ? "VOIDED"
                            : r.superseded_by ? "SUPERSEDED"
                                              : verdict_words_of(r.verdict);
        std::string note = r.note;
        // What happened to the set comes before its own note, as in "voided TIME: REASON; NOTE".
        // Just one of the three prefixes is used: a set that corrected an earlier one and was
        // itself corrected later names only the later one.
        if (r.voided())
            note =
                "voided " + r.void_time + ": " + r.void_reason + (note.empty() ? "" : "; " + note);
        else if (r.superseded_by)
            note = "corrected by the set of " + r.superseded_by_time +
                   (note.empty() ? "" : "; " + note);
        else if (r.supersedes)
            note = "corrects the set of " + r.supersedes_time + (note.empty() ? "" : "; " + note);
        // Sets that no longer count are summarised as well, so their row still shows what was
        // read.
        SetSummary s = summarize(r, *x.p);
        o += "<tr" + cls + "><td class=\"time\">" + esc(r.time) + "</td>";
        if (several) o += "<td>" + esc(x.p->name) + "</td>";
        o += "<td class=\"verdict\">" + esc(words) + "</td><td>" + esc(s.worst_mp) + "</td><td>" +
             esc(s.worst_tower) + "</td><td>" + esc(s.solver) + "</td><td>" + esc(note) +
             "</td></tr>\n";
    }
    o += "</tbody></table>\n</section>\n";
}

void latest_section(std::string& o, const ReportInput& in) {
    o += "<section id=\"latest\">\n<h2>Latest set in full</h2>\n";
    // The closing sentence appears only when no pattern has a live set. When some have one, a
    // pattern without any is left out, heading included.
    bool any = false;
    for (const ReportPattern& rp : in.patterns) {
        std::vector<const ReadingSet*> live = live_sets(rp);
        if (live.empty()) continue;
        any = true;
        // The last live set is the latest only if rp.sets comes in time order; nothing is sorted
        // here.
        const ReadingSet& r = *live.back();
        o += "<h3>Pattern " + esc(rp.pattern.name) + ": " + esc(r.time) +
             ", <span class=\"mark\">" + esc(verdict_words_of(r.verdict)) + "</span></h3>\n";
        if (r.common_point_a)
            o += "<p>Common-point current " + num(*r.common_point_a, 3) + " A.</p>\n";
        if (!r.note.empty()) o += "<p>Note: " + esc(r.note) + "</p>\n";
        // If the stored text does not parse, both lists below read as empty. The heading, the
        // current, the note and the solver line still appear, without the two tables.
        json v = json::parse(r.verdict_json, nullptr, false);
        // Stored values may be null, for a point without a limit for example, and those print as a
        // dash.
        auto n = [](const json& x, int d) {
            return x.is_number() ? num(x.get<double>(), d) : std::string("-");
        };
        if (!list_field(v, "mps").empty()) {
            o += "<table><thead><tr><th>MP</th><th class=\"num\">Field mV/m</th><th "
                 "class=\"num\">Limit mV/m</th><th class=\"num\">% of limit</th><th "
                 "class=\"num\">Field / reference</th><th>Verdict</th></tr></thead>\n<tbody>\n";
            for (const json& m : list_field(v, "mps")) {
                // Only "over" and "ok" are recognised. Any other text, or none, is worded as "no
                // limit" and leaves the row unmarked.
                std::string mv = text_field(m, "verdict");
                o += std::string("<tr") + (mv == "over" ? " class=\"out\"" : "") + "><td>" +
                     std::to_string(int_field(m, "mp")) + "</td><td class=\"num\">" +
                     n(field(m, "field_mv_m"), 2) + "</td><td class=\"num\">" +
                     n(field(m, "limit_mv_m"), 2) + "</td><td class=\"num\">" +
                     n(field(m, "pct_of_limit"), 1) + "</td><td class=\"num\">" +
                     n(field(m, "ratio_to_reference"), 3) + "</td><td class=\"verdict\">" +
                     esc(mv == "over" ? "OVER LIMIT"
                         : mv == "ok" ? "within limit"
                                      : "no limit") +
                     "</td></tr>\n";
            }
            o += "</tbody></table>\n";
        }
        if (!list_field(v, "towers").empty()) {
            o += "<table><thead><tr><th>Tower</th><th class=\"num\">Ratio</th><th "
                 "class=\"num\">Deviation %</th><th class=\"num\">Phase</th><th "
                 "class=\"num\">Deviation</th><th>Verdict</th></tr></thead>\n<tbody>\n";
            for (const json& w : list_field(v, "towers")) {
                // As with the points, a verdict outside the three known words is worded as having
                // no licensed value, and its row stays unmarked.
                std::string tv = text_field(w, "verdict");
                std::string cls = tv == "out"        ? " class=\"out\""
                                  : tv == "variance" ? " class=\"variance\""
                                                     : "";
                std::string words = tv == "out"        ? "OUT OF TOLERANCE"
                                    : tv == "variance" ? "AT VARIANCE"
                                    : tv == "ok"       ? "in tolerance"
                                                       : "no licensed value";
                // Deviations carry their sign even when positive, such as +2.1, so that the
                // direction of the drift is visible; the measured ratio and phase use the plain
                // form.
                auto signed_num = [](const json& x, int d) {
                    return x.is_number() ? strprintf("%+.*f", d, x.get<double>())
                                         : std::string("-");
                };
                o += "<tr" + cls + "><td>" + std::to_string(int_field(w, "tower")) +
                     "</td><td class=\"num\">" + n(field(w, "ratio"), 3) +
                     "</td><td class=\"num\">" + signed_num(field(w, "ratio_dev_pct"), 1) +
                     "</td><td class=\"num\">" + n(field(w, "phase_deg"), 1) +
                     "</td><td class=\"num\">" + signed_num(field(w, "phase_dev_deg"), 1) +
                     "</td><td class=\"verdict\">" + words + "</td></tr>\n";
            }
            o += "</tbody></table>\n";
        }
        if (r.solve) o += "<p>Solver: " + esc(verdict_line(*r.solve, "\u00B1")) + "</p>\n";
    }
    if (!any) o += "<p class=\"none\">No reading sets in the period.</p>\n";
    o += "</section>\n";
}

void trends_section(std::string& o, const ReportInput& in) {
    o += "<section id=\"trends\">\n<h2>Trends</h2>\n";
    // `until` names a day, so one is added to take in the whole of it: a set at 18:00 on the last
    // day lies at 0.75 past `hi` - 1. All charts share `lo` and `hi`, which makes their time axes
    // comparable.
    double lo = time_days(in.since), hi = time_days(in.until) + 1.0;
    for (const ReportPattern& rp : in.patterns) {
        const Pattern& p = rp.pattern;
        // compute_trend is given a vector of sets, not of pointers, so the live ones are copied.
        // Voided and superseded sets must stay out, or they would pull the fitted line.
        std::vector<ReadingSet> live;
        for (const ReadingSet* r : live_sets(rp)) live.push_back(*r);
        Trend tr = compute_trend(p, live);
        o += "<h3>Pattern " + esc(p.name) + "</h3>\n";
        // With neither kind of series there would be no chart, so a sentence says why and the loop
        // goes on to the next pattern.
        if (tr.mps.empty() && tr.towers.empty()) {
            o += "<p class=\"none\">No monitoring point limits and no licensed antenna-monitor "
                 "values: nothing to trend.</p>\n";
            continue;
        }
        o += "<p>Least-squares line over the period's sets; drift per 30 days; the day the line "
             "leaves tolerance when that is within a year of the last set.</p>\n";
        // Adds nothing to the title when the series has no drift value. The unit is passed as an
        // argument, so a percent sign is given once here but doubled inside the format strings
        // below.
        auto drift = [](const TrendSeries& s, const char* unit) {
            return s.drift_per_30d
                       ? strprintf(", drift %+.2f %s per 30 days", *s.drift_per_30d, unit)
                       : std::string();
        };
        for (const MpTrend& m : tr.mps)
            o += trend_chart_svg(m.pct,
                                 {strprintf("MP %d: field, %% of limit", m.mp) + drift(m.pct, "%"),
                                  "% of limit", "limit (100 %)"},
                                 lo, hi);
        // Each tower gets two charts, because ratio and phase differ in both unit and tolerance.
        for (const TowerTrend& t : tr.towers) {
            o += trend_chart_svg(
                t.ratio,
                {strprintf("Tower %d: ratio deviation, %%", t.tower) + drift(t.ratio, "%"), "%",
                 strprintf("tolerance \xC2\xB1%.1f %%", p.tol.ratio_pct)},
                lo, hi);
            o += trend_chart_svg(
                t.phase,
                {strprintf("Tower %d: phase deviation, degrees", t.tower) + drift(t.phase, "deg"),
                 "deg", strprintf("tolerance \xC2\xB1%.1f\xC2\xB0", p.tol.phase_deg)},
                lo, hi);
        }
    }
    o += "</section>\n";
}

void pattern_section(std::string& o, const ReportInput& in) {
    o += "<section id=\"pattern\">\n<h2>Licensed pattern</h2>\n";
    for (const ReportPattern& rp : in.patterns) {
        o += "<h3>Pattern " + esc(rp.pattern.name) + "</h3>\n";
        ArrayState st = state_of(rp.pattern);
        Licence lic = licence_of(rp.pattern);
        // The drawing goes into a buffer of its own, so a failure part way leaves nothing half
        // drawn on the page.
        std::ostringstream svg;
        std::string why = write_pattern_svg(st, svg, SvgLicence{&lic, 0.0, false});
        // An empty string means success; otherwise it holds the reason, which is printed in place
        // of the drawing, and the other patterns are still drawn.
        if (!why.empty()) {
            o += "<p class=\"none\">No pattern: " + esc(why) + ".</p>\n";
            continue;
        }
        std::string s = svg.str();
        // Inside HTML the SVG element stands alone: no XML prolog.
        if (s.rfind("<?xml", 0) == 0) s = s.substr(s.find('\n') + 1);
        // The drawing is markup and goes in unescaped. The keep class asks the printer not to
        // split it across pages.
        o += "<div class=\"pattern keep\">\n" + s + "</div>\n";
    }
    o += "</section>\n";
}

void actions_section(std::string& o, const ReportInput& in) {
    o += "<section id=\"actions\">\n<h2>What the rules ask</h2>\n";
    // Rows are gathered before any table markup is written, because only then is it known whether
    // a table is needed. A set gives one row for each action, so its time and verdict may repeat.
    // Rows run pattern by pattern and are not merged by time.
    std::string rows;
    for (const ReportPattern& rp : in.patterns)
        for (const ReadingSet* rs : live_sets(rp))
            for (const ReadingSet& r = *rs; const RuleAction& a : rule_actions(r))
                rows += "<tr" + row_class(r.verdict) + "><td class=\"time\">" + esc(r.time) +
                        (in.patterns.size() > 1 ? "<br>" + esc(rp.pattern.name) : "") +
                        "</td><td class=\"verdict\">" + esc(verdict_words_of(r.verdict)) +
                        "</td><td>" + esc(a.what) + " (" + esc(a.rule) +
                        ")</td><td class=\"time\">" + (a.deadline.empty() ? "-" : esc(a.deadline)) +
                        "</td></tr>\n";
    if (rows.empty()) {
        o += "<p class=\"none\">Every set of the period was in tolerance: nothing is asked.</p>\n";
    } else {
        o += "<table class=\"actions\"><thead><tr><th style=\"width:19%\">Set</th><th "
             "style=\"width:18%\">Verdict</th><th>What the rules ask</th><th "
             "style=\"width:19%\">By</th></tr></thead>\n"
             "<tbody>\n" +
             rows + "</tbody></table>\n";
    }
    o += "</section>\n";
}

void proof_section(std::string& o, const ReportInput& in) {
    o += "<section id=\"proof\">\n<h2>Latest partial proof of performance</h2>\n";
    for (const ReportPattern& rp : in.patterns) {
        o += "<h3>Pattern " + esc(rp.pattern.name) + "</h3>\n";
        // The measurements mean nothing without the full proof they are held against, so both must
        // be present.
        if (!rp.partial || !rp.full) {
            o += "<p class=\"none\">No partial proof on record.</p>\n";
            continue;
        }
        const PartialProof& pp = *rp.partial;
        // Declared inside the loop, so a reason found for one pattern cannot show up under the
        // next.
        std::string why;
        ProofPattern pat = licensed_proof_pattern(rp.pattern, why);
        // The analysis is run even when `why` is filled, so ratios, averages and inverse fields
        // can be shown without a licensed pattern to compare them with.
        ProofResult res = analyse_partial(*rp.full, pp, pat);
        o += "<p>Measured " + esc(pp.time) + "; method " + std::to_string(pp.method) +
             (pp.method == 1 ? " (new directional field over the full proof's)"
                             : " (directional over non-directional field)") +
             "; " + average_name(pp.average) + " average chosen; against the full proof imported " +
             esc(rp.full->imported) + ". Inverse fields at 1 km compared with the " +
             esc(pat.name) + " pattern.</p>\n";
        if (!why.empty()) o += "<p>No licensed pattern to compare with: " + esc(why) + ".</p>\n";
        // Each refusal is printed ahead of the table, and the table follows regardless, so that
        // the reader sees the measurements together with what is wrong with them.
        for (const ProofRefusal& r : res.refusals)
            o += "<p class=\"mark\">Not a partial proof as measured: " + esc(refusal_text(r)) +
                 "</p>\n";
        o += "<table class=\"proof\"><thead><tr><th class=\"num\" style=\"width:14%\">Radial</th>"
             "<th class=\"num\" style=\"width:9%\">Points</th><th class=\"num\" "
             "style=\"width:13%\">Arithmetic average</th><th class=\"num\" "
             "style=\"width:15%\">Logarithmic average</th><th class=\"num\" "
             "style=\"width:13%\">Inverse field mV/m</th><th class=\"num\" style=\"width:13%\">" +
             esc(pat.name == "augmented" ? "Augmented" : "Standard") +
             " mV/m</th><th>Result</th></tr></thead>\n<tbody>\n";
        for (const RadialResult& r : res.radials) {
            // The missing pattern value has to be tested before `within`, which starts out false
            // and would otherwise let the radial read as ABOVE.
            std::string result = !std::isfinite(r.pattern_mv_m) ? "no pattern value"
                                 : r.within                     ? "within the pattern"
                                            : strprintf("ABOVE by %.2f %%", r.above_pct);
            // The row is marked only when there is a pattern value and the inverse field is above
            // it; a radial that could not be compared stays plain.
            o += std::string("<tr") +
                 (r.within || !std::isfinite(r.pattern_mv_m) ? "" : " class=\"out\"") +
                 "><td class=\"num\">" + num(r.bearing_deg, 1) + "&#176;" +
                 (r.monitored ? " (MP)" : "") + "</td><td class=\"num\">" +
                 std::to_string(r.ratios.size()) + "</td><td class=\"num\">" +
                 num(r.ratio_arithmetic, 4) + (pp.average == ProofAverage::Arithmetic ? " *" : "") +
                 "</td><td class=\"num\">" + num(r.ratio_log, 4) +
                 (pp.average == ProofAverage::Log ? " *" : "") + "</td><td class=\"num\">" +
                 num(r.inverse_field_mv_m, 2) + "</td><td class=\"num\">" + num(r.pattern_mv_m, 2) +
                 "</td><td class=\"verdict\">" + result + "</td></tr>\n";
        }
        o += "</tbody></table>\n<p>* the average chosen.</p>\n";
    }
    o += "</section>\n";
}

void signoff_section(std::string& o, const ReportInput& in) {
    // The keep block asks for the statement and its signature table to be printed on one page. The
    // table's cells are left empty to be filled in by hand.
    o += "<section id=\"signoff\">\n<h2>Sign-off</h2>\n<div class=\"keep\">\n<p>I have reviewed "
         "the records of " +
         esc(in.station.call_sign.empty() ? std::string("the station") : in.station.call_sign) +
         " for " + esc(period_text(in)) +
         " above, and the steps the rules ask have been taken or are recorded here.</p>\n"
         "<table class=\"signoff\"><tbody>\n<tr><th>Reviewed by</th><td></td></tr>\n"
         "<tr><th>Title</th><td></td></tr>\n<tr><th>Date</th><td></td></tr>\n"
         "<tr><th>Signature</th><td></td></tr>\n</tbody></table>\n</div>\n</section>\n";
}

}  // namespace

void default_period(const std::string& last_set_time, const std::string& today, std::string& since,
                    std::string& until) {
    // A last set time that is not valid, as when there is no set yet, makes the period end today.
    const std::string& end = valid_time(last_set_time, true) ? last_set_time : today;
    // Dropping the time of day makes both ends whole days. Going back 30 days and counting both
    // ends covers 31 days: a last set on 31 March gives 1 March to 31 March.
    double day = std::floor(time_days(end));
    until = day_date(day);
    since = day_date(day - 30.0);
}

std::string monitoring_report_html(const ReportInput& in) {
    std::string call = in.station.call_sign.empty() ? "(no call sign)" : in.station.call_sign;
    // The same line serves as the title, the heading on screen and the top margin of printed
    // pages, so it is built unescaped and each use escapes it in its own way.
    std::string running = call + " \xC2\xB7 " + pattern_names(in) + " \xC2\xB7 " + period_text(in);
    std::string o;
    // A size hint that spares repeated growth; a longer report still fits.
    o.reserve(200000);
    o += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    o += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    o += "<title>" + esc("Monitoring report " + running) + "</title>\n<style>";
    o += kStyle;
    // Character references are not decoded inside a style element, so this text needs css_string
    // and not esc. In "\b7  made" the first space ends the escape for the middle dot and only the
    // second is printed.
    o += "@page { margin: 18mm 15mm 16mm;\n  @top-left { content: \"" + css_string(running) +
         "\"; font-size: 8pt; font-family: sans-serif; }\n"
         "  @bottom-right { content: \"Page \" counter(page) \" of \" counter(pages); "
         "font-size: 8pt; font-family: sans-serif; }\n"
         "  @bottom-left { content: \"Monitoring report \\b7  made " +
         css_string(in.made) + "\"; font-size: 8pt; font-family: sans-serif; }\n}\n";
    o += "</style>\n</head>\n<body>\n";
    // Shown on screen only: the style sheet hides it in print, where the page margins carry the
    // same line.
    o += "<header class=\"run\">" + esc(running) + "</header>\n";
    // The order of the calls is the order of the pages. The style sheet starts a new page at a
    // section that directly follows another, so an element placed between two of them would lose
    // that break.
    station_section(o, in);
    sets_section(o, in);
    latest_section(o, in);
    trends_section(o, in);
    pattern_section(o, in);
    actions_section(o, in);
    proof_section(o, in);
    signoff_section(o, in);
    o += "</body>\n</html>\n";
    return o;
}

}  // namespace darock
