#include "station/logbook_view.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

#include "console/console.h"
#include "console/keys.h"
#include "model/app.h"
#include "station/proof_view.h"
#include "station/station_session.h"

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
        // The solver writes its plus-minus sign in UTF-8; the screen speaks code page 437.
        for (size_t pm; (pm = line.find("\u00B1")) != std::string::npos;)
            line.replace(pm, 2, "\xF1");
        put_row(con, y++, line, false);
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

std::string logbook_row(const ReadingSet& r) {
    nlohmann::json v = nlohmann::json::parse(r.verdict_json, nullptr, false);
    std::string what;
    double best = -1;
    int best_mp = 0;
    if (v.is_object()) {
        for (const auto& m : v["mps"]) {
            std::string mv = m["verdict"].get<std::string>();
            if (mv == "over") what += strprintf("MP %d OVER ", m["mp"].get<int>());
            if (m["pct_of_limit"].is_number() && m["pct_of_limit"].get<double>() > best) {
                best = m["pct_of_limit"].get<double>();
                best_mp = m["mp"].get<int>();
            }
        }
        for (const auto& t : v["towers"]) {
            std::string tv = t["verdict"].get<std::string>();
            if (tv == "out" || tv == "variance")
                what += strprintf("TWR %d %s ", t["tower"].get<int>(),
                                  tv == "out" ? "OUT" : "VARIANCE");
        }
    }
    if (what.empty() && best_mp > 0) what = strprintf("MP %d AT %.1f %% ", best_mp, best);
    std::string row = r.time + "  ";
    std::string words = verdict_words(r.verdict);
    words.resize(16, ' ');
    row += words + "  " + what;
    if (!r.note.empty()) row += " " + r.note;
    for (char& c : row)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
    return row.substr(0, 80);
}

std::string reading_set_text(const ReadingSet& r) {
    nlohmann::json v = nlohmann::json::parse(r.verdict_json, nullptr, false);
    auto num = [](const nlohmann::json& x, const char* fmt) {
        return x.is_number() ? strprintf(fmt, x.get<double>()) : std::string("-");
    };
    std::string s = r.time + "  " + r.pattern + "  " + verdict_words(r.verdict);
    if (r.common_point_a) s += strprintf("  common point %.3f A", *r.common_point_a);
    s += "\n";
    if (!r.note.empty()) s += "  Note: " + r.note + "\n";
    if (v.is_object() && !v["mps"].empty()) {
        s += "  MP   FIELD   LIMIT  % LIMIT   /REF  VERDICT\n";
        for (const auto& m : v["mps"])
            s += strprintf("  %-3d %7.2f %7s %8s %6s  %s\n", m["mp"].get<int>(),
                           m["field_mv_m"].get<double>(), num(m["limit_mv_m"], "%.2f").c_str(),
                           num(m["pct_of_limit"], "%.1f").c_str(),
                           num(m["ratio_to_reference"], "%.3f").c_str(),
                           m["verdict"].get<std::string>().c_str());
    }
    if (v.is_object() && !v["towers"].empty()) {
        s += "  TWR  RATIO   DEV %   PHASE  DEV DEG  VERDICT\n";
        for (const auto& t : v["towers"])
            s += strprintf(
                "  %-3d %6s %7s %7s %8s  %s\n", t["tower"].get<int>(),
                num(t["ratio"], "%.3f").c_str(), num(t["ratio_dev_pct"], "%+.1f").c_str(),
                num(t["phase_deg"], "%.1f").c_str(), num(t["phase_dev_deg"], "%+.1f").c_str(),
                t["verdict"].get<std::string>().c_str());
    }
    if (!r.solve_json.empty()) {
        nlohmann::json sv = nlohmann::json::parse(r.solve_json, nullptr, false);
        if (sv.is_object() && sv.contains("text") && sv["text"].is_string())
            s += "  Solver: " + sv["text"].get<std::string>() + "\n";
        else if (sv.is_object() && sv.contains("verdict") && sv["verdict"].is_string())
            s += "  Solver: " + sv["verdict"].get<std::string>() + "\n";
    }
    return s;
}

void logbook_view(App& app) {
    Console& con = app.con;
    StationSession& s = *app.station;
    std::vector<ReadingSet> sets;
    if (!s.db->load_readings(s.pattern.name, "", "", sets)) {
        con.beep();
        con.clr_cmd_line();
        con.message_pause(strprintf("!!! %s !!!", s.db->error().c_str()).substr(0, 79));
        return;
    }
    std::reverse(sets.begin(), sets.end());
    // A row's text is worked out when it first shows: ten years of sets open at once.
    std::vector<std::string> rows(sets.size());
    std::vector<bool> made(sets.size(), false);
    auto row_text = [&](int k) -> const std::string& {
        size_t i = static_cast<size_t>(k);
        if (!made[i]) {
            rows[i] = logbook_row(sets[i]);
            made[i] = true;
        }
        return rows[i];
    };
    con.push_scrn();
    con.textattr(kNormal);
    con.clrscr();
    int n = static_cast<int>(rows.size());
    int top = 0, sel = 0;
    for (;;) {
        title(con,
              strprintf("LOGBOOK  %s  PATTERN %s  %d READING SET%s", s.station.call_sign.c_str(),
                        s.pattern.name.c_str(), n, n == 1 ? "" : "S"));
        put_row(con, 2,
                "TIME              VERDICT           NOT IN TOLERANCE (OR HIGHEST MP)  NOTE",
                false);
        for (int i = 0; i < kLogbookRows; ++i) {
            int k = top + i;
            put_row(con, 3 + i, k < n ? row_text(k) : (k == 0 ? "No reading sets yet." : ""),
                    k < n && k == sel);
        }
        legend(con, kLogbookLegend);
        uint8_t key = con.getch();
        if (key == kEsc || key == 'q' || key == 'Q') break;
        if (key == kEnter) {
            if (n > 0) show_set(app, sets[static_cast<size_t>(sel)]);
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
