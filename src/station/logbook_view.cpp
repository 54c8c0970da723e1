#include "station/logbook_view.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <vector>

#include "console/console.h"
#include "console/keys.h"
#include "console/safe_text.h"
#include "model/app.h"
#include "station/proof_view.h"
#include "station/station_session.h"
#include "station/verdict.h"

namespace darock {

namespace {

// Row 25 of the station screens: the legend in reverse video, the cursor in its brackets.
void legend(Console& con, const char* text) {
    con.clr_cmd_line();
    con.rev_printf(text);
    con.puts("\b\b");
}

void title(Console& con, const std::string& text) {
    con.gotoxy(1, 1);
    con.clreol();
    std::string t = text.substr(0, 80);
    con.gotoxy(1 + static_cast<int>(80 - t.size()) / 2, 1);
    con.textattr(kReverse);
    con.cputs(t);
    con.textattr(kNormal);
}

void put_row(Console& con, int y, const std::string& text, bool selected) {
    con.gotoxy(1, y);
    con.textattr(selected ? kReverse : kNormal);
    std::string t = text.substr(0, 80);
    t.resize(80, ' ');
    // Row 24's last cell would scroll a real terminal; the 80 cells are written and the
    // cursor moved back, as every full row here is.
    con.cputs(t);
    con.textattr(kNormal);
}

void show_set(App& app, const ReadingSet& r) {
    Console& con = app.con;
    for (int y = 2; y <= 24; ++y) put_row(con, y, "", false);
    std::string text = reading_set_text(r);
    int y = 3;
    size_t from = 0;
    while (from < text.size() && y <= 24) {
        size_t nl = text.find('\n', from);
        std::string line =
            text.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
        // UTF-8 (the solver's plus-minus sign, a note's letters) as the code page's bytes.
        put_row(con, y++, screen_text(line), false);
        if (nl == std::string::npos) break;
        from = nl + 1;
    }
    legend(con, "PRESS: any key to return to the logbook < >");
    uint8_t k = con.getch();
    if (k == kExtended) con.getch();
}

}  // namespace

std::string verdict_words(const std::string& verdict) {
    if (verdict == "in_tolerance") return "IN TOLERANCE";
    if (verdict == "out_of_tolerance") return "OUT OF TOLERANCE";
    if (verdict == "at_variance") return "AT VARIANCE";
    return verdict;
}

std::string damaged_row(const ReadingSet& r) {
    return "SET " + r.time + ": DAMAGED RECORD";
}

std::string logbook_row(const ReadingSet& r) {
    SetVerdict v;
    if (!r.damage.empty() || !parse_verdict_json(r.verdict_json, v))
        return screen_text(damaged_row(r)).substr(0, 80);
    std::string what;
    double best = -1;
    int best_mp = 0;
    for (const MpVerdict& m : v.mps) {
        if (m.verdict == "over") what += strprintf("MP %d OVER ", m.mp);
        if (m.pct_of_limit && *m.pct_of_limit > best) {
            best = *m.pct_of_limit;
            best_mp = m.mp;
        }
    }
    for (const TowerVerdict& t : v.towers)
        if (t.verdict == "out" || t.verdict == "variance")
            what += strprintf("TWR %d %s ", t.tower, t.verdict == "out" ? "OUT" : "VARIANCE");
    if (what.empty() && best_mp > 0) what = strprintf("MP %d AT %.1f %% ", best_mp, best);
    std::string row = r.time + "  ";
    std::string words = verdict_words(r.verdict);
    words.resize(16, ' ');
    row += words + "  " + what;
    if (!r.note.empty()) row += " " + r.note;
    return screen_text(row).substr(0, 80);
}

std::string reading_set_text(const ReadingSet& r) {
    SetVerdict v;
    if (!r.damage.empty() || !parse_verdict_json(r.verdict_json, v))
        return terminal_text(damaged_row(r)) + "\n";
    auto num = [](const std::optional<double>& x, const char* fmt) {
        return x ? strprintf(fmt, *x) : std::string("-");
    };
    std::string s = r.time + "  " + r.pattern + "  " + verdict_words(r.verdict);
    if (r.common_point_a) s += strprintf("  common point %.3f A", *r.common_point_a);
    s += "\n";
    if (!r.note.empty()) s += "  Note: " + r.note + "\n";
    if (!v.mps.empty()) {
        s += "  MP   FIELD   LIMIT  % LIMIT   /REF  VERDICT\n";
        for (const MpVerdict& m : v.mps)
            s += strprintf("  %-3d %7.2f %7s %8s %6s  %s\n", m.mp, m.field,
                           num(m.limit, "%.2f").c_str(), num(m.pct_of_limit, "%.1f").c_str(),
                           num(m.ratio_to_reference, "%.3f").c_str(), m.verdict.c_str());
    }
    if (!v.towers.empty()) {
        s += "  TWR  RATIO   DEV %   PHASE  DEV DEG  VERDICT\n";
        for (const TowerVerdict& t : v.towers)
            s += strprintf("  %-3d %6s %7s %7s %8s  %s\n", t.tower, num(t.ratio, "%.3f").c_str(),
                           num(t.ratio_dev_pct, "%+.1f").c_str(), num(t.phase, "%.1f").c_str(),
                           num(t.phase_dev_deg, "%+.1f").c_str(), t.verdict.c_str());
    }
    if (!r.solve_json.empty()) {
        nlohmann::json sv = nlohmann::json::parse(r.solve_json, nullptr, false);
        if (sv.is_object() && sv.contains("text") && sv["text"].is_string())
            s += "  Solver: " + sv["text"].get<std::string>() + "\n";
        else if (sv.is_object() && sv.contains("verdict") && sv["verdict"].is_string())
            s += "  Solver: " + sv["verdict"].get<std::string>() + "\n";
    }
    // Whatever text the file holds reaches the terminal as text; the line ends are ours.
    std::string out;
    size_t from = 0;
    for (size_t nl; (nl = s.find('\n', from)) != std::string::npos; from = nl + 1)
        out += terminal_text(std::string_view(s).substr(from, nl - from)) + "\n";
    return out;
}

void logbook_view(App& app) {
    Console& con = app.con;
    StationSession& s = *app.station;
    auto failed = [&] {
        con.beep();
        con.clr_cmd_line();
        con.message_pause(strprintf("!!! %s !!!", s.db->error().c_str()).substr(0, 79));
    };
    int64_t count = 0;
    if (!s.db->count_readings_of(s.pattern.name, count)) return failed();
    // The sets are read a page at a time, newest first, as the list comes to them: the first
    // page shows as soon as a century of sets as one.
    constexpr int kPage = 4 * kLogbookRows;
    std::map<int64_t, std::vector<ReadingSet>> pages;
    std::map<int64_t, std::string> rows;
    ReadingSet none;
    bool read_ok = true;
    auto set_at = [&](int k) -> const ReadingSet& {
        int64_t page = k / kPage;
        auto it = pages.find(page);
        if (it == pages.end()) {
            std::vector<ReadingSet> got;
            if (!s.db->newest_readings(s.pattern.name, page * kPage, kPage, got)) read_ok = false;
            it = pages.emplace(page, std::move(got)).first;
        }
        size_t i = static_cast<size_t>(k % kPage);
        return i < it->second.size() ? it->second[i] : none;
    };
    auto row_text = [&](int k) -> const std::string& {
        auto it = rows.find(k);
        if (it == rows.end()) it = rows.emplace(k, logbook_row(set_at(k))).first;
        return it->second;
    };
    con.push_scrn();
    con.textattr(kNormal);
    con.clrscr();
    int n = static_cast<int>(std::min<int64_t>(count, INT_MAX));
    int top = 0, sel = 0;
    for (;;) {
        std::string t =
            strprintf("LOGBOOK  %s  PATTERN %s  %d READING SET%s", s.station.call_sign.c_str(),
                      s.pattern.name.c_str(), n, n == 1 ? "" : "S");
        title(con, screen_text(t));
        put_row(con, 2,
                "TIME              VERDICT           NOT IN TOLERANCE (OR HIGHEST MP)  NOTE",
                false);
        for (int i = 0; i < kLogbookRows; ++i) {
            int k = top + i;
            put_row(con, 3 + i, k < n ? row_text(k) : (k == 0 ? "No reading sets yet." : ""),
                    k < n && k == sel);
        }
        if (!read_ok) {
            failed();  // a page the file would not give: its rows show as damaged
            read_ok = true;
        }
        legend(con, kLogbookLegend);
        uint8_t key = con.getch();
        if (key == kEsc || key == 'q' || key == 'Q') break;
        if (key == kEnter) {
            if (n > 0) show_set(app, set_at(sel));
            continue;
        }
        if (std::toupper(key) == kProofViewKey) {
            proof_view(app);
            continue;
        }
        if (key != kExtended) {
            con.beep();
            continue;
        }
        switch (con.getch()) {
            case kUp:
                sel = std::max(sel - 1, 0);
                break;
            case kDown:
                sel = std::min(sel + 1, std::max(n - 1, 0));
                break;
            case kPgUp:
                sel = std::max(sel - kLogbookRows, 0);
                break;
            case kPgDn:
                sel = std::min(sel + kLogbookRows, std::max(n - 1, 0));
                break;
            case kHome:
                sel = 0;
                break;
            case kEnd:
                sel = std::max(n - 1, 0);
                break;
            default:
                con.beep();
                break;
        }
        if (sel < top) top = sel;
        if (sel >= top + kLogbookRows) top = sel - kLogbookRows + 1;
    }
    con.pop_scrn();
}

}  // namespace darock
