#include "entry/mp_entry.h"

#include <algorithm>
#include <cctype>

#include "console/keys.h"
#include "console/prompt.h"
#include "entry/value_edit.h"
#include "model/app.h"
#include "model/layout.h"

namespace darock {

namespace {

struct MpValue {
    char key;
    int row;
    const char* prompt;
    // The field prompt prints the number without a width: its 43-column run ends one
    // column short of the colon for MP 10.
    int cmd_run;
    double lo, hi;
    bool lo_open;  // the field refuses 0.1 itself
    uint8_t bit;
};

constexpr MpValue kMpValues[] = {
    {'A', kMpAzRow, kMpAzimuthPrompt, 46, 0.0, 360.0, false, kMissMpAz},
    {'F', kMpFldRow, kMpFieldPrompt, 43, 0.1, 9999.9, true, kMissMpFld},
};

void edit_mp_value(App& app, int m, const MpValue& mv) {
    ArrayState& st = app.st;
    int x = mp_x(m);
    ValueCell cell{x, mv.row, kMpCellWidth, x, kMpCellWidth};
    double v = 0.0;
    if (!read_value(app, cell, mv.cmd_run, mv.prompt, m, v)) return;
    double* table = mv.key == 'A' ? st.mp_az : st.mp_fld;
    table[m] = v;
    st.changed = true;  // refused too: the old value is gone
    bool accepted = (mv.lo_open ? v > mv.lo : v >= mv.lo) && v <= mv.hi;
    if (accepted) {
        echo_value(app, cell, "%6.1f", v);
        st.mp_dat[m] = static_cast<uint8_t>(st.mp_dat[m] & ~mv.bit);
    } else {
        table[m] = 0.0;
        refuse_value(app, cell);
        st.mp_dat[m] = static_cast<uint8_t>(st.mp_dat[m] | mv.bit);
    }
}

}  // namespace

int mp_no(App& app) {
    Console& con = app.con;
    ArrayState& st = app.st;
    // Only the points entered and the next free one can be chosen.
    const int top = std::min(st.mps + 1, kMaxMps);
    // Unlike the tower number, keys typed ahead are kept here.
    prompt_line(con, strprintf(kMpNoPrompt, top), 21);
    long n = 0;
    if (ask_whole(con, 1, top, n, true) != Typed::kNumber) return 0;
    if (n > st.mps) ++st.mps;
    return static_cast<int>(n);
}

void mp_data(App& app) {
    Console& con = app.con;
    int m = mp_no(app);
    if (m == 0) return;
    for (;;) {
        con.clr_cmd_line();
        con.clr_kybrd();
        con.do_revers(1, kCmdRow, 59);
        con.gotoxy(1, kCmdRow);
        con.printf(kMpMenuPrompt, m);
        uint8_t ch = con.getch();
        if (ch == kEnter || ch == kEsc) return;
        int up = std::toupper(ch);
        if (up == 'M') {
            m = mp_no(app);
            if (m == 0) return;
            continue;
        }
        const MpValue* mv = nullptr;
        for (const auto& v : kMpValues)
            if (v.key == up) mv = &v;
        if (mv)
            edit_mp_value(app, m, *mv);
        else
            con.beep();
    }
}

}  // namespace darock
