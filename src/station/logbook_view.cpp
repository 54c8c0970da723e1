/*
 * Shows one pattern's logbook on the station screens and turns reading sets and events into the
 * text for it. logbook_view loads both from the database, merges them into one list and runs the
 * key loop; Enter opens a set in show_set, while V and A go through dialogues that write to the
 * database and report whether they changed it, after which the list is loaded afresh. The text
 * functions do no screen work: logbook_row and logbook_event_row give a single row,
 * reading_set_lines the full account with a mark for each line, which show_set then draws.
 */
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
#include "console/prompt.h"
#include "console/safe_text.h"
#include "insight/solver_fit.h"
#include "model/app.h"
#include "station/line_entry.h"
#include "station/proof_view.h"
#include "station/record.h"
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
    // Padding to 80 wipes whatever the row held before and carries the selection bar across the
    // whole width.
    t.resize(80, ' ');
    // Row 24's last cell would scroll a real terminal; the 80 cells are written and the
    // cursor moved back, as every full row here is.
    con.cputs(t);
    con.textattr(kNormal);
}

// Works on text already on the screen, so the row has to be put first.
void mark_run(Console& con, int x, int y, int n, LineMark m) {
    if (m == LineMark::kNone || n <= 0) return;
    con.do_revers(x, y, n);
    if (m == LineMark::kVariance) con.do_blink(x, y, n);
}

void show_set(App& app, const ReadingSet& r) {
    Console& con = app.con;
    std::vector<SetLine> lines = reading_set_lines(r, &app.station->pattern, 78);
    for (const std::string& d : rules_dates(*app.station->db, r))
        lines.push_back({d, LineMark::kNone});
    // UTF-8 (the solver's plus-minus sign, a note's letters) as the code page's bytes.
    for (SetLine& l : lines) l.text = screen_text(l.text);
    // Rows 3 to 24, scrolled with the arrows and pages when the set has more lines.
    const int rows = 22;
    int top = 0, n = static_cast<int>(lines.size());
    for (;;) {
        for (int y = 2; y <= 24; ++y) put_row(con, y, "", false);
        for (int i = 0; i < rows && top + i < n; ++i) {
            const SetLine& l = lines[static_cast<size_t>(top + i)];
            put_row(con, 3 + i, l.text, false);
            mark_run(con, 1, 3 + i, static_cast<int>(std::min<size_t>(l.text.size(), 80)), l.mark);
        }
        legend(con, n > rows
                        ? "PRESS: \x18 \x19 PgUp PgDn to scroll, Esc to return to the logbook < >"
                        : "PRESS: any key to return to the logbook < >");
        uint8_t k = con.getch();
        if (k != kExtended) {
            // A set that fits closes on any key; one that scrolls closes on Esc or Enter only, so
            // that a stray key does not lose the place.
            if (n <= rows || k == kEsc || k == kEnter) return;
            continue;
        }
        // The second byte is taken even when the set is about to close; left unread, it would
        // reach the logbook as a command.
        uint8_t c = con.getch();
        if (n <= rows) return;
        if (c == kUp) top = std::max(top - 1, 0);
        // n is greater than rows here, so n - rows is a positive last top: 30 lines stop at top 8,
        // with the last line on row 24.
        if (c == kDown) top = std::min(top + 1, n - rows);
        if (c == kPgUp) top = std::max(top - rows, 0);
        if (c == kPgDn) top = std::min(top + rows, n - rows);
    }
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
    // With nothing over or out, the row names the point with the highest percentage of its limit:
    // 62.0 at point 2 and 87.5 at point 5 give MP 5 AT 87.5 %.
    if (what.empty() && best_mp > 0) what = strprintf("MP %d AT %.1f %% ", best_mp, best);
    std::string row = r.time + "  ";
    std::string words = verdict_words(r.verdict);
    // A voided or superseded set no longer shows its findings: the reason or the successor's time
    // takes their place. Voided is asked first.
    if (r.voided()) {
        words = "VOIDED";
        what = r.void_reason + " ";
    } else if (r.superseded_by != 0) {
        words = "SUPERSEDED";
        what = "BY " + r.superseded_by_time + " ";
    }
    // 16 is the length of OUT OF TOLERANCE, the longest wording verdict_words has of its own, so
    // what follows lines up with the column headings.
    words.resize(16, ' ');
    row += words + "  " + what;
    if (!r.note.empty()) row += " " + r.note;
    // Converted before the cut, so that 80 counts code page bytes and no multi-byte UTF-8 letter
    // is split.
    return screen_text(row).substr(0, 80);
}

