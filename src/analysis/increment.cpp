#include "analysis/increment.h"

#include "analysis/cell_text.h"
#include "analysis/vector_calc.h"
#include "console/keys.h"
#include "model/app.h"
#include "model/layout.h"

namespace darock {

namespace {

inline constexpr int kIncrKeyCol = 78;  // between the brackets of the closing "< >"

}  // namespace

void mark(App& app, int ch) {
    Console& con = app.con;
    ArrayState& st = app.st;
    int t = st.tower;
    int x = tower_x(t);
    if (ch == kIncrField) {
        con.text_at(x, kFldRow, cell_text("  %6.3f", st.fld[t] * st.delta_fld[t], kTowerCellWidth));
        con.do_blink(x + 1, kFldRow, kTowerCellWidth);
    } else if (ch == kIncrPhase) {
        con.text_at(x, kPhRow, cell_text("  %6.1f", st.ph[t] + st.delta_ph[t], kTowerCellWidth));
        con.do_blink(x + 1, kPhRow, kTowerCellWidth);
    } else if (t <= st.towers) {
        // No quantity chosen yet: both cells of the selected tower blink, so the
        // selection shows before F or P.
        con.do_blink(x + 1, kFldRow, kTowerCellWidth);
        con.do_blink(x + 1, kPhRow, kTowerCellWidth);
    }
    if (t <= st.towers) step_look(app, t);
}

void un_mark(App& app, int ch) {
    int x = tower_x(app.st.tower);
    if (ch == kIncrField || ch == kIncrNone) app.con.un_blink(x + 1, kFldRow, kTowerCellWidth);
    if (ch == kIncrPhase || ch == kIncrNone) app.con.un_blink(x + 1, kPhRow, kTowerCellWidth);
}

void incr(App& app, int incr, int ch_mod) {
    ArrayState& st = app.st;
    int t = st.tower;
    double sign = ch_mod == kUp ? 1.0 : ch_mod == kDown ? -1.0 : 0.0;
    // Added, not multiplied: n steps from neutral give fld * (1 + 0.01 n).
    if (incr == kIncrField) st.delta_fld[t] = st.delta_fld[t] + sign * kFieldStep;
    if (incr == kIncrPhase) st.delta_ph[t] = st.delta_ph[t] + sign * kPhaseStep;
    mark(app, incr);
}

void move(App& app, int incr, int ch_cmd) {
    un_mark(app, incr);
    if (ch_cmd == kLeft) --app.st.tower;
    if (ch_cmd == kRight) ++app.st.tower;
    mark(app, incr);
}

void increment(App& app) {
    Console& con = app.con;
    ArrayState& st = app.st;
    int quantity = kIncrNone;
    con.clr_cmd_line();
    con.rev_printf(kIncrPrompt);
    mark(app, kIncrNone);
    for (;;) {
        con.gotoxy(kIncrKeyCol, kCmdRow);
        // Keys typed during the last recalculation (and its message pauses) are dropped,
        // so a held arrow gives one step per finished recalculation; the beep tells that
        // the step is complete.
        con.clr_kybrd();
        con.beep();
        uint8_t ch = con.getch();
        if (ch == kExtended) {
            // The code after the zero byte is an arrow, not a letter: Down is 80, like P.
            uint8_t code = con.getch();
            if (code == kUp || code == kDown) {
                incr(app, quantity, code);
                calc_mp(app);
            } else if (code == kLeft) {
                if (st.tower > 1) move(app, quantity, kLeft);
            } else if (code == kRight) {
                if (st.tower + 1 <= st.towers) move(app, quantity, kRight);
            }
            continue;
        }
        if (ch == 'F' || ch == 'f') {
            quantity = kIncrField;
            un_mark(app, kIncrPhase);
            mark(app, kIncrField);
        } else if (ch == 'P' || ch == 'p') {
            quantity = kIncrPhase;
            un_mark(app, kIncrField);
            mark(app, kIncrPhase);
        } else if (ch == kEnter || ch == kEsc || ch == 'Q' || ch == 'q') {
            break;
        }
    }
    un_mark(app, kIncrField);
    un_mark(app, kIncrPhase);
}

}  // namespace darock
