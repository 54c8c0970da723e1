#include "insight/solver_dialogue.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>

#include "analysis/vector_calc.h"
#include "console/console.h"
#include "console/keys.h"
#include "insight/solver_fit.h"
#include "model/app.h"
#include "model/layout.h"
#include "model/number_text.h"

namespace darock {

namespace {

// A percentage for the command line, held to what the field can show.
double shown_pct(double fraction) {
    return std::min(100.0 * fraction, 999.99);
}

std::string single_text(const ControlFit& c) {
    if (c.phase)
        return strprintf("TWR %d PHASE %+.1f DEG  RMS %.2f %%", c.tower, c.value, shown_pct(c.rms));
    return strprintf("TWR %d FIELD %+.1f %%  RMS %.2f %%", c.tower, 100.0 * (c.value - 1.0),
                     shown_pct(c.rms));
}

// A tower's fitted change in the 10 columns inside its cell, so that the bar column
// between two towers stays blank: "+5.0%-1.5" then the degree sign (code page 437 byte
// 0xF8), fewer decimals for larger changes.
std::string tower_fit_text(double factor, double phase) {
    double pct = 100.0 * (factor - 1.0);
    std::string s = strprintf("%+.1f%%%+.1f\xF8", pct, phase);
    if (s.size() > 10) s = strprintf("%+.0f%%%+.0f\xF8", pct, phase);
    if (s.size() > 10) s = "*over*";
    return std::string(10 - s.size(), ' ') + s;
}

void show_fit(App& app, const SolverResult& res) {
    Console& con = app.con;
    con.gotoxy(1, kMessageRow);
    con.clreol();
    std::string line;
    switch (res.status) {
        case FitStatus::Ok:
            con.rev_printf(strprintf("FIT (RMS %.2f %%):", shown_pct(res.rms)));
            for (int t = 2; t <= app.st.towers; ++t) {
                con.gotoxy(tower_x(t), kMessageRow);
                con.cputs(tower_fit_text(res.delta_fld[t], res.delta_ph[t]));
            }
            break;
        case FitStatus::TooFew:
            con.rev_printf(
                strprintf(kSolverTooFew, res.readings, res.readings == 1 ? "" : "S", res.unknowns));
            break;
        case FitStatus::Singular:
            con.rev_printf(kSolverSingular);
            break;
        case FitStatus::NoReadings:
            con.rev_printf(kSolverNoMpMsg);
            break;
    }
}

// Sets the adjustments of towers 1 to towers and shows them as increment mode would:
// the tower cells with their effective values, the monitoring point rows recalculated.
void apply(App& app, const double* dfld, const double* dph) {
    ArrayState& st = app.st;
    for (int t = 1; t <= st.towers; ++t) {
        st.delta_fld[t] = dfld[t];
        st.delta_ph[t] = dph[t];
    }
    re_mark(app);
    app.con.textattr(kNormal);
    calc_mp(app);
}

void clear_message_row(Console& con) {
    con.gotoxy(1, kMessageRow);
    con.textattr(kNormal);
    con.clreol();
}

// Asks today's reading at monitoring point m until a usable one is typed; Enter keeps
// the reference field, Esc gives none (the dialogue ends).
std::optional<double> ask_reading(App& app, int m) {
    Console& con = app.con;
    ArrayState& st = app.st;
    for (;;) {
        con.clr_cmd_line();
        con.clr_kybrd();
        con.rev_printf(strprintf(kReadingPrompt, m, st.mp_fld[m]));
        con.puts(" ");
        int entry_x = con.wherex();
        // The point being read blinks in its MP FLD cell while its reading is typed.
        con.do_blink(mp_x(m), kMpFldRow, kMpCellWidth);
        con.gotoxy(entry_x, kCmdRow);
        char buf[20];
        bool entered = get_kybrd(con, buf, 10);
        con.un_blink(mp_x(m), kMpFldRow, kMpCellWidth);
        if (!entered) return std::nullopt;
        if (buf[0] == ' ') return st.mp_fld[m];
        double v = 0.0;
        if (entry_double(buf, v) && v > kReadingMin && v <= kReadingMax) return v;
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
    // Esc at any reading ends the dialogue with the readings as they were before it.
    const ArrayState before = st;
    bool any = false;
    for (int m = 1; m <= st.mps; ++m) {
        st.have_reading[m] = false;
        if (st.mp_dat[m] == 0 && st.e_fld[m] > 0.0) any = true;
    }
    if (!any) {
        con.clr_cmd_line();
        con.beep();
        con.message_pause(kSolverNoMpMsg);
        return;
    }
    for (int m = 1; m <= st.mps; ++m) {
        if (st.mp_dat[m] != 0 || !(st.e_fld[m] > 0.0)) continue;
        std::optional<double> r = ask_reading(app, m);
        if (!r) {
            std::copy(std::begin(before.reading), std::end(before.reading), st.reading);
            std::copy(std::begin(before.have_reading), std::end(before.have_reading),
                      st.have_reading);
            con.clr_cmd_line();
            return;
        }
        st.reading[m] = *r;
        st.have_reading[m] = true;
    }

    SolverResult res = solve_readings(st);
    show_fit(app, res);
    bool can_apply = res.status == FitStatus::Ok;
    std::string prompt = res.have_best ? "BEST: " + single_text(res.best) : std::string();
    if (res.ties > 0) prompt += strprintf(" (+%d AS GOOD)", res.ties);
    const char* keys = can_apply ? kSolverKeysFit : kSolverKeysBest;
    if (prompt.size() + std::strlen(keys) > 79) prompt.resize(79 - std::strlen(keys));
    prompt += keys;

    con.clr_cmd_line();
    con.rev_printf(prompt);
    con.puts("\b\b");
    int key_x = con.wherex();
    for (;;) {
        con.gotoxy(key_x, kCmdRow);
        con.clr_kybrd();
        uint8_t ch = con.getch();
        if (ch == kEsc || ch == kEnter || ch == 'Q' || ch == 'q') {
            clear_message_row(con);
            return;
        }
        if ((ch == 'A' || ch == 'a') && can_apply) {
            clear_message_row(con);
            apply(app, res.delta_fld, res.delta_ph);
            return;
        }
        if ((ch == 'B' || ch == 'b') && res.have_best) {
            double dfld[kMaxTowers + 1], dph[kMaxTowers + 1];
            for (int t = 0; t <= kMaxTowers; ++t) {
                dfld[t] = 1.0;
                dph[t] = 0.0;
            }
            if (res.best.phase)
                dph[res.best.tower] = res.best.value;
            else
                dfld[res.best.tower] = res.best.value;
            clear_message_row(con);
            apply(app, dfld, dph);
            return;
        }
        if (ch == kExtended && con.kbhit()) con.getch();
        con.beep();
    }
}

}  // namespace darock
