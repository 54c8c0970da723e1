/*
 * Reads the text of nec2c's output in one pass, line by line, and files its table rows by run. A
 * heading chooses the current table, the lines below it are offered to that table's row reader,
 * and the first line refused after a row was taken closes the table. A heading of input parameters
 * opens a new run and the other two tables go to the latest run, so the order of headings matters.
 * A heading out of order, a repeated table of currents or a text without runs gives ok false and a
 * reason.
 */
#include "mom/nec_output.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace darock::mom {

namespace {

std::vector<std::string_view> tokens(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
        if (j > i) out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

// The whole token must be one finite number: from_chars stops at the first character that does not
// fit, so "1.5x" fails on p == e, and "nan" or "inf" fails on isfinite. from_chars takes no
// leading plus sign, hence the skip.
bool number(std::string_view s, double& v) {
    if (s.empty() || s.size() > 40) return false;
    const char* b = s.data();
    const char* e = b + s.size();
    if (*b == '+') ++b;
    auto [p, ec] = std::from_chars(b, e, v);
    return ec == std::errc() && p == e && std::isfinite(v);
}

bool integer(std::string_view s, int& v) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && p == s.data() + s.size() && v >= 0 && v < 10000000;
}

// r may be partly written when this returns false, so the caller stores it only on true. Two of
// the nine numbers, d[6] and d[7], are checked but not kept.
bool source_row(std::string_view line, SourceRow& r) {
    auto t = tokens(line);
    if (t.size() != 11) return false;
    double d[9];
    if (!integer(t[0], r.tag) || !integer(t[1], r.seg)) return false;
    for (int k = 0; k < 9; ++k)
        if (!number(t[2 + k], d[k])) return false;
    r.v = {d[0], d[1]};
    r.i = {d[2], d[3]};
    r.z = {d[4], d[5]};
    r.power_w = d[8];
    return true;
}

bool segment_row(std::string_view line, SegmentRow& r) {
    auto t = tokens(line);
    if (t.size() != 10) return false;
    double d[8];
    if (!integer(t[0], r.seg) || !integer(t[1], r.tag)) return false;
    for (int k = 0; k < 8; ++k)
        if (!number(t[2 + k], d[k])) return false;
    r.x = d[0];
    r.y = d[1];
    r.z = d[2];
    r.length = d[3];
    r.i = {d[4], d[5]};
    return true;
}

bool pattern_row(std::string_view line, PatternRow& r) {
    auto t = tokens(line);
    if (t.size() != 12) return false;
    double d[11];
    // k counts numeric columns only, so past the word in column 7 it lags by one: column 8 lands
    // in d[7].
    int k = 0;
    for (size_t c = 0; c < t.size(); ++c) {
        if (c == 7) continue;  // the polarisation sense, a word
        if (!number(t[c], d[k++])) return false;
    }
    r.theta = d[0];
    r.phi = d[1];
    r.total_db = d[4];
    r.etheta_mag = d[7];
    r.etheta_phase_deg = d[8];
    return true;
}

enum class Table { None, Sources, Segments, Pattern };

}  // namespace

NecOutput parse_nec_output(const std::string& text) {
    NecOutput out;
    Table table = Table::None;
    bool in_rows = false;
    size_t pos = 0;
    auto fail = [&](std::string why) {
        out.ok = false;
        out.error = "nec2c's output cannot be read: " + std::move(why);
        return out;
    };
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        std::string_view line(text.data() + pos, nl - pos);
        pos = nl + 1;
        if (line.find("ANTENNA INPUT PARAMETERS") != std::string_view::npos) {
            out.runs.emplace_back();
            table = Table::Sources;
            in_rows = false;
            continue;
        }
        if (line.find("CURRENTS AND LOCATION") != std::string_view::npos) {
            if (out.runs.empty()) return fail("segment currents before any input parameters");
            if (!out.runs.back().segments.empty())
                return fail("a second table of segment currents in one run");
            table = Table::Segments;
            in_rows = false;
            continue;
        }
        if (line.find("RADIATION PATTERNS") != std::string_view::npos) {
            if (out.runs.empty()) return fail("a radiation pattern before any input parameters");
            table = Table::Pattern;
            in_rows = false;
            continue;
        }
        if (table == Table::None) continue;
        bool taken = false;
        // The table leaves None only once a run exists, since the two later headings are refused
        // while runs is empty, so back() has an element here.
        RunTables& run = out.runs.back();
        switch (table) {
            case Table::Sources: {
                SourceRow r;
                if ((taken = source_row(line, r))) run.sources.push_back(r);
                break;
            }
            case Table::Segments: {
                SegmentRow r;
                if ((taken = segment_row(line, r))) run.segments.push_back(r);
                break;
            }
            case Table::Pattern: {
                PatternRow r;
                if ((taken = pattern_row(line, r))) run.pattern.push_back(r);
                break;
            }
            case Table::None:
                break;
        }
        // Lines between the heading and the first row are refused too, but in_rows is still false
        // then, so the table stays open.
        if (taken) {
            in_rows = true;
        } else if (in_rows) {
            // The first line that is no row ends the table.
            table = Table::None;
            in_rows = false;
        }
    }
    if (out.runs.empty()) return fail("it holds no table of input parameters");
    // ok promises at least one run, not that its tables hold rows.
    out.ok = true;
    return out;
}

}  // namespace darock::mom
