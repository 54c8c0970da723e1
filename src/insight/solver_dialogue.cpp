/*
 * Runs the dialogue that asks the meter accuracy and a reading per usable monitoring point, has
 * the solver judge them, and shows the result on a screen of its own. The typed values go into the
 * shared ArrayState, which the solver then reads, and one SolveResult feeds both the text and the
 * keys. The text is built row by row as plain strings without touching the console, so the drawing
 * loop only places them. The adjustments change only if the operator presses A on a verdict that
 * names drifted controls, and by then the analysis screen must already be back.
 */
#include "insight/solver_dialogue.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "analysis/vector_calc.h"
#include "console/console.h"
#include "console/keys.h"
#include "console/number_text.h"
#include "insight/solver_fit.h"
#include "model/app.h"
#include "model/layout.h"

namespace darock {

namespace {

// Code page 437's plus-minus sign.
constexpr const char* kPm = "\xF1";

// The table's columns: tower, field drift and its sigma, phase drift and its sigma, the
// correction in words.
std::string table_row(const std::string& tower, const std::string& fld, const std::string& fs,
                      const std::string& ph, const std::string& ps, const std::string& fix) {
    // The first five columns take 52 places and three blanks follow, so the correction starts in
    // column 56. The code page 437 sign is a single byte, so the padding counts it as one column.
    return strprintf("%-7s%13s%7s%17s%8s   %s", tower.c_str(), fld.c_str(), fs.c_str(), ph.c_str(),
                     ps.c_str(), fix.c_str());
}

std::string table_head() {
    return table_row("TOWER", "FIELD DRIFT %", std::string(kPm) + "%", "PHASE DRIFT DEG",
                     std::string(kPm) + "DEG", "CORRECTION");
}

std::string tower_row(const TowerDrift& d) {
    // A control that was not fitted keeps its dash, which sets it apart from one fitted with a
    // drift of 0.0.
    std::string fld = "-", fs = "-", ph = "-", ps = "-", fix;
    if (d.field_fitted) {
        fld = strprintf("%+.1f", d.field_pct);
        fs = strprintf("%.1f", d.field_pct_sigma);
        // The correction is the drift with its sign turned: a drift of +5.0 gives "FIELD -5.0 %".
        fix = strprintf("FIELD %+.1f %%", -d.field_pct);
    }
    if (d.phase_fitted) {
        ph = strprintf("%+.1f", d.phase_deg);
        ps = strprintf("%.1f", d.phase_deg_sigma);
        // The comma appears only after a field part, so a tower with just its phase fitted starts
        // with "PHASE".
        fix += strprintf("%sPHASE %+.1f DEG", fix.empty() ? "" : ", ", -d.phase_deg);
    }
    return table_row(strprintf("TWR %d", d.tower), fld, fs, ph, ps, fix);
}

std::string controls_text(const std::vector<Control>& cs) {
    std::string s;
    // The separator goes in front of an item and depends on its place: three controls read "TWR 2
    // FIELD, TWR 2 PHASE AND TWR 3 FIELD", two have only the AND.
    for (size_t i = 0; i < cs.size(); ++i)
        s += strprintf("%sTWR %d %s", i ? (i + 1 == cs.size() ? " AND " : ", ") : "", cs[i].tower,
                       cs[i].phase ? "PHASE" : "FIELD");
    return s;
}

// The rows under the verdict: what it means and what to do.
std::vector<std::string> advice(const SolveResult& r) {
    switch (r.verdict) {
        case Verdict::NoChange:
            return {"The readings agree with the reference to within the meter accuracy:",
                    "no control has drifted that the readings can show.  Leave the array."};
        case Verdict::OneControl:
        case Verdict::SeveralControls:
            return {"Drift is the change of a control from the reference setting, as the",
                    "readings show it (1 sigma at the meter accuracy); the correction is the",
                    "opposite change.  A sets the drift as the steps, so that MP FLD shows",
                    "today's readings; correct at the phasor, then read the points again."};
        case Verdict::Ambiguous: {
            std::vector<std::string> out;
            // With nothing to fit the other hints have no basis, so this line stands alone.
            if (r.why == AmbiguousWhy::NoReadings)
                return {"No complete monitoring point has a reading to fit."};
            if (r.why == AmbiguousWhy::TooFew)
                out.push_back(strprintf("%d readings for %d unknowns: too few to fix them all.",
                                        r.readings, r.unknowns));
            if (!r.confounded.empty())
                out.push_back("The readings cannot tell apart: " + controls_text(r.confounded) +
                              ".");
            // A point number of 0 means that no existing point helps; only then is a bearing
            // offered. The bearing is tested for being there, not for its value, so 0 degrees
            // still counts.
            if (r.helpful_mp)
                out.push_back(
                    strprintf("A reading at MP %d would separate them best.", r.helpful_mp));
            else if (r.helpful_bearing)
                out.push_back(strprintf("A reading near %.0f degrees would separate them best.",
                                        *r.helpful_bearing));
            out.push_back("Change nothing on these readings alone.");
            return out;
        }
        // Leaves the switch for the text below it, which also serves as the return for a value
        // outside the cases.
        case Verdict::NotArrayAlone:
            break;
    }
    return {strprintf("No setting within %.0f %% and %.0f degrees of the reference gives these",
                      kDriftLimitPct, kDriftLimitDeg),
            "readings to within the meter accuracy.  Look at the MPs, the sampling",
            "system and the ground system before touching a control."};
}

}  // namespace

// The tests run from the top of the screen down and the first that claims the row wins, so their
// order matters: a row taken by the table or the alternative never reaches the verdict or the
// advice. A row nobody claims comes back empty.
std::string solver_screen_row(const SolveResult& r, int row) {
    if (row == 1) return kSolverTitle;
    if (row == 3)
        return strprintf("METER ACCURACY %s%.1f %%  READINGS %d  UNKNOWNS %d  RESIDUAL RMS %.2f %%",
                         kPm, r.meter_accuracy_pct, r.readings, r.unknowns,
                         std::min(r.answer.residual_rms_pct, 999.99));
    // The table is left out when the verdict names no control to look at, even if the answer holds
    // towers.
    bool table = !r.answer.towers.empty() && r.verdict != Verdict::NoChange &&
                 r.verdict != Verdict::NotArrayAlone;
    if (table && row == kSolverTableRow - 1)
        return r.verdict == Verdict::Ambiguous ? "ONE ANSWER:" : "THE ANSWER:";
    if (table && row == kSolverTableRow) return table_head();
    int i = row - kSolverTableRow - 1;
    if (table && i >= 0 && i < static_cast<int>(r.answer.towers.size()))
        return tower_row(r.answer.towers[i]);
    // Only the first alternative is written out; the heading gives the count when there are more.
    if (!r.alternatives.empty()) {
        const SolveAnswer& alt = r.alternatives[0];
        if (row == kSolverAltRow)
            return strprintf(
                "ANOTHER THAT FITS AS WELL (RMS %.2f %%)%s:", alt.residual_rms_pct,
                r.alternatives.size() > 1
                    ? strprintf(", THE MOST DIFFERENT OF %zu", r.alternatives.size()).c_str()
                    : "");
        // Rows up to the verdict's; the last of them says so when more towers follow.
        int j = row - kSolverAltRow - 1, n = static_cast<int>(alt.towers.size());
        // On the last row above the verdict a note replaces the tower if others follow it. The
        // count includes the tower that gave up its row: with 5 towers and j = 3 it says 2 more. A
        // tower that is the last one is shown as usual.
        bool last = row == kMessageRow - 1;
        if (j >= 0 && j < n && row < kMessageRow)
            return last && j + 1 < n
                       ? strprintf("(AND %d MORE TOWERS: darock solve LISTS THEM)", n - j)
                       : tower_row(alt.towers[j]);
    }
    if (row == kMessageRow) return verdict_line(r, kPm, 80);
    std::vector<std::string> adv = advice(r);
    int k = row - kSolverAdviceRow;
    if (k >= 0 && k < static_cast<int>(adv.size())) return adv[k];
    return "";
}

namespace {

// Sets the adjustments of towers 1 to towers and shows them as increment mode would:
// the tower cells with their effective values, the monitoring point rows recalculated.
void apply(App& app, const double* dfld, const double* dph) {
    ArrayState& st = app.st;
    // The arrays are indexed by tower number, so they need towers + 1 entries and entry 0 is not
    // read. The new values replace earlier adjustments and are not added to them. They must be
    // stored before the two redraws below, which show them.
    for (int t = 1; t <= st.towers; ++t) {
        st.delta_fld[t] = dfld[t];
        st.delta_ph[t] = dph[t];
    }
    re_mark(app);
    app.con.textattr(kNormal);
    calc_mp(app);
}

// Asks a number on the command line until one in (lo, hi] is typed; Enter keeps `keeps`,
// Esc gives none (the dialogue ends). While it is typed, the cell (bx, by, bn) blinks when
// bn > 0.
std::optional<double> ask_number(App& app, const std::string& prompt, double keeps, double lo,
                                 double hi, int bx = 0, int by = 0, int bn = 0) {
    Console& con = app.con;
    for (;;) {
        con.clr_cmd_line();
        con.clr_kybrd();
        con.rev_printf(prompt);
        con.puts(" ");
        // The column is kept because the blinking cell lies elsewhere on the screen; the cursor is
        // put back here before typing starts.
        int entry_x = con.wherex();
        if (bn > 0) con.do_blink(bx, by, bn);
        con.gotoxy(entry_x, kCmdRow);
        char buf[20];
        bool entered = get_kybrd(con, buf, 10);
        // Stopped before the input is looked at, so that none of the ways out leaves the cell
        // blinking.
        if (bn > 0) con.un_blink(bx, by, bn);
        if (!entered) return std::nullopt;
        // A leading blank in the buffer stands for Enter alone. The kept value is returned without
        // the range test.
        if (buf[0] == ' ') return keeps;
        double v = 0.0;
        if (entry_double(buf, v) && v > lo && v <= hi) return v;
        con.beep();
    }
}

}  // namespace

void solver_cmd(App& app) {
    Console& con = app.con;
    ArrayState& st = app.st;
    if (int t = first_incomplete_tower(st)) {
        test_twr(app, t);  // its message and pause on the message row
        return;
    }
    if (st.towers < 2) {
        con.clr_cmd_line();
        con.beep();
        con.message_pause(kSolverTowersMsg);
        return;
    }
    // The same test as in the reading loop below, so once past it at least one point will be
    // asked.
    bool any = false;
    for (int m = 1; m <= st.mps; ++m)
        if (st.mp_dat[m] == 0 && st.mp_fld[m] > 0.0) any = true;
    if (!any) {
        con.clr_cmd_line();
        con.beep();
        con.message_pause(kSolverNoMpMsg);
        return;
    }
    // Esc at any question ends the dialogue with the accuracy and the readings as they were
    // before it.
    const ArrayState before = st;
    // Used only before the screen is saved, so clearing the command line is all the display needs.
    // The flags go back together with the readings, since the loop also clears the flags of points
    // it skips.
    auto abandon = [&] {
        st.meter_accuracy_pct = before.meter_accuracy_pct;
        std::copy(std::begin(before.reading), std::end(before.reading), st.reading);
        std::copy(std::begin(before.have_reading), std::end(before.have_reading), st.have_reading);
        con.clr_cmd_line();
    };
    double acc = st.meter_accuracy_pct;
    // Written as a negated range so that a NaN, which fails both comparisons, also falls back to
    // the default.
    if (!(acc >= kMeterAccuracyMin && acc <= kMeterAccuracyMax)) acc = kDefaultMeterAccuracyPct;
    // The lower limit of ask_number is exclusive; the small subtraction lets the minimum accuracy
    // itself be typed.
    std::optional<double> typed_acc = ask_number(app, strprintf(kAccuracyPrompt, acc), acc,
                                                 kMeterAccuracyMin - 1e-9, kMeterAccuracyMax);
    if (!typed_acc) return abandon();
    st.meter_accuracy_pct = *typed_acc;
    // The readings of the run are offered again: Enter keeps the last one typed, or the
    // reference field before any.
    for (int m = 1; m <= st.mps; ++m) {
        if (st.mp_dat[m] != 0 || !(st.mp_fld[m] > 0.0)) {
            // A point that cannot be used now must not keep a reading marked as present from an
            // earlier run.
            st.have_reading[m] = false;
            continue;
        }
        double keeps = st.have_reading[m] ? st.reading[m] : st.mp_fld[m];
        std::optional<double> r =
            ask_number(app, strprintf(kReadingPrompt, m, keeps), keeps, kReadingMin, kReadingMax,
                       mp_x(m), kMpFldRow, kMpCellWidth);
        if (!r) return abandon();
        st.reading[m] = *r;
        st.have_reading[m] = true;
    }

    SolveResult res = solve_verdict(st, readings_of(st), st.meter_accuracy_pct);
    // An ambiguous verdict may still show a table, but its answer is only one of several, so A is
    // refused there.
    bool can_apply = res.verdict == Verdict::OneControl || res.verdict == Verdict::SeveralControls;

    // A screen of its own, like the sensitivity view: the analysis screen is saved whole
    // and put back whole.
    con.push_scrn();
    con.textattr(kNormal);
    con.clrscr();
    // Stops above the command row, which holds the key prompt.
    for (int row = 1; row < kCmdRow; ++row) {
        std::string text = solver_screen_row(res, row);
        if (text.empty()) continue;
        con.gotoxy(1, row);
        if (row == kMessageRow)
            con.rev_printf(text.substr(0, 80));
        else
            con.puts(text.substr(0, 80));
    }
    con.textattr(kNormal);
    con.clr_cmd_line();
    con.rev_printf(can_apply ? kSolverKeysApply : kSolverKeys);
    // Steps back two columns into the prompt; the column is remembered so that the cursor returns
    // there after a refused key.
    con.puts("\b\b");
    int key_x = con.wherex();
    for (;;) {
        con.gotoxy(key_x, kCmdRow);
        con.clr_kybrd();
        uint8_t ch = con.getch();
        if (ch == kEsc || ch == kEnter || ch == 'Q' || ch == 'q') break;
        if ((ch == 'A' || ch == 'a') && can_apply) {
            con.textattr(kNormal);
            // The saved screen must be back before apply draws its cells; the other way round, the
            // old picture would cover the new values.
            con.pop_scrn();
            apply(app, res.delta_fld, res.delta_ph);
            return;
        }
        // Takes the second byte of an extended key, so that it is not read as a command letter of
        // its own.
        if (ch == kExtended && con.kbhit()) con.getch();
        con.beep();
    }
    // Leaving from here changes no adjustment, but unlike Esc at a question it keeps the accuracy
    // and readings just typed, which the next run offers again.
    con.textattr(kNormal);
    con.pop_scrn();
}

}  // namespace darock
