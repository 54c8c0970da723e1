/*
 * Shows one pattern's licence data on a text screen and runs the key loop that edits it. The keys
 * change a private copy, while the session's copy stays as the base that a save compares with; a
 * successful save replaces both with the merged result. draw() repaints the rows from the private
 * copy, and several editors call it between two prompts so that the value just taken can be seen.
 * Numeric values go through number(), which also marks the copy as changed. Leaving with that mark
 * set asks first.
 */
#include "station/licence_view.h"

#include <cctype>
#include <cmath>
#include <optional>
#include <string>

#include "analysis/analysis_screen.h"
#include "console/console.h"
#include "console/keys.h"
#include "console/prompt.h"
#include "console/safe_text.h"
#include "insight/solver_fit.h"
#include "model/app.h"
#include "station/licence_merge.h"
#include "station/line_entry.h"
#include "station/model_view.h"
#include "station/station_session.h"
#include "station/verdict.h"

namespace darock {

namespace {

// `fmt` must take exactly one double. The "-" for an empty value is the same sign that clears it
// at the prompts.
std::string opt(const std::optional<double>& x, const char* fmt) {
    return x ? strprintf(fmt, *x) : std::string("-");
}

// UTF-8 text cut to `n` characters of the screen (row() makes it the screen's bytes).
std::string printable(const std::string& s, size_t n) {
    // The cut is made on the screen's bytes, since cutting the UTF-8 text could split a character;
    // it goes back to UTF-8 because row() converts once more.
    return cp437_text_to_utf8(screen_text(s).substr(0, n));
}

// The copy being edited; the session keeps what the file holds until a save succeeds.
struct Edit {
    // licence_view fills these members by position, so their order must match its initialiser.
    App& app;
    StationSession& s;
    Station station;
    Pattern pattern;
    // Cleared only by a successful save: typing an old value back after a change leaves it set.
    bool changed = false;
    // The moment-method model of the pattern as stored, run when the screen opens.
    SessionModel model;
};

// Cuts or pads to 80 columns, so that a shorter text leaves nothing of the previous one behind,
// and returns to kNormal so that a reverse heading does not colour what is written next.
void row(Console& con, int y, const std::string& text, uint8_t attr = kNormal) {
    con.gotoxy(1, y);
    con.textattr(attr);
    std::string t = screen_text(text).substr(0, 80);
    t.resize(80, ' ');
    con.cputs(t);
    con.textattr(kNormal);
}

void unsaved(Console& con, bool on) {
    unsaved_line(con, on);
}

void draw(Edit& e) {
    Console& con = e.app.con;
    const Pattern& p = e.pattern;
    const Station& st = e.station;
    // The strings from opt() are temporaries that live to the end of the whole expression; their
    // c_str() pointers are good for this call and must not be kept beyond it.
    row(con, 1,
        strprintf(
            "LICENCE DATA  %s  %s  PATTERN %s  MONITOR REF %s  CURRENT %s", st.call_sign.c_str(),
            opt(st.freq_khz, "%.0f kHz").c_str(), p.name.c_str(),
            p.monitor_reference ? strprintf("TWR %d", *p.monitor_reference).c_str() : "BY RULE",
            opt(p.licensed_current_a, "%.3f A").c_str()),
        kReverse);
    row(con, 2,
        printable(" Location: " + st.location, 44) +
            strprintf("  Power %s  RMS %s", opt(p.power_kw, "%.3f kW").c_str(),
                      opt(p.rms_mv_m, "%.2f mV/m").c_str()));
    row(con, kLicenceMpHead, " MP   BEARING  REFERENCE mV/m  LIMIT mV/m  DESCRIPTION");
    // Ten rows from row 4 end at 13, just above the model line at 14; the six tower rows from 17
    // end at 22, just above the tolerances at 23. Raising either count overwrites the neighbour.
    // Unused rows are blanked.
    for (size_t i = 0; i < 10; ++i) {
        if (i >= p.mps.size()) {
            row(con, kLicenceMpRow0 + static_cast<int>(i), "");
            continue;
        }
        const StationMp& m = p.mps[i];
        row(con, kLicenceMpRow0 + static_cast<int>(i),
            strprintf(" %-3d  %7.1f  %14.2f  %10s  %s", m.n, m.bearing, m.reference,
                      opt(m.limit, "%.2f").c_str(),
                      printable(m.description, kMaxDescription).c_str()));
    }
    row(con, 14,
        e.model.ok ? std::string(" MODEL: moment-method (nec2c), base current; the table: Z at "
                                 "the main prompt")
                   : printable(" MODEL: none - " + e.model.why, 79));
    unsaved(con, e.changed);
    row(con, kLicenceTowerHead,
        strprintf(" %-3s  %13s  %6s  %11s  %6s  %6s  %-13s %6s", "TWR", "MONITOR RATIO", "PHASE",
                  "MODEL RATIO", "PHASE", "HEIGHT", "FORM", "RADIUS"));
    for (size_t i = 0; i < 6; ++i) {
        if (i >= p.towers.size()) {
            row(con, kLicenceTowerRow0 + static_cast<int>(i), "");
            continue;
        }
        const StationTower& t = p.towers[i];
        std::optional<double> mr, mp;
        // Results are matched by tower number, not by position; a tower without one shows "-" in
        // both model columns.
        if (e.model.ok)
            for (const mom::TowerResult& m : e.model.r.towers)
                if (m.n == t.n) {
                    mr = m.monitor_ratio;
                    mp = m.monitor_phase_deg;
                }
        row(con, kLicenceTowerRow0 + static_cast<int>(i),
            strprintf(" %-3d  %13s  %6s  %11s  %6s  %6s  %-13s %6s", t.n,
                      opt(t.monitor_ratio, "%.3f").c_str(), opt(t.monitor_phase, "%.1f").c_str(),
                      opt(mr, "%.3f").c_str(), opt(mp, "%.1f").c_str(),
                      opt(t.height_deg, "%.1f").c_str(),
                      t.kind == TowerKind::TopLoaded       ? "top-loaded"
                      : t.kind == TowerKind::Sectionalized ? "sectionalized"
                                                           : "plain",
                      opt(t.radius_m, "%.3f").c_str()));
    }
    row(con, kLicenceTolRow,
        strprintf(
            " Tolerance +-%.1f %%/%.1f deg.  Accuracy: meter +-%.1f %%, monitor +-%g %%/%g deg",
            p.tol.ratio_pct, p.tol.phase_deg, st.meter_accuracy_pct, st.monitor_ratio_acc_pct,
            st.monitor_phase_acc_deg));
    row(con, kLicenceVarRow,
        strprintf(" At variance: beyond %.1f %%, %.1f deg; an MP above %.1f %% of its limit.",
                  p.tol.var_ratio_pct, p.tol.var_phase_deg, p.tol.var_mp_pct));
}

// One number for `into`: Enter on nothing keeps it, "-" clears it where `can_clear`, a
// number outside lo..hi (or not above lo when `above`) beeps and is asked again. False on Esc.
bool number(Edit& e, const std::string& prompt, std::optional<double>& into, double lo, double hi,
            bool above, bool can_clear) {
    // True means "go on", whether the value was kept, cleared or replaced; only e.changed tells
    // these apart. On Esc `into` is untouched.
    Console& con = e.app.con;
    for (;;) {
        auto text = ask(con, prompt, 12);
        if (!text) return false;
        size_t a = text->find_first_not_of(' ');
        if (a == std::string::npos) return true;
        // The entry without its outer blanks must be exactly "-": " - " clears, while "-5" goes on
        // to be read as a number.
        if (can_clear && text->substr(a, text->find_last_not_of(' ') + 1 - a) == "-") {
            if (into) e.changed = true;
            into.reset();
            return true;
        }
        auto x = entry_number(*text);
        // With lo 0, an entry of 0 is refused when `above` is set and taken when it is not; hi
        // itself is accepted in both cases.
        if (!x || (above ? *x <= lo : *x < lo) || *x > hi) {
            con.beep();
            continue;
        }
        // Compared before the assignment, and an empty optional differs from every number, so a
        // first entry counts as a change while retyping the present value does not.
        if (into != x) e.changed = true;
        into = x;
        return true;
    }
}

bool number(Edit& e, const std::string& prompt, double& into, double lo, double hi) {
    std::optional<double> v = into;
    if (!number(e, prompt, v, lo, hi, false, false)) return false;
    // Never empty here: v starts with a value, and with can_clear false nothing resets it.
    into = *v;
    return true;
}

// A tower or MP number 1..count; 0 on Esc or an empty entry.
int pick(Edit& e, const char* prompt, int count) {
    Console& con = e.app.con;
    for (;;) {
        auto text = ask(con, strprintf(prompt, count), 3);
        if (!text || text->find_first_not_of(' ') == std::string::npos) return 0;
        auto x = entry_number(*text);
        // The range is tested before the cast, so the cast only sees values an int can hold; 2.5
        // then fails the comparison with its whole part. With a count of 0 no number passes, and
        // only Esc or an empty entry gets out.
        if (x && *x >= 1 && *x <= count && *x == static_cast<int>(*x)) return static_cast<int>(*x);
        con.beep();
    }
}

void edit_mp(Edit& e) {
    Pattern& p = e.pattern;
    int n = pick(e, kLicenceMpPrompt, static_cast<int>(p.mps.size()));
    if (n == 0) return;
    // The answer is a position counted from 1. Nothing in this function resizes the list, so the
    // reference stays good across the prompts.
    StationMp& m = p.mps[static_cast<size_t>(n - 1)];
    if (!number(e, strprintf(kLicenceLimitPrompt, m.n, opt(m.limit, "%.2f").c_str()), m.limit, 0,
                kMaxLimitMvM, true, true))
        return;
    // The limit is already in the copy; Esc at the next prompt does not take it back.
    draw(e);
    auto text = ask(e.app.con, strprintf(kLicenceDescPrompt, m.n), kMaxDescription);
    if (!text || text->empty()) return;
    // An empty entry has already returned above and kept the text. Blanks alone make the
    // description empty; anything else is taken as typed, outer blanks included.
    std::string d = text->find_first_not_of(' ') == std::string::npos ? std::string() : *text;
    if (d != m.description) e.changed = true;
    m.description = d;
}

void edit_tower(Edit& e) {
    Pattern& p = e.pattern;
    int n = pick(e, kLicenceTowerPrompt, static_cast<int>(p.towers.size()));
    if (n == 0) return;
    StationTower& t = p.towers[static_cast<size_t>(n - 1)];
    if (!number(e, strprintf(kLicenceRatioPrompt, t.n, opt(t.monitor_ratio, "%.3f").c_str()),
                t.monitor_ratio, 0, kMaxMonitorRatio, true, true))
        return;
    draw(e);
    std::optional<double> ph = t.monitor_phase;
    // number() compares the entry before it is wrapped: with -10 stored, typing 350 would set the
    // mark although the value ends up the same. So the mark is decided again below on the wrapped
    // phase, and `was` preserves what earlier edits, such as the ratio just entered, had set.
    bool was = e.changed;
    if (!number(e, strprintf(kLicencePhasePrompt, t.n, opt(t.monitor_phase, "%.1f").c_str()), ph,
                -kMaxMonitorPhase, kMaxMonitorPhase, false, true))
        return;
    // Stored as -180..180, as the command line stores it, so that 350 and -10 read alike.
    if (ph) ph = wrap180(*ph);
    e.changed = was || ph != t.monitor_phase;
    t.monitor_phase = ph;
}

void edit_tolerance(Edit& e) {
    Tolerances& t = e.pattern.tol;
    if (!number(e, strprintf(kLicenceTolRatioPrompt, t.ratio_pct), t.ratio_pct, 0, kMaxTolRatioPct))
        return;
    // Each value enters the copy as soon as it is accepted, so Esc at the phase keeps the new
    // ratio.
    draw(e);
    // The result is not needed: nothing follows, so Esc and a kept value end alike.
    number(e, strprintf(kLicenceTolPhasePrompt, t.phase_deg), t.phase_deg, 0, kMaxTolPhaseDeg);
}

void edit_variance(Edit& e) {
    Tolerances& t = e.pattern.tol;
    if (!number(e, strprintf(kLicenceVarRatioPrompt, t.var_ratio_pct), t.var_ratio_pct, 0,
                kMaxTolRatioPct))
        return;
    draw(e);
    if (!number(e, strprintf(kLicenceVarPhasePrompt, t.var_phase_deg), t.var_phase_deg, 0,
                kMaxTolPhaseDeg))
        return;
    draw(e);
    // A percentage of the MP's limit, so unlike the ratio threshold it may go above 100.
    number(e, strprintf(kLicenceVarMpPrompt, t.var_mp_pct), t.var_mp_pct, 0, kMaxVarMpPct);
}

// The meter's accuracy, then the antenna monitor's (ratio, phase): what the solver reads
// each new set's readings at.
void edit_accuracy(Edit& e) {
    Station& s = e.station;
    double& acc = s.meter_accuracy_pct;
    // The || stops at the first Esc, so a later prompt is shown only once the earlier one is
    // answered; values already accepted stay in the copy.
    if (!number(e, strprintf(kLicenceAccuracyPrompt, acc), acc, kMeterAccuracyMin,
                kMeterAccuracyMax) ||
        !number(e, strprintf(kLicenceMonitorRatioAccPrompt, s.monitor_ratio_acc_pct),
                s.monitor_ratio_acc_pct, kMonitorAccuracyMin, kMonitorRatioAccMax))
        return;
    number(e, strprintf(kLicenceMonitorPhaseAccPrompt, s.monitor_phase_acc_deg),
           s.monitor_phase_acc_deg, kMonitorAccuracyMin, kMonitorPhaseAccMax);
}

// The licensed common-point current (- for none) and the monitor's reference tower (- for
// the solver's rule: the lowest tower licensed at 1 / 0, else tower 1).
void edit_current(Edit& e) {
    Pattern& p = e.pattern;
    if (!number(e, strprintf(kLicenceCurrentPrompt, opt(p.licensed_current_a, "%.3f").c_str()),
                p.licensed_current_a, 0, 1e6, true, true))
        return;
    const int towers = static_cast<int>(p.towers.size());
    for (;;) {
        std::optional<double> ref;
        // Filled again on each round, so that a refused entry such as 2.5 does not become the
        // value Enter keeps. number() works on doubles, hence the way through one and back.
        if (p.monitor_reference) ref = *p.monitor_reference;
        std::string keeps = p.monitor_reference ? std::to_string(*p.monitor_reference) : "-";
        if (!number(e, strprintf(kLicenceReferencePrompt, keeps.c_str()), ref, 1, towers, false,
                    true))
            return;
        // number() has checked the range 1 to `towers`, but 2.5 lies within it and has to be
        // refused here.
        if (ref && *ref != std::floor(*ref)) {
            e.app.con.beep();
            continue;
        }
        // "-" leaves ref empty, which is stored as no reference and shown as BY RULE.
        p.monitor_reference = ref ? std::optional<int>(static_cast<int>(*ref)) : std::nullopt;
        return;
    }
}

// Writes the copy after the question; false when the user said no or the write failed (the
// copy is kept, so that nothing typed is lost).
bool save(Edit& e) {
    Console& con = e.app.con;
    unsaved(con, true);
    YesNo a = yes_or_no(con, kLicenceSaveQuestion);
    if (a != YesNo::kYes) return false;
    // What was not edited here keeps the file's value, whoever changed it since the screen
    // opened; a field changed on both sides is asked about.
    Station station;
    // Receives the merged result; the edited copy is not replaced until the store has succeeded.
    Pattern pattern;
    std::string why;
    if (!store_merged(
            *e.s.db, e.s.station, e.s.pattern, e.station, e.pattern,
            [&con](const std::vector<std::string>& f) { return ask_file_changed(con, f); }, station,
            pattern, why)) {
        // An empty reason means the user gave up at the conflict question, so there is no failure
        // to report.
        if (why.empty()) return false;
        say_whole(con, strprintf(kStationWriteFailMsg, why.c_str()), true);
        return false;
    }
    // The session's copy has to move along with the edited one, as it is the base of the next
    // save. Left at 5 with the copy at 7, a later 8 from another program would look like a
    // conflict though nothing had been edited here since.
    e.s.station = station;
    e.s.pattern = pattern;
    e.station = station;
    e.pattern = pattern;
    e.app.st.meter_accuracy_pct = station.meter_accuracy_pct;  // what S offers next
    e.changed = false;
    unsaved(con, false);
    con.clr_cmd_line();
    con.message_pause(kLicenceSavedMsg);
    return true;
}

// Esc at the menu: true when the screen may close.
bool leave(Edit& e) {
    if (!e.changed) return true;
    unsaved(e.app.con, true);
    // Only a Yes closes the screen. Discarding needs no undoing, because the session's copy was
    // never edited.
    return yes_or_no(e.app.con, kLicenceDiscardQuestion) == YesNo::kYes;
}

}  // namespace

void licence_view(App& app) {
    Console& con = app.con;
    StationSession& s = *app.station;
    // Done before the copies are taken, so that they include whatever it changes in the session.
    refresh_licence(app);
    Edit e{app, s, s.station, s.pattern, false, model_of(s.station, s.pattern)};
    con.push_scrn();
    con.textattr(kNormal);
    con.clrscr();
    for (;;) {
        draw(e);
        con.clr_cmd_line();
        con.rev_printf(kLicenceMenu);
        // The menu ends in "< >"; two steps back put the cursor on the blank between the brackets.
        con.puts("\b\b");
        uint8_t k = con.getch();
        if (k == kExtended) {
            // The second byte of an extended key must be read off here, or the next round would
            // take it for a command.
            con.getch();
            con.beep();
            continue;
        }
        if (k == kEsc || k == kEnter) {
            if (leave(e)) break;
            continue;
        }
        // k is unsigned, as toupper needs: a negative char would be outside the range it accepts.
        char c = static_cast<char>(std::toupper(k));
        if (c != 'M' && c != 'T' && c != 'L' && c != 'V' && c != 'A' && c != 'C' && c != 'S') {
            con.beep();
            continue;
        }
        // Tested only after the keys that leave and those that mean nothing, so a read-only file
        // can still be viewed and closed while every editing key and S are refused.
        if (s.db->read_only()) {
            con.beep();
            con.clr_cmd_line();
            con.message_pause(kStationReadOnlyMsg);
            continue;
        }
        switch (c) {
            case 'M':
                edit_mp(e);
                break;
            case 'T':
                edit_tower(e);
                break;
            case 'L':
                edit_tolerance(e);
                break;
            case 'V':
                edit_variance(e);
                break;
            case 'A':
                edit_accuracy(e);
                break;
            case 'C':
                edit_current(e);
                break;
            // Only S gets here, since the test above lets no other letter through.
            default:
                if (!e.changed) {
                    con.clr_cmd_line();
                    con.message_pause(kLicenceNothingMsg);
                } else {
                    // The result can be ignored: after a No or a failed write the mark and the
                    // copy are still there, so the loop goes on and S can be tried again.
                    save(e);
                }
                break;
        }
    }
    // Pairs with push_scrn above; the break after leave() is the loop's only way out, so the two
    // stay balanced.
    con.pop_scrn();
}

}  // namespace darock