std::string logbook_event_row(const LogEvent& e) {
    std::string row = e.time + "  * " + event_text(e);
    for (char& c : row)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
    return row.substr(0, 80);
}

// Breaks text at blanks into lines of up to width bytes, the indent included; later lines start
// with indent blanks. Width 16 and indent 8 turn "  Note: alpha beta" into "  Note: alpha" and "
// beta", as 13 + 1 + 4 = 18 would not fit. Runs of blanks between words shrink to one, and text of
// blanks alone gives no line.
std::vector<std::string> wrap_words(const std::string& text, size_t width, size_t indent) {
    std::vector<std::string> out;
    if (width == 0) return out;
    if (indent >= width) indent = 0;  // room for at least one character a line
    std::string line, pad(indent, ' ');
    size_t room = width;
    auto flush = [&]() {
        out.push_back(line);
        line = pad;
        room = width;
    };
    // The text's own leading blanks stay: the first line's indent.
    size_t i = text.find_first_not_of(' ');
    if (i == std::string::npos) return out;
    line = text.substr(0, i);
    const size_t lead = i;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        size_t j = text.find(' ', i);
        std::string word = text.substr(i, j == std::string::npos ? std::string::npos : j - i);
        i = j == std::string::npos ? text.size() : j;
        if (word.empty()) continue;
        // A line is fresh while it holds its indent alone: the text's own lead on the first line,
        // the pad on later ones. A fresh line takes no blank before the word and is not flushed
        // empty.
        bool fresh = line.size() <= (out.empty() ? lead : indent);
        if (!fresh && line.size() + 1 + word.size() > room) flush();
        fresh = line.size() <= (out.empty() ? lead : indent);
        if (!fresh) line += ' ';
        // Only a word longer than a fresh line's room gets here; it is cut to fill the line and
        // goes on in the next. As indent is less than width, each later line takes at least one
        // byte and the loop ends.
        while (line.size() + word.size() > room) {
            size_t take = room - line.size();
            line += word.substr(0, take);
            word = word.substr(take);
            flush();
        }
        line += word;
    }
    if (line.size() > (out.empty() ? lead : indent)) out.push_back(line);
    return out;
}

std::vector<std::string> rules_lines(const std::string& verdict, size_t width) {
    std::string t;
    if (verdict == "at_variance")
        t = "RULES: substantially at variance: immediate correction; stop within 3 minutes "
            "unless power is cut enough (73.62(b))";
    else if (verdict == "out_of_tolerance")
        t = "RULES: log when the parameters left tolerance; within 24 hours measure and log "
            "every monitoring point; all points within limits: up to 30 days, an STA before "
            "then; any point over its limit: stop within 3 hours or reduce power (73.62(c), "
            "73.1350)";
    if (t.empty()) return {};
    // Seven is the length of "RULES: ", so later lines align under the first word after it.
    return wrap_words(t, width, 7);
}

