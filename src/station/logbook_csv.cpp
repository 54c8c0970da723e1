/*
 * Turns reading sets into CSV text and back. logbook_csv writes one row for each set under a
 * header as wide as max_mp and max_tower ask; logbook_csv_marked calls it once for the header and
 * once for each set, and adds a status column and the log events by time. parse_logbook_csv first
 * maps the header names to column kinds, then reads each row by that map, so the order of columns
 * is free. A fault in the header or the CSV syntax refuses the whole text, a fault in a row only
 * that row.
 */
#include "station/logbook_csv.h"

#include <climits>
#include <cmath>
#include <map>
#include <optional>
#include <string_view>

#include "console/console.h"
#include "console/number_text.h"
#include "console/safe_text.h"
#include "files/csv.h"

namespace darock {

namespace {

std::optional<double> number(std::string_view s) {
    double v = 0.0;
    if (!entry_double(s, v) || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<int> whole(std::string_view s) {
    long v = 0;
    if (!entry_long(s, v) || v < INT_MIN || v > INT_MAX) return std::nullopt;
    return static_cast<int>(v);
}

// A CSV field as terminal text (what darock stores holds no control character; what a hand
// edit put there shows in caret notation), quoted when it holds a comma or a quote.
std::string csv_field(const std::string& text) {
    std::string s = terminal_text(text);
    if (s.find_first_of(",\"") == std::string::npos) return s;
    std::string o = "\"";
    for (char c : s) {
        // A quote inside a quoted field is doubled: 5" mast comes out as "5"" mast".
        if (c == '"') o += '"';
        o += c;
    }
    return o + "\"";
}

std::string csv_num(double x, int decimals) {
    return strprintf("%.*f", decimals, x);
}

}  // namespace

std::string logbook_csv(const std::vector<ReadingSet>& sets, int max_mp, int max_tower) {
    std::string s = "time,pattern,verdict";
    for (int m = 1; m <= max_mp; ++m) s += ",mp" + std::to_string(m);
    for (int t = 1; t <= max_tower; ++t)
        s += ",ratio" + std::to_string(t) + ",phase" + std::to_string(t);
    s += ",current,note\n";
    std::vector<std::string> cells;
    for (const ReadingSet& r : sets) {
        // A damaged set is no row to import again: its time and the word "damaged" only.
        if (!r.damage.empty()) {
            // The commas stand for the empty readings, current and note: with max_mp 3 and
            // max_tower 2, 3 + 4 + 2 = 9 of them, as many as a full row has after its verdict.
            s += csv_field(r.time) + "," + csv_field(r.pattern) + ",damaged" +
                 std::string(static_cast<size_t>(max_mp + 2 * max_tower) + 2, ',') + "\n";
            continue;
        }
        // One flat list in header order, emptied for each set: the mp columns first, then a ratio
        // and phase pair for each tower. What the set has no reading for stays an empty field.
        cells.assign(static_cast<size_t>(max_mp + 2 * max_tower), std::string());
        // Numbers outside the header's range are dropped; they would index past the cells.
        for (const MpReading& q : r.mps)
            if (q.mp >= 1 && q.mp <= max_mp)
                cells[static_cast<size_t>(q.mp - 1)] = csv_num(q.field, 3);
        for (const MonitorReading& w : r.towers) {
            if (w.tower < 1 || w.tower > max_tower) continue;
            // With max_mp 3, tower 2 has its ratio at 3 + 2 * 1 = 5 and its phase at 6.
            size_t k = static_cast<size_t>(max_mp + 2 * (w.tower - 1));
            if (w.ratio) cells[k] = csv_num(*w.ratio, 4);
            if (w.phase) cells[k + 1] = csv_num(*w.phase, 2);
        }
        s += r.time;
        s += ',';
        s += csv_field(r.pattern);
        s += ',';
        s += r.verdict;
        for (const std::string& c : cells) {
            s += ',';
            s += c;
        }
        s += ',';
        if (r.common_point_a) s += csv_num(*r.common_point_a, 3);
        s += ',';
        s += csv_field(r.note);
        s += '\n';
    }
    return s;
}

// The CSV records, by the files room's one reader.
using CsvRow = CsvRecord;

std::string logbook_csv_marked(const std::vector<ReadingSet>& sets,
                               const std::vector<LogEvent>& events, int max_mp, int max_tower) {
    // An empty list of sets yields the header alone; its line end comes off so that the status
    // column can be joined on.
    std::string head = logbook_csv({}, max_mp, max_tower);
    head.pop_back();
    std::string s = head + ",status\n";
    const size_t blanks = static_cast<size_t>(max_mp + 2 * max_tower + 1);
    size_t i = 0, j = 0;
    while (i < sets.size() || j < events.size()) {
        // A merge of two lists that must both be in ascending time order; a set goes before an
        // event of the same time.
        if (j >= events.size() || (i < sets.size() && sets[i].time <= events[j].time)) {
            const ReadingSet& r = sets[i++];
            std::string row = logbook_csv({r}, max_mp, max_tower);
            row = row.substr(row.find('\n') + 1);
            row.pop_back();
            // Voided is asked first, so a set that is also superseded is marked voided.
            s += row + "," +
                 (r.voided()             ? "voided"
                  : r.superseded_by != 0 ? "superseded"
                                         : "live") +
                 "\n";
        } else {
            const LogEvent& e = events[j++];
            s += e.time + "," + csv_field(e.pattern) + ",";
            s += std::string(blanks, ',');
            s += csv_field(event_text(e)) + ",event\n";
        }
    }
    return s;
}

bool parse_logbook_csv(const std::string& all, const std::string& first_pattern,
                       std::vector<PendingReading>& out, std::vector<std::string>& refused,
                       std::string& why) {
    // A spreadsheet's UTF-8 byte order mark is no part of the first column's name.
    const std::string text = all.compare(0, 3, "\xEF\xBB\xBF") == 0 ? all.substr(3) : all;
    std::vector<CsvRow> rows;
    if (!parse_csv_text(text, rows, why)) return false;
    if (rows.empty()) {
        why = "no header row";
        return false;
    }
    // The header names the columns; unknown names are refused rather than skipped, so that a
    // misspelt column never drops its readings.
    enum Kind { kTime, kPattern, kVerdict, kMp, kRatio, kPhase, kCurrent, kNote, kStatus };
    struct Col {
        Kind kind;
        int n;
    };
    std::vector<Col> cols;
    bool have_time = false;
    std::map<std::string, int> seen;
    for (const std::string& h : rows[0].cells) {
        // A column given twice would hide one of its values.
        if (seen[h]++ > 0) {
            why = "line 1: the column '" + terminal_text(h) + "' is given twice";
            return false;
        }
        // Matches a prefix followed by a number from 1 to max and adds the column itself on
        // success: mp1 becomes kind kMp with n 1, while mp0 is no known column.
        auto numbered = [&](const char* prefix, Kind k, int max) {
            std::string_view hv(h), pv(prefix);
            if (hv.substr(0, pv.size()) != pv) return false;
            auto n = whole(hv.substr(pv.size()));
            if (!n || *n < 1 || *n > max) return false;
            cols.push_back({k, *n});
            return true;
        };
        if (h == "time") {
            cols.push_back({kTime, 0});
            have_time = true;
        } else if (h == "pattern") {
            cols.push_back({kPattern, 0});
        } else if (h == "verdict") {
            cols.push_back({kVerdict, 0});
        } else if (h == "current") {
            cols.push_back({kCurrent, 0});
        } else if (h == "note") {
            cols.push_back({kNote, 0});
        } else if (h == "status") {
            cols.push_back({kStatus, 0});
        } else if (!numbered("mp", kMp, kMaxMps) && !numbered("ratio", kRatio, kMaxTowers) &&
                   !numbered("phase", kPhase, kMaxTowers)) {
            why = "line 1: unknown column '" + terminal_text(h) + "'";
            return false;
        }
    }
    if (!have_time) {
        why = "line 1: no time column";
        return false;
    }
    for (size_t k = 1; k < rows.size(); ++k) {
        const CsvRow& row = rows[k];
        auto refuse = [&](const std::string& w) {
            refused.push_back("line " + std::to_string(row.line) + ": " + w);
        };
        // From here on cells and columns pair up one to one, which the indexing by c below relies
        // on.
        if (row.cells.size() != cols.size()) {
            refuse(strprintf("%zu fields where the header has %zu", row.cells.size(), cols.size()));
            continue;
        }
        // Voided and superseded sets and events stay where they were written: not a new set.
        bool withdrawn = false;
        // Looked for ahead of the other cells, since the status column may stand anywhere; a
        // withdrawn row is passed over before its values are checked and so is not listed as
        // refused. An empty status counts as live.
        for (size_t c = 0; c < cols.size(); ++c)
            if (cols[c].kind == kStatus && !row.cells[c].empty() && row.cells[c] != "live")
                withdrawn = true;
        if (withdrawn) continue;
        ReadingSet r;
        r.pattern = first_pattern;
        bool bad = false;
        // Ratio and phase come from separate columns, so they meet here under the tower's number;
        // the map also puts the towers in ascending order whatever the header's order.
        std::map<int, MonitorReading> mon;
        for (size_t c = 0; c < cols.size() && !bad; ++c) {
            const std::string& v = row.cells[c];
            // Text in another encoding, or a control character (a line end in a quoted note
            // too), is refused with its column named.
            if (std::string f = text_fault(v); !f.empty()) {
                refuse("column " + terminal_text(rows[0].cells[c]) + " " + f);
                bad = true;
                break;
            }
            std::optional<double> x;
            // An empty cell is a reading not taken and leaves its value unset, not zero.
            if (v.empty() && cols[c].kind != kTime && cols[c].kind != kPattern) continue;
            switch (cols[c].kind) {
                case kTime:
                    r.time = v;
                    break;
                case kPattern:
                    if (!v.empty()) r.pattern = v;
                    break;
                // Verdict and status of the file are read past: neither is carried into the set.
                case kStatus:
                case kVerdict:
                case kNote:
                    if (cols[c].kind == kNote) r.note = v;
                    break;
                case kMp:
                case kRatio:
                case kPhase:
                case kCurrent:
                    if (!(x = number(v))) {
                        refuse("'" + terminal_text(v) + "' in column " + rows[0].cells[c] +
                               " is not a number");
                        // This break leaves only the switch; the flag ends the loop over the
                        // columns and drops the row.
                        bad = true;
                        break;
                    }
                    if (cols[c].kind == kMp) r.mps.push_back({cols[c].n, *x});
                    if (cols[c].kind == kRatio) mon[cols[c].n].ratio = x;
                    if (cols[c].kind == kPhase) mon[cols[c].n].phase = x;
                    if (cols[c].kind == kCurrent) r.common_point_a = x;
                    break;
            }
        }
        if (bad) continue;
        for (auto& [n, w] : mon) {
            w.tower = n;
            r.towers.push_back(w);
        }
        out.push_back({"line " + std::to_string(row.line), std::move(r)});
    }
    // True even when rows were refused: the caller has to look at refused as well. Both lists are
    // added to, not cleared first.
    return true;
}

}  // namespace darock
