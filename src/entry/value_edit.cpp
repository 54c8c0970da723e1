#include "entry/value_edit.h"

#include <string>
#include <vector>

#include "analysis/cell_text.h"
#include "console/prompt.h"
#include "model/app.h"

namespace darock {

namespace {

inline constexpr int kValueLimit = 10;

}  // namespace

bool read_value(App& app, const ValueCell& cell, int cmd_run, const char* prompt, int number,
                double& value) {
    Console& con = app.con;
    std::vector<uint8_t> looks;
    for (int i = 0; i < cell.hl_len; ++i)
        looks.push_back(con.screen().attr_at(cell.hl_x + i, cell.row));
    con.do_revers(cell.hl_x, cell.row, cell.hl_len);
    con.do_blink(cell.hl_x, cell.row, cell.hl_len);
    prompt_line(con, strprintf(prompt, number), cmd_run);
    // Esc abandons the entry. An entry without a number ("x45", "abc"), or with more than
    // a number ("1,5", "1.2abc", "1.5.5"), is a typo, not a value: it is dropped like an
    // empty one, with a beep. Either way the cell looks as it did before.
    bool is_number = ask_decimal(con, value, kValueLimit) == Typed::kNumber;
    con.un_blink(cell.hl_x, cell.row, cell.hl_len);
    if (!is_number)
        for (int i = 0; i < cell.hl_len; ++i)
            con.screen().at(cell.hl_x + i, cell.row).attr = looks[static_cast<size_t>(i)];
    return is_number;
}

void echo_value(App& app, const ValueCell& cell, const char* fmt, double value) {
    app.con.text_at(cell.x, cell.row, cell_text(fmt, value, cell.width));
}

void refuse_value(App& app, const ValueCell& cell) {
    Console& con = app.con;
    con.beep();
    con.text_at(cell.x, cell.row, std::string(static_cast<size_t>(cell.width), ' '));
    con.un_revers(cell.hl_x, cell.row, cell.hl_len);
}

}  // namespace darock