// Builds the set's account from top to bottom: heading, history, note, the tables of points and
// towers from the stored verdict, descriptions, solver and rules. Nothing is judged again here;
// the marks follow the stored verdict texts and flags.
std::vector<SetLine> reading_set_lines(const ReadingSet& r, const Pattern* p, size_t width) {
    std::vector<SetLine> out;
    auto add = [&](const std::string& text, LineMark m = LineMark::kNone) {
        // Whatever text the file holds reaches the terminal as text.
        out.push_back({terminal_text(text), m});
    };
    SetVerdict v;
    if (!r.damage.empty() || !parse_verdict_json(r.verdict_json, v)) {
        add(damaged_row(r), LineMark::kOut);
        return out;
    }
    // A value that is absent prints as a dash, so that it is not mistaken for a zero.
    auto num = [](const std::optional<double>& x, const char* fmt) {
        return x ? strprintf(fmt, *x) : std::string("-");
    };
    auto add_wrapped = [&](const std::string& text, size_t indent) {
        for (const std::string& l : wrap_words(text, width, indent)) add(l);
    };
    std::string head = r.time + "  " + r.pattern + "  " + verdict_words(r.verdict);
    if (r.common_point_a) head += strprintf("  common point %.3f A", *r.common_point_a);
    add(head, r.verdict == "at_variance"        ? LineMark::kVariance
              : r.verdict == "out_of_tolerance" ? LineMark::kOut
                                                : LineMark::kNone);
    if (r.voided()) add_wrapped("  VOIDED " + r.void_time + ": " + r.void_reason, 4);
    if (r.superseded_by != 0) add("  SUPERSEDED by the set of " + r.superseded_by_time);
    if (r.supersedes != 0) add("  Supersedes the set of " + r.supersedes_time);
    if (!r.note.empty()) add_wrapped("  Note: " + r.note, 8);
    if (!v.mps.empty()) {
        add("  MP   FIELD   LIMIT  % LIMIT   /REF  VERDICT");
        // The variance flag is asked before the verdict word, so a point that is over and at
        // variance gets the stronger mark.
        for (const MpVerdict& m : v.mps)
            add(strprintf("  %-3d %7.2f %7s %8s %6s  %s%s", m.mp, m.field,
                          num(m.limit, "%.2f").c_str(), num(m.pct_of_limit, "%.1f").c_str(),
                          num(m.ratio_to_reference, "%.3f").c_str(), m.verdict.c_str(),
                          m.variance ? ", at variance" : ""),
                m.variance            ? LineMark::kVariance
                : m.verdict == "over" ? LineMark::kOut
                                      : LineMark::kNone);
    }
    if (!v.towers.empty()) {
        add("  TWR  RATIO   DEV %   PHASE  DEV DEG  VERDICT");
        for (const TowerVerdict& t : v.towers)
            add(strprintf("  %-3d %6s %7s %7s %8s  %s", t.tower, num(t.ratio, "%.3f").c_str(),
                          num(t.ratio_dev_pct, "%+.1f").c_str(), num(t.phase, "%.1f").c_str(),
                          num(t.phase_dev_deg, "%+.1f").c_str(), t.verdict.c_str()),
                t.verdict == "variance" ? LineMark::kVariance
                : t.verdict == "out"    ? LineMark::kOut
                                        : LineMark::kNone);
    }
    // p may be null, and then the descriptions are left out. Only points present in the verdict
    // are described.
    if (p != nullptr) {
        for (const MpVerdict& m : v.mps)
            for (const StationMp& q : p->mps)
                if (q.n == m.mp && !q.description.empty())
                    add_wrapped(strprintf("  MP %d: ", q.n) + q.description, 8);
    }
    if (r.solve) add_wrapped("  Solver: " + verdict_line(*r.solve, "\u00B1"), 10);
    if (r.live())
        for (const std::string& l : rules_lines(r.verdict, width)) add(l);
    return out;
}

std::string reading_set_text(const ReadingSet& r, const Pattern* p) {
    std::string s;
    for (const SetLine& l : reading_set_lines(r, p)) s += l.text + "\n";
    return s;
}

