/*
 * Imports reading sets from CSV text, all of them or none. The text is split into records, the
 * header row is turned into a list of typed columns, and each further row becomes a ReadingSet.
 * The sets are then checked against their patterns and judged inside one database write. A bad row
 * does not stop the work: its reason is collected and the next row is tried, so one run reports as
 * many lines as it can. A single refusal from either stage keeps `add_readings` from being called.
 */
#include "station/csv_import.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <string_view>

#include "console/console.h"
#include "console/safe_text.h"
#include "model/number_text.h"
#include "station/verdict.h"

namespace darock {

namespace {

// CSV records: fields with quotes doubled inside quotes; line numbers of each record's
// first line.
struct CsvRow {
    int line = 0;
    std::vector<std::string> cells;
};

// One pass over the characters, one record per turn of the outer loop. The record `a,"b ""x""",c`
// gives the three cells a, b "x" and c. A last record without a newline is closed by the end of
// the text, and a final newline does not start another one.
bool parse_csv(std::string_view text, std::vector<CsvRow>& rows, std::string& why) {
    size_t i = 0;
    int line = 1;
    while (i < text.size()) {
        CsvRow row;
        // Kept apart from the running count, which moves on when a quoted cell spans lines;
        // messages name the line where the record begins.
        row.line = line;
        std::string cell;
        bool quoted = false, in_quotes = false;
        for (;;) {
            if (i >= text.size()) {
                if (in_quotes) {
                    why = "line " + std::to_string(row.line) + ": a quote is not closed";
                    return false;
                }
                row.cells.push_back(cell);
                break;
            }
            char c = text[i++];
            if (in_quotes) {
                if (c == '"') {
                    if (i < text.size() && text[i] == '"') {
                        cell += '"';
                        ++i;
                    } else {
                        in_quotes = false;
                    }
                } else {
                    // A newline inside quotes belongs to the cell, but it still has to be counted
                    // or later records would report the wrong line.
                    if (c == '\n') ++line;
                    cell += c;
                }
                continue;
            }
            // A quote opens a quoted cell only as its first character; further in, as in `5"`, it
            // is ordinary text.
            if (c == '"' && cell.empty() && !quoted) {
                in_quotes = quoted = true;
            } else if (c == ',') {
                row.cells.push_back(cell);
                cell.clear();
                quoted = false;
            } else if (c == '\n') {
                ++line;
                if (!cell.empty() && cell.back() == '\r' && !quoted) cell.pop_back();
                row.cells.push_back(cell);
                break;
            } else {
                cell += c;
            }
        }
        // Empty lines are dropped after they have been counted, so the line numbers of the rows
        // that follow stay right.
        bool blank = row.cells.size() == 1 && row.cells[0].empty();
        if (!blank) rows.push_back(std::move(row));
    }
    return true;
}

std::optional<double> number(std::string_view s) {
    double v = 0.0;
    if (!entry_double(s, v) || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<int> whole(std::string_view s) {
    long v = 0;
    // `long` can be wider than `int`, so the range is tested before the cast, which could
    // otherwise change the value.
    if (!entry_long(s, v) || v < INT_MIN || v > INT_MAX) return std::nullopt;
    return static_cast<int>(v);
}

enum Kind { kTime, kPattern, kVerdict, kMp, kRatio, kPhase, kCurrent, kNote };
// `n` is the number in the column's name, counted from 1: "mp3" gives kMp and 3. Columns without a
// number hold 0.
struct Col {
    Kind kind;
    int n;
};

// The header's columns; false with the reason for a name unknown or given twice, so that a
// misspelt column never drops its readings and a repeated one never hides a value.
bool header(const CsvRow& row, std::vector<Col>& cols, std::string& why) {
    bool have_time = false;
    std::map<std::string, int> seen;
    for (const std::string& h : row.cells) {
        if (seen[h]++ > 0) {
            why = "line 1: the column '" + terminal_text(h) + "' is given twice";
            return false;
        }
        // Tries one numbered family. A number outside 1 to `max` returns false just as a wrong
        // prefix does, so the chain below ends in "unknown column" for "mp0". On success the
        // column is appended here, which keeps `cols` in step with the header's cells.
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
    return true;
}

}  // namespace

CsvImport import_csv(StationDb& db, const std::string& all) {
    CsvImport out;
    std::string_view text(all);
    // The UTF-8 byte order mark would otherwise become part of the first column's name, and "time"
    // would not be recognized.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<CsvRow> rows;
    std::string why;
    if (!parse_csv(text, rows, why)) {
        out.refused.push_back(why);
        return out;
    }
    if (rows.empty()) {
        out.refused.push_back("no header row");
        return out;
    }
    std::vector<Col> cols;
    if (!header(rows[0], cols, why)) {
        out.refused.push_back(why);
        return out;
    }
    std::vector<ReadingSet> sets;
    // Grows together with `sets`: `lines[i]` is the line that `sets[i]` came from, for refusals
    // found later.
    std::vector<int> lines;
    for (size_t k = 1; k < rows.size(); ++k) {
        const CsvRow& row = rows[k];
        auto refuse = [&](const std::string& w) {
            out.refused.push_back("line " + std::to_string(row.line) + ": " + w);
        };
        if (row.cells.size() != cols.size()) {
            refuse(strprintf("%zu fields where the header has %zu", row.cells.size(), cols.size()));
            continue;
        }
        ReadingSet r;
        bool bad = false;
        // Gathers a tower's ratio and phase, which come from separate columns in any order, into
        // one reading. The map also puts the towers in ascending order.
        std::map<int, MonitorReading> mon;
        for (size_t c = 0; c < cols.size() && !bad; ++c) {
            const std::string& v = row.cells[c];
            if (std::string f = text_fault(v); !f.empty()) {
                refuse("column " + terminal_text(rows[0].cells[c]) + " " + f);
                bad = true;
                break;
            }
            std::optional<double> x;
            // An empty cell means no value, so no reading is made for it and it is not refused as
            // a bad number. An empty pattern is replaced by the file's first one inside the write.
            if (v.empty() && cols[c].kind != kTime && cols[c].kind != kPattern) continue;
            switch (cols[c].kind) {
                case kTime:
                    r.time = v;
                    break;
                case kPattern:
                    r.pattern = v;
                    break;
                // The column is accepted but its text is ignored; the verdicts are worked out
                // again from the readings.
                case kVerdict:
                    break;
                case kNote:
                    r.note = v;
                    break;
                case kMp:
                case kRatio:
                case kPhase:
                case kCurrent:
                    if (!(x = number(v))) {
                        refuse("'" + terminal_text(v) + "' in column " + rows[0].cells[c] +
                               " is not a number");
                        bad = true;
                        // This leaves only the switch; `bad` is what ends the loop over the
                        // columns and drops the row.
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
        sets.push_back(std::move(r));
        lines.push_back(row.line);
    }
    // Checked and judged inside the write, against the patterns as the file holds them then.
    std::vector<std::string> names;
    // The write also runs when rows have already been refused, so that the remaining rows get
    // their pattern checks in the same run. The callback returns false both for a database error
    // and for refused lines; the code after it tells them apart by whether `refused` is empty.
    bool ok = db.write([&] {
        if (!db.pattern_names(names)) return false;
        if (names.empty())
            return db.refuse(StationDb::Status::kNotFound, "the station file holds no pattern");
        Station station;
        if (!db.load_station(station)) return false;
        std::map<std::string, Pattern> pats;
        for (size_t i = 0; i < sets.size(); ++i) {
            ReadingSet& r = sets[i];
            auto refuse = [&](const std::string& w) {
                out.refused.push_back("line " + std::to_string(lines[i]) + ": " + w);
            };
            if (r.pattern.empty()) r.pattern = names.front();
            auto it = pats.find(r.pattern);
            // Each pattern found is loaded once and kept for the later rows that name it.
            if (it == pats.end()) {
                Pattern p;
                if (!db.load_pattern(r.pattern, p)) {
                    // Only a missing pattern is the row's own fault; any other status is a
                    // database failure and ends the write.
                    if (db.last_status() != StationDb::Status::kNotFound) return false;
                    refuse("no pattern named '" + terminal_text(r.pattern) + "'");
                    continue;
                }
                it = pats.emplace(r.pattern, p).first;
            }
            std::string w;
            if (!check_reading(it->second, r, w)) {
                refuse(w);
                continue;
            }
            fill_verdicts(it->second, r, station.meter_accuracy_pct);
        }
        if (!out.refused.empty()) return false;
        return db.add_readings(sets);
    });
    // In the order of the lines, whichever check refused them.
    std::stable_sort(out.refused.begin(), out.refused.end(),
                     [](const std::string& a, const std::string& b) {
                         return std::atoi(a.c_str() + 5) < std::atoi(b.c_str() + 5);
                     });
    if (ok) {
        out.stored = sets.size();
    } else if (out.refused.empty()) {
        out.write_error = db.error();
    }
    return out;
}

}  // namespace darock
