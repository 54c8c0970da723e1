#include "station/reading_form.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analysis_screen.h"
#include "console/console.h"
#include "console/prompt.h"
#include "console/safe_text.h"
#include "model/app.h"
#include "model/reading_bounds.h"
#include "station/line_entry.h"
#include "station/logbook_view.h"
#include "station/record.h"
#include "station/station_session.h"
#include "station/verdict.h"

namespace darock {

namespace {

struct Form {
    App& app;
    StationSession& s;
    ReadingSet r;
    std::vector<std::optional<double>> mp;     // by MP index in the pattern
    std::vector<std::optional<double>> ratio;  // by tower index
    std::vector<std::optional<double>> phase;
    bool touched = false;  // anything typed that a discard would lose
};

// A row of UTF-8 text (the call sign, a description, the note as the file has them).
void row(Console& con, int y, const std::string& text, uint8_t attr = kNormal) {
    con.gotoxy(1, y);
    con.textattr(attr);
    std::string t = screen_text(text).substr(0, 80);
    t.resize(80, ' ');
    con.cputs(t);
    con.textattr(kNormal);
}

std::string opt(const std::optional<double>& x, const char* fmt) {
    return x ? strprintf(fmt, *x) : std::string("");
}

// The set as typed so far.
ReadingSet gather(const Form& f) {
    ReadingSet r = f.r;
    r.mps.clear();
    r.towers.clear();
    for (size_t i = 0; i < f.mp.size(); ++i)
        if (f.mp[i]) r.mps.push_back({f.s.pattern.mps[i].n, *f.mp[i]});
    for (size_t i = 0; i < f.ratio.size(); ++i)
        if (f.ratio[i] || f.phase[i])
            r.towers.push_back({f.s.pattern.towers[i].n, f.ratio[i], f.phase[i]});
    return r;
}

// Columns x to 80 of row y: blinking reverse video at variance, reverse video out.
void mark(Console& con, int x, int y, bool variance, bool out) {
    if (!variance && !out) return;
    con.do_revers(x, y, 81 - x);
    if (variance) con.do_blink(x, y, 81 - x);
}

// Every row of the form from what is typed, the verdicts worked out again; row 14 the full
// description of the MP being typed.
void draw(Form& f, int at) {
    Console& con = f.app.con;
    const Pattern& p = f.s.pattern;
    ReadingSet r = gather(f);
    SetVerdict v = judge(p, r);
    row(con, 1,
        strprintf("  NEW READING SET   %s   PATTERN %s", f.s.station.call_sign.c_str(),
                  p.name.c_str()),
        kReverse);
    row(con, kFormTimeRow, "  TIME: " + f.r.time);
    row(con, kFormMpHead,
        "  MP  BEARING  DESCRIPTION            LIMIT    FIELD   % LIMIT   /REF  VERDICT");
    for (size_t i = 0; i < 10; ++i) {
        if (i >= p.mps.size()) {
            row(con, kFormMpRow0 + static_cast<int>(i), "");
            continue;
        }
        const StationMp& m = p.mps[i];
        std::string pct, ref, word;
        bool variance = false;
        for (const MpVerdict& mv : v.mps)
            if (mv.mp == m.n) {
                pct = opt(mv.pct_of_limit, "%.1f");
                ref = opt(mv.ratio_to_reference, "%.3f");
                word = mv.verdict;
                variance = mv.variance;
            }
        std::string desc = utf8_to_cp437_text(m.description).substr(0, 20);
        desc = cp437_text_to_utf8(desc);
        row(con, kFormMpRow0 + static_cast<int>(i),
            strprintf("  %-3d %7.1f  %-20s %8s %8s %9s %6s  %s", m.n, m.bearing, desc.c_str(),
                      opt(m.limit, "%.2f").c_str(), opt(f.mp[i], "%.2f").c_str(), pct.c_str(),
                      ref.c_str(), word.c_str()));
        // From the field to the verdict: reverse video over the limit, blinking at variance.
        mark(con, 46, kFormMpRow0 + static_cast<int>(i), variance, word == "over");
    }
    row(con, kFormTowerHead,
        "  TWR  LIC RATIO  LIC PHASE    RATIO    DEV %    PHASE  DEV DEG  VERDICT");
    for (size_t i = 0; i < 6; ++i) {
        if (i >= p.towers.size()) {
            row(con, kFormTowerRow0 + static_cast<int>(i), "");
            continue;
        }
        const StationTower& t = p.towers[i];
        std::string rd, pd, word;
        for (const TowerVerdict& tv : v.towers)
            if (tv.tower == t.n) {
                rd = opt(tv.ratio_dev_pct, "%+.1f");
                pd = opt(tv.phase_dev_deg, "%+.1f");
                word = tv.verdict;
            }
        row(con, kFormTowerRow0 + static_cast<int>(i),
            strprintf("  %-3d %9s  %9s %8s %8s %8s %8s  %s", t.n,
                      opt(t.monitor_ratio, "%.3f").c_str(), opt(t.monitor_phase, "%.1f").c_str(),
                      opt(f.ratio[i], "%.3f").c_str(), rd.c_str(), opt(f.phase[i], "%.1f").c_str(),
                      pd.c_str(), word.c_str()));
        mark(con, 28, kFormTowerRow0 + static_cast<int>(i), word == "variance", word == "out");
    }
    row(con, kFormExtraRow,
        "  COMMON POINT: " + (f.r.common_point_a ? strprintf("%.3f A", *f.r.common_point_a) : "") +
            "   NOTE: " + f.r.note);
    std::string desc_row;
    if (at >= 1 && at <= static_cast<int>(p.mps.size())) {
        const StationMp& m = p.mps[static_cast<size_t>(at - 1)];
        desc_row = strprintf("  MP %d: ", m.n) + m.description;
        for (char& c : desc_row)
            if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
    }
    // (The set's view has every description whole, however long.)
    row(con, kFormMpRow0 + 10, desc_row);
    bool any = !r.mps.empty() || !r.towers.empty();
    row(con, kFormVerdictRow,
        any ? "  SET: " + verdict_words(v.verdict) : "  SET: (no reading yet)",
        any && v.verdict != "in_tolerance" ? kBright : kNormal);
}

// Row 15 while the form would lose what was typed.
void unsaved(Form& f, bool on) {
    unsaved_line(f.app.con, on);
}

// Esc in an entry: true when the user agrees to drop the set (at once when nothing is typed).
bool discard(Form& f) {
    if (!f.touched) return true;
    unsaved(f, true);
    YesNo a = yes_or_no(f.app.con, kFormDiscardQuestion);
    unsaved(f, false);
    return a == YesNo::kYes;
}

enum class Step { kNext, kAgain, kBack, kQuit };

// One value within the bounds `ok` gives: Enter on nothing keeps it as it was; a bad number
// beeps and asks again; Esc goes back a value. A value beyond three times its limit
// (`implausible`) is asked about first.
Step number_entry(Form& f, const std::string& prompt, std::optional<double>& into,
                  bool (*ok)(double), const std::function<bool(double)>& implausible = {}) {
    Console& con = f.app.con;
    auto text = ask(con, prompt, 12);
    if (!text) return Step::kBack;
    if (text->find_first_not_of(' ') == std::string::npos) return Step::kNext;
    auto x = entry_number(*text);
    if (!x || !ok(*x)) {
        con.beep();
        return Step::kAgain;
    }
    if (implausible && implausible(*x) &&
        yes_or_no(con, strprintf(kFormReallyQuestion, *x)) != YesNo::kYes)
        return Step::kAgain;
    into = x;
    f.touched = true;
    return Step::kNext;
}

}  // namespace

void reading_form(App& app) {
    Console& con = app.con;
    StationSession& s = *app.station;
    if (s.db->read_only()) {
        con.beep();
        con.clr_cmd_line();
        con.message_pause(kStationReadOnlyMsg);
        return;
    }
    refresh_licence(app);
    Form f{app, s, {}, {}, {}, {}, false};
    f.r.pattern = s.pattern.name;
    f.r.time = now_minute();
    f.mp.assign(s.pattern.mps.size(), std::nullopt);
    f.ratio.assign(s.pattern.towers.size(), std::nullopt);
    f.phase.assign(s.pattern.towers.size(), std::nullopt);
    con.push_scrn();
    con.textattr(kNormal);
    con.clrscr();

    // The entries in order: time, the MPs, each tower's ratio and phase, current, note.
    const int n_mp = static_cast<int>(f.mp.size()), n_tw = static_cast<int>(f.ratio.size());
    const int last = n_mp + 2 * n_tw + 2;  // the note
    int i = 0;
    bool saved = false;
    while (!saved) {
        draw(f, i);
        if (i > last) {
            ReadingSet r = gather(f);
            if (r.mps.empty() && r.towers.empty()) {
                con.beep();
                con.clr_cmd_line();
                con.message_pause(kFormEmptyMsg);
                i = 1;
                if (!f.touched && discard(f)) break;
                continue;
            }
            YesNo a = yes_or_no(con, kFormSaveQuestion);
            if (a != YesNo::kYes) {
                if (discard(f)) break;
                continue;
            }
            std::string why;
            // Each value beyond three times its limit was asked about as it was typed.
            RecordOptions o;
            o.force = true;
            if (!record_reading(*s.db, s.station, s.pattern, r, why, o)) {
                say_whole(con, strprintf(kStationWriteFailMsg, why.c_str()), true);
                // Back to the time when its minute is taken; otherwise the save question again.
                if (s.db->last_status() == StationDb::Status::kDuplicate) i = 0;
                continue;
            }
            // Today's readings are the S command's too.
            for (const MpReading& q : r.mps) {
                app.st.reading[q.mp] = q.field;
                app.st.have_reading[q.mp] = true;
            }
            con.clr_cmd_line();
            con.message_pause(strprintf(kFormSavedMsg, verdict_words(r.verdict).c_str()));
            // What the rules ask next, read whole.
            std::string rules;
            for (const std::string& l : rules_lines(r.verdict, 80)) rules += l.substr(0, 80);
            for (const std::string& d : rules_dates(*s.db, r)) {
                std::string l = d.substr(0, 80);
                l.resize(80, ' ');
                rules += l;
            }
            if (!rules.empty()) say_whole(con, rules, false);
            saved = true;
            break;
        }
        Step step = Step::kNext;
        if (i == 0) {
            auto t = ask(con, strprintf(kFormTimePrompt, f.r.time.c_str()), 16);
            if (!t) {
                step = discard(f) ? Step::kQuit : Step::kAgain;
            } else if (t->find_first_not_of(' ') != std::string::npos) {
                std::string now = now_minute();
                if (!valid_time(*t)) {
                    say_whole(con, kFormBadTimeMsg, true);
                    step = Step::kAgain;
                } else if (too_far_ahead(canonical_time(*t), now)) {
                    say_whole(con, strprintf(kFormFutureMsg, now.c_str()), true);
                    step = Step::kAgain;
                } else {
                    f.r.time = canonical_time(*t);
                    f.touched = true;
                }
            }
        } else if (i <= n_mp) {
            int n = s.pattern.mps[static_cast<size_t>(i - 1)].n;
            step = number_entry(f, strprintf(kFormMpPrompt, n), f.mp[static_cast<size_t>(i - 1)],
                                mp_field_ok,
                                [&](double x) { return implausible_mp(s.pattern, n, x); });
        } else if (i <= n_mp + 2 * n_tw) {
            int k = (i - n_mp - 1) / 2;
            bool is_phase = (i - n_mp - 1) % 2 == 1;
            int n = s.pattern.towers[static_cast<size_t>(k)].n;
            step = is_phase
                       ? number_entry(f, strprintf(kFormPhasePrompt, n),
                                      f.phase[static_cast<size_t>(k)], monitor_phase_ok)
                       : number_entry(f, strprintf(kFormRatioPrompt, n),
                                      f.ratio[static_cast<size_t>(k)], monitor_ratio_ok,
                                      [&](double x) { return implausible_ratio(s.pattern, n, x); });
        } else if (i == n_mp + 2 * n_tw + 1) {
            step = number_entry(f, kFormCurrentPrompt, f.r.common_point_a, common_point_ok);
        } else {
            auto t = ask(con, kFormNotePrompt, 60);
            if (!t) {
                step = Step::kBack;
            } else if (!t->empty()) {
                f.r.note = *t;
                f.touched = true;
            }
        }
        if (step == Step::kQuit) break;
        if (step == Step::kNext) ++i;
        if (step == Step::kBack) --i;
    }
    con.pop_scrn();
}

}  // namespace darock