namespace {

// One line of the list: a reading set or an event.
struct Entry {
    // Exactly one of the two is set. Both point into the vectors logbook_view owns, so loading
    // those again invalidates the entries and the list must be rebuilt with them.
    const ReadingSet* set = nullptr;
    const LogEvent* event = nullptr;
    const std::string& time() const { return set ? set->time : event->time; }
};

void say(Console& con, const std::string& text, bool bad) {
    say_whole(con, text, bad);
}

// V on a set: the reason, then Y. True when the set was voided.
bool void_dialogue(App& app, const ReadingSet& r) {
    Console& con = app.con;
    StationSession& s = *app.station;
    if (s.db->read_only()) {
        say(con, kStationReadOnlyMsg, true);
        return false;
    }
    if (!r.live()) {
        say(con, kNotLiveMsg, true);
        return false;
    }
    auto reason = ask(con, strprintf(kVoidReasonPrompt, r.time.c_str()), 50);
    if (!reason) return false;
    // A reason of blanks alone ends the dialogue with a beep; nothing is stored without a reason.
    if (reason->find_first_not_of(' ') == std::string::npos) {
        con.beep();
        return false;
    }
    if (yes_or_no(con, strprintf(kVoidQuestion, r.time.c_str())) != YesNo::kYes) return false;
    if (!s.db->void_reading(r.id, now_minute(), *reason)) {
        say(con, strprintf(kStationWriteFailMsg, s.db->error().c_str()), true);
        return false;
    }
    // r belongs to the caller's list and is still whole here, because the reload comes only after
    // this returns true.
    say(con, strprintf(kVoidedMsg, r.time.c_str()), false);
    return true;
}

// A: the event's kind, time and what it holds, then Y. True when it was stored.
bool event_dialogue(App& app) {
    Console& con = app.con;
    StationSession& s = *app.station;
    if (s.db->read_only()) {
        say(con, kStationReadOnlyMsg, true);
        return false;
    }
    con.clr_cmd_line();
    con.rev_printf(kEventKindPrompt);
    con.puts("\b\b");
    uint8_t k = con.getch();
    if (k == kExtended) {
        con.getch();
        return false;
    }
    if (k < '1' || k > '4') return false;
    LogEvent e;
    // Keys 1 to 4 become the values 0 to 3, so the prompt's order has to match the order of
    // EventKind.
    e.kind = static_cast<EventKind>(k - '1');
    // Read once, so the default time, the check for a time too far ahead and record_event all use
    // the same minute.
    std::string now = now_minute();
    e.time = now;
    for (;;) {
        auto t = ask(con, strprintf(kEventTimePrompt, now.c_str()), 16);
        if (!t) return false;
        if (t->find_first_not_of(' ') == std::string::npos) break;
        // canonical_time is called only on text that valid_time has accepted; a refused time beeps
        // and is asked again.
        if (valid_time(*t) && !too_far_ahead(canonical_time(*t), now)) {
            e.time = canonical_time(*t);
            break;
        }
        con.beep();
    }
    if (e.kind == EventKind::Adjustment) {
        for (;;) {
            auto t = ask(con, kEventTowerPrompt, 2);
            if (!t) return false;
            auto n = entry_number(*t);
            // Compared with its floor before the cast: 2.5 is refused rather than cut to tower 2.
            if (n && *n == std::floor(*n) && *n >= 1 && *n <= kMaxTowers) {
                e.tower = static_cast<int>(*n);
                break;
            }
            con.beep();
        }
        for (;;) {
            con.clr_cmd_line();
            con.rev_printf(kEventQuantityPrompt);
            con.puts("\b\b");
            uint8_t q = con.getch();
            if (q == kEsc) return false;
            if (q == 'r' || q == 'R' || q == 'p' || q == 'P') {
                e.quantity = q == 'r' || q == 'R' ? "ratio" : "phase";
                break;
            }
            if (q == kExtended) con.getch();
            con.beep();
        }
        for (const char* prompt : {kEventFromPrompt, kEventToPrompt}) {
            // One loop serves both prompts; the pointer tells which it is. The from value may be
            // left blank and then stays unset, the to value has to be a number.
            std::optional<double>& into = prompt == kEventFromPrompt ? e.from : e.to;
            for (;;) {
                auto t = ask(con, prompt, 12);
                if (!t) return false;
                if (prompt == kEventFromPrompt && t->find_first_not_of(' ') == std::string::npos)
                    break;
                if ((into = entry_number(*t))) break;
                con.beep();
            }
        }
    }
    auto note = ask(con, kEventNotePrompt, 60);
    if (!note) return false;
    e.note = *note;
    con.clr_cmd_line();
    if (yes_or_no(con, kEventSaveQuestion) != YesNo::kYes) return false;
    std::string why;
    if (!record_event(*s.db, s.pattern, e, now, why)) {
        say(con, strprintf(kStationWriteFailMsg, why.c_str()), true);
        return false;
    }
    // Cut to 79 so that say_whole keeps it on row 25 alone.
    say(con, strprintf(kEventSavedMsg, event_text(e).c_str()).substr(0, 79), false);
    return true;
}

}  // namespace

