#include "entry/value_edit.h"

#include <string>

#include "analysis/cell_text.h"
#include "entry/entry_number.h"
#include "model/app.h"

namespace darock {

namespace {

inline constexpr int kValueLimit = 10;

}  // namespace

bool read_value(App& app, const ValueCell& cell, int cmd_run, const char* prompt, int number,
                double& value) {
    Console& con = app.con;
    con.do_revers(cell.hl_x, cell.row, cell.hl_len);
    con.do_blink(cell.hl_x, cell.row, cell.hl_len);
    con.clr_cmd_line();
    con.do_revers(1, kCmdRow, cmd_run);
    con.gotoxy(1, kCmdRow);
    con.printf(prompt, number);
    char buf[20];
    get_kybrd(con, buf, kValueLimit);
    con.un_blink(cell.hl_x, cell.row, cell.hl_len);
    // An entry without any number ("x45", "abc") is a typo, not a zero: it is dropped
    // like an empty one rather than stored as 0.0.
    if (buf[0] == ' ' || !entry_double(buf, value)) {
        con.beep();
        return false;
    }
    return true;
}

void echo_value(App& app, const ValueCell& cell, const char* fmt, double value) {
    app.con.gotoxy(cell.x, cell.row);
    app.con.puts(cell_text(fmt, value, cell.width));
}

void refuse_value(App& app, const ValueCell& cell) {
    Console& con = app.con;
    con.beep();
    con.gotoxy(cell.x, cell.row);
    con.puts(std::string(static_cast<size_t>(cell.width), ' '));
    con.un_revers(cell.hl_x, cell.row, cell.hl_len);
}

}  // namespace darock
