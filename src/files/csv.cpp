/*
 * Turns comma-separated text into records in one pass over the characters, then lets callers read
 * cells by column name. CsvTable::read parses the whole text first, checks the first record as the
 * header, and fills a map from column name to index that cell() uses for its lookups. Failures
 * come back as false, with a message in the parser and the table.
 */
#include "files/csv.h"

#include <algorithm>
#include <cmath>

#include "console/number_text.h"

namespace darock {

bool parse_csv_text(const std::string& text, std::vector<CsvRecord>& rows, std::string& why) {
    rows.clear();
    size_t i = 0;
    int line = 1;
    while (i < text.size()) {
        // One pass of the outer loop builds one record. Text ending in a line end stops here, so
        // it yields no extra empty record.
        CsvRecord row;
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
                    // A doubled quote inside quotes stands for one: "a""b" gives a"b. A single one
                    // closes the field.
                    if (i < text.size() && text[i] == '"') {
                        cell += '"';
                        ++i;
                    } else {
                        in_quotes = false;
                    }
                } else {
                    // Line ends inside quotes still count, so later records report their true
                    // line; row.line keeps the line where this record began.
                    if (c == '\n') ++line;
                    cell += c;
                }
                continue;
            }
            // A quote opens a field only as its first character; in ab"c it is ordinary text.
            if (c == '"' && cell.empty() && !quoted) {
                in_quotes = quoted = true;
            } else if (c == ',') {
                row.cells.push_back(cell);
                cell.clear();
                quoted = false;
            } else if (c == '\r' && (i >= text.size() || text[i] == '\n')) {
                // The CR of a CR LF line end, after a quoted field as after a plain one.
                continue;
            } else if (c == '\n') {
                ++line;
                row.cells.push_back(cell);
                break;
            } else {
                cell += c;
            }
        }
        // A lone comma makes two empty cells, so that record is kept.
        bool blank = row.cells.size() == 1 && row.cells[0].empty();
        if (!blank) rows.push_back(std::move(row));
    }
    return true;
}

namespace {

std::string trimmed(const std::string& s) {
    size_t a = s.find_first_not_of(" \t");
    // Without this return, text of blanks alone would make substr throw.
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

}  // namespace

bool CsvTable::read(const std::string& text, const std::vector<std::string>& known,
                    const std::vector<std::string>& required, std::string& why) {
    rows_.clear();
    at_.clear();
    std::vector<CsvRecord> all;
    if (!parse_csv_text(text, all, why)) return false;
    // Blank lines are gone by now, so the header is the first record left, on whatever line it
    // stands.
    if (all.empty()) {
        why = "no header row";
        return false;
    }
    const CsvRecord& head = all.front();
    for (size_t c = 0; c < head.cells.size(); ++c) {
        std::string name = trimmed(head.cells[c]);
        // A header written by a spreadsheet may start with a byte order mark.
        if (c == 0 && name.rfind("\xEF\xBB\xBF", 0) == 0) name = name.substr(3);
        if (std::find(known.begin(), known.end(), name) == known.end()) {
            why = "line " + std::to_string(head.line) + ": unknown column '" + name + "'";
            return false;
        }
        if (!at_.emplace(name, c).second) {
            why = "line " + std::to_string(head.line) + ": column '" + name + "' twice";
            return false;
        }
    }
    for (const std::string& r : required)
        if (!at_.count(r)) {
            why = "no column '" + r + "'";
            return false;
        }
    // Starting at 1 leaves the header record in place, which head still refers to.
    for (size_t k = 1; k < all.size(); ++k) {
        if (all[k].cells.size() > head.cells.size()) {
            why = "line " + std::to_string(all[k].line) + ": more cells than the header has";
            return false;
        }
        rows_.push_back(std::move(all[k]));
    }
    return true;
}

std::string CsvTable::cell(size_t row, const std::string& column) const {
    auto it = at_.find(column);
    if (it == at_.end() || row >= rows_.size()) return "";
    const std::vector<std::string>& cells = rows_[row].cells;
    return it->second < cells.size() ? trimmed(cells[it->second]) : "";
}

// An empty cell succeeds with no value, so callers must test out as well as the result.
bool csv_number(const std::string& cell, std::optional<double>& out) {
    out.reset();
    if (cell.empty()) return true;
    double v = 0;
    if (!entry_double(cell, v) || !std::isfinite(v)) return false;
    out = v;
    return true;
}

std::string csv_quote(const std::string& s) {
    // CR counts too, since the parser would drop an unquoted one before a line end.
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string o = "\"";
    for (char c : s) {
        if (c == '"') o += '"';
        o += c;
    }
    return o + "\"";
}

}  // namespace darock