void logbook_view(App& app) {
    Console& con = app.con;
    StationSession& s = *app.station;
    std::vector<ReadingSet> sets;
    std::vector<LogEvent> events;
    std::vector<Entry> list;
    std::vector<std::string> rows;
    std::vector<bool> made;
    int live = 0;
    // The list newest first, the events between the sets (an event after the sets of its
    // minute).
    auto load = [&]() {
        if (!s.db->load_readings(s.pattern.name, "", "", sets) ||
            !s.db->load_events(s.pattern.name, "", "", events)) {
            say(con, strprintf("!!! %s !!!", s.db->error().c_str()), true);
            return false;
        }
        list.clear();
        size_t i = 0, j = 0;
        while (i < sets.size() || j < events.size()) {
            if (j >= events.size() || (i < sets.size() && sets[i].time <= events[j].time))
                list.push_back({&sets[i++], nullptr});
            else
                list.push_back({nullptr, &events[j++]});
        }
        // The merge above runs oldest first, a set before an event of its minute; turned round,
        // the event stands above it: a 10:05 set and a 10:05 event list as event, set.
        std::reverse(list.begin(), list.end());
        rows.assign(list.size(), std::string());
        made.assign(list.size(), false);
        live = 0;
        for (const ReadingSet& r : sets) live += r.live() ? 1 : 0;
        return true;
    };
    // Before push_scrn, so a failed load can return without a pop_scrn.
    if (!load()) return;
    // A row's text is worked out when it first shows: ten years of sets open at once.
    auto row_text = [&](int k) -> const std::string& {
        size_t i = static_cast<size_t>(k);
        if (!made[i]) {
            rows[i] = list[i].set ? logbook_row(*list[i].set) : logbook_event_row(*list[i].event);
            made[i] = true;
        }
        return rows[i];
    };
    con.push_scrn();
    con.textattr(kNormal);
    con.clrscr();
    int top = 0, sel = 0;
    for (;;) {
        int n = static_cast<int>(list.size());
        title(con,
              strprintf("LOGBOOK  %s  PATTERN %s  %d READING SET%s", s.station.call_sign.c_str(),
                        s.pattern.name.c_str(), live, live == 1 ? "" : "S"));
        put_row(con, 2,
                "TIME              VERDICT           NOT IN TOLERANCE (OR HIGHEST MP)  NOTE",
                false);
        for (int i = 0; i < kLogbookRows; ++i) {
            int k = top + i;
            put_row(con, 3 + i, k < n ? row_text(k) : (k == 0 ? "No reading sets yet." : ""),
                    k < n && k == sel);
            // The verdict of a standing set not in tolerance, marked in its column.
            const ReadingSet* r = k < n ? list[static_cast<size_t>(k)].set : nullptr;
            // The selected row is left out, being in reverse video already. Column 19 follows the
            // 16 characters of the time and two blanks.
            if (r != nullptr && k != sel && r->live() && r->verdict != "in_tolerance")
                mark_run(con, 19, 3 + i, static_cast<int>(verdict_words(r->verdict).size()),
                         r->verdict == "at_variance" ? LineMark::kVariance : LineMark::kOut);
        }
        legend(con, kLogbookLegend);
        uint8_t key = con.getch();
        if (key == kEsc || key == 'q' || key == 'Q') break;
        if (key == kEnter) {
            if (n > 0 && list[static_cast<size_t>(sel)].set)
                show_set(app, *list[static_cast<size_t>(sel)].set);
            continue;
        }
        if (key == 'v' || key == 'V' || key == 'a' || key == 'A') {
            bool changed = false;
            if (key == 'a' || key == 'A') {
                changed = event_dialogue(app);
            } else if (n == 0 || !list[static_cast<size_t>(sel)].set) {
                say(con, kNotASetMsg, true);
            } else {
                changed = void_dialogue(app, *list[static_cast<size_t>(sel)].set);
            }
            if (changed) {
                // The entry under the cursor stays under it.
                std::string at = n > 0 ? list[static_cast<size_t>(sel)].time() : "";
                // After a failed load the list may point at entries that are gone, so the view
                // closes instead of drawing it.
                if (!load()) break;
                n = static_cast<int>(list.size());
                sel = 0;
                while (sel + 1 < n && list[static_cast<size_t>(sel)].time() > at) ++sel;
                // Moves the window just far enough to hold the selection: at its top when that
                // lies above, on its last row when below.
                if (sel < top) top = sel;
                if (sel >= top + kLogbookRows) top = sel - kLogbookRows + 1;
            }
            continue;
        }
        // The constant is compared with an upper-case key, so it has to be upper case itself.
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
                // With an empty list n - 1 is -1; the inner max keeps the selection at 0.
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
    // Every way out of the loop is a break, so this always matches the push_scrn above.
    con.pop_scrn();
}

}  // namespace darock
