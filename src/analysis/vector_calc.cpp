#include "analysis/vector_calc.h"

#include <algorithm>
#include <cmath>

#include "analysis/cell_text.h"
#include "analysis/phasor.h"
#include "model/app.h"
#include "model/layout.h"

namespace darock {

namespace {

inline constexpr int kTowerMsgCol = 22;
inline constexpr int kMpMsgCol = 18;

// A missing-value warning on the message row, held for the message pause, then wiped.
void missing_message(App& app, int col, const char* msg) {
    Console& con = app.con;
    con.beep();
    con.gotoxy(1, kMessageRow);
    con.clreol();
    con.gotoxy(col, kMessageRow);
    con.rev_printf(msg);
    con.message_wait();
    con.gotoxy(1, kMessageRow);
    con.clreol();
}

}  // namespace

double resultant(const ArrayState& st, int m) {
    return resultant_toward(st, st.mp_az[m], true);
}

double pattern_peak(const ArrayState& st) {
    double peak = 0.0;
    for (int b = 0; b < 360; ++b) peak = std::max(peak, resultant_toward(st, b, true));
    for (int m = 1; m <= st.mps; ++m) peak = std::max(peak, resultant(st, m));
    return peak;
}

double unless_null(double field, double peak) {
    return field < kNullShare * peak ? 0.0 : field;
}

void take_references(ArrayState& st) {
    for (int t = 1; t <= st.towers; ++t) {
        st.delta_fld[t] = 1.0;
        st.delta_ph[t] = 0.0;
    }
    const bool complete = first_incomplete_tower(st) == 0;
    const double peak = complete ? pattern_peak(st) : 0.0;
    for (int m = 1; m <= st.mps; ++m)
        st.e_fld[m] = complete ? unless_null(resultant(st, m), peak) : 0.0;
}

int test_twr(App& app, int t) {
    if (app.st.da_dat[t] == 0) return t;
    missing_message(app, kTowerMsgCol, kTowerMissingMsg);
    return 0;
}

int test_mp(App& app, int m) {
    if (app.st.mp_dat[m] == 0) return m;
    missing_message(app, kMpMsgCol, kMpMissingMsg);
    return 0;
}

int first_incomplete_tower(const ArrayState& st) {
    for (int t = 1; t <= st.towers; ++t)
        if (st.da_dat[t] != 0) return t;
    return 0;
}

double vector(App& app, int ii) {
    // Every tower is tested before any term counts: the first incomplete one stops the
    // sum with its message, the rest are not looked at.
    for (int t = 1; t <= app.st.towers; ++t) {
        if (test_twr(app, t) != t) return 0.0;
        app.con.gotoxy(1, 2);
    }
    return resultant(app.st, ii);
}

namespace {

void calc_points(App& app, bool tower_said) {
    Console& con = app.con;
    ArrayState& st = app.st;
    const int bad_tower = first_incomplete_tower(st);
    if (bad_tower != 0 && st.mps > 0 && !tower_said) test_twr(app, bad_tower);
    for (int m = 1; m <= st.mps; ++m) {
        int k = test_mp(app, m);
        double v = bad_tower != 0 ? 0.0 : resultant(st, m);
        int x = mp_x(m);
        // A reference of 0.0 (taken before the towers were complete, or a null) gives no
        // ratio: the point is shown like one without a vector until the next reference.
        if (v > 0.0 && k == m && st.e_fld[m] > 0.0) {
            double r = v / st.e_fld[m];
            double scaled = st.mp_fld[m] * r;
            con.gotoxy(x, kMpFldRow);
            // The limits are tested on the unrounded values.
            con.puts(scaled > 9999.9 ? kOverText : cell_text("%6.1f", scaled, kMpCellWidth));
            con.text_at(x, kVectorRow,
                        r > 9.9999 ? kOverText : cell_text("%6.4f", r, kMpCellWidth));
        } else {
            con.text_at(x, kMpFldRow, cell_text("%6.1f", st.mp_fld[m], kMpCellWidth));
            con.text_at(x, kVectorRow, "      ");
        }
    }
}

}  // namespace

void calc_mp(App& app) {
    calc_points(app, false);
}

void reset_delta(App& app) {
    ArrayState& st = app.st;
    for (int t = 1; t <= st.towers; ++t) {
        st.delta_fld[t] = 1.0;
        st.delta_ph[t] = 0.0;
    }
}

void ref_mp(App& app) {
    ArrayState& st = app.st;
    reset_delta(app);
    // No adjustment is in force any more: no cell keeps the stepped look.
    for (int t = 1; t <= st.towers; ++t) step_look(app, t);
    const int bad_tower = first_incomplete_tower(st);
    if (bad_tower != 0 && st.mps > 0) test_twr(app, bad_tower);
    const double peak = bad_tower != 0 ? 0.0 : pattern_peak(st);
    for (int m = 1; m <= st.mps; ++m)
        st.e_fld[m] = bad_tower != 0 ? 0.0 : unless_null(resultant(st, m), peak);
}

void ref_and_calc_mp(App& app) {
    ref_mp(app);
    calc_points(app, true);
}

void re_mark(App& app) {
    Console& con = app.con;
    ArrayState& st = app.st;
    // Seven cells from the second column of the cell, in reverse video whatever the
    // cells held: the same right edge as the values of data entry and increment mode.
    auto redraw = [&](int t, int row, const char* fmt, double value) {
        if (st.da_dat[t] & (row == kFldRow ? kMissFld : kMissPh)) {
            // A flagged value has no number: its cell stays blank, as the load left it.
            con.un_revers(tower_x(t) + 1, row, kTowerCellWidth);
            con.gotoxy(tower_x(t), row);
            con.puts(std::string(kTowerCellWidth, ' '));
            return;
        }
        con.gotoxy(tower_x(t) + 1, row);
        con.white_black();
        con.cputs(cell_text(fmt, value, kTowerCellWidth - 1));
        con.gotoxy(tower_x(t) + 1, row);
        con.black_white();
    };
    for (int t = 1; t <= st.towers; ++t) {
        redraw(t, kFldRow, " %6.3f", st.fld[t] * st.delta_fld[t]);
        redraw(t, kPhRow, " %6.1f", st.ph[t] + st.delta_ph[t]);
        step_look(app, t);
    }
}

// Steps are added one at a time, so n up and n down may leave a rounding error instead of
// the neutral value: that is no adjustment.
bool field_stepped(const ArrayState& st, int t) {
    return std::fabs(st.delta_fld[t] - 1.0) > 1e-9;
}
bool phase_stepped(const ArrayState& st, int t) {
    return std::fabs(st.delta_ph[t]) > 1e-9;
}

void step_look(App& app, int t) {
    Console& con = app.con;
    const int x = tower_x(t) + 1;
    // Only the reverse-video cells of a shown value take the look: a blank normal cell
    // beside them stays as it is.
    auto look = [&](int row, bool stepped) {
        for (int i = 0; i < kTowerCellWidth; ++i) {
            Cell& c = con.screen().at(x + i, row);
            if ((c.attr & kReverse) == 0) continue;
            c.attr = static_cast<uint8_t>(stepped ? c.attr | kIntensBit : c.attr & ~kIntensBit);
        }
    };
    look(kFldRow, field_stepped(app.st, t));
    look(kPhRow, phase_stepped(app.st, t));
}

}  // namespace darock
