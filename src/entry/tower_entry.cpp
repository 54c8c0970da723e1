/*
 * Lets the user pick a tower by number and then edit its field ratio, phase, azimuth or spacing
 * from a one-key menu. The menu loop looks the key up in a table of prompts, ranges and formats,
 * and one shared routine reads, checks and stores the value. Each value has a bit in the tower's
 * da_dat byte, set on refusal and cleared on acceptance.
 */
#include "entry/tower_entry.h"

#include <algorithm>
#include <cctype>

#include "console/keys.h"
#include "console/prompt.h"
#include "entry/value_edit.h"
#include "model/app.h"
#include "model/layout.h"

namespace darock {

namespace {

struct TowerValue {
    char key;
    int row;
    const char* prompt;
    int cmd_run;  // reverse run of the prompt, up to its colon
    double lo, hi;
    bool lo_open;  // the field ratio refuses 0.0 itself
    const char* fmt;
    uint8_t bit;
};

constexpr TowerValue kTowerValues[] = {
    {'F', kFldRow, kTowerFieldPrompt, 46, 0.0, 10.0, true, "  %6.3f", kMissFld},
    {'P', kPhRow, kTowerPhasePrompt, 46, -180.0, 180.0, false, "%8.1f", kMissPh},
    {'A', kAzRow, kTowerAzimuthPrompt, 49, 0.0, 360.0, false, "%8.1f", kMissAz},
    {'S', kSpRow, kTowerSpacingPrompt, 63, -720.0, 720.0, false, "%8.1f", kMissSp},
};

// A new row in kTowerValues needs its own case here, since an unlisted key falls through to the
// spacing table.
double* tower_table(ArrayState& st, char key) {
    switch (key) {
        case 'F':
            return st.fld;
        case 'P':
            return st.ph;
        case 'A':
            return st.az;
        default:
            return st.sp;
    }
}

void edit_tower_value(App& app, int t, const TowerValue& tv) {
    ArrayState& st = app.st;
    int x = tower_x(t);
    // The highlight starts one column right of the printed text, so with a width of 8 it covers x
    // + 1 to x + 8.
    ValueCell cell{x, tv.row, kTowerCellWidth, x + 1, kTowerCellWidth};
    double v = 0.0;
    if (!read_value(app, cell, tv.cmd_run, tv.prompt, t, v)) return;
    double* table = tower_table(st, tv.key);
    table[t] = v;
    st.changed = true;  // refused too: the old value is gone
    // Written so that NaN ("nan" is a number to the conversion) is refused.
    bool accepted = (tv.lo_open ? v > tv.lo : v >= tv.lo) && v <= tv.hi;
    if (accepted) {
        echo_value(app, cell, tv.fmt, v);
        st.da_dat[t] = static_cast<uint8_t>(st.da_dat[t] & ~tv.bit);
        if (tv.key == 'F') st.delta_fld[t] = 1.0;
    } else {
        // A phase of 200 fails the 180 limit: it ends as 0.0 with its bit set and a blank cell.
        table[t] = 0.0;
        refuse_value(app, cell);
        st.da_dat[t] = static_cast<uint8_t>(st.da_dat[t] | tv.bit);
    }
}

}  // namespace

int tower_no(App& app) {
    Console& con = app.con;
    ArrayState& st = app.st;
    // Only the towers entered and the next free one can be chosen.
    const int top = std::min(st.towers + 1, kMaxTowers);
    con.clr_kybrd();
    prompt_line(con, strprintf(kTowerNoPrompt, top), 24);
    long n = 0;
    if (ask_whole(con, 1, top, n, false) != Typed::kNumber) return 0;
    // One step is enough, as n is at most towers + 1: with 2 towers, entering 3 makes the count 3,
    // before any value is typed.
    if (n > st.towers) ++st.towers;
    return static_cast<int>(n);
}

void array_data(App& app) {
    Console& con = app.con;
    int t = tower_no(app);
    if (t == 0) return;
    for (;;) {
        con.clr_cmd_line();
        con.clr_kybrd();
        con.do_revers(1, kCmdRow, 76);
        con.gotoxy(1, kCmdRow);
        con.printf(kTowerMenuPrompt, t);
        uint8_t ch = con.getche();
        if (ch == kEnter || ch == kEsc) return;
        int up = std::toupper(ch);
        if (up == 'T') {
            t = tower_no(app);
            // Abandoning the number prompt leaves the whole menu, not just the change of tower.
            if (t == 0) return;
            continue;
        }
        const TowerValue* tv = nullptr;
        for (const auto& v : kTowerValues)
            if (v.key == up) tv = &v;
        if (tv)
            edit_tower_value(app, t, *tv);
        else
            con.beep();
    }
}

}  // namespace darock
