/*
 * Paints the fixed parts of the analysis screen through the console in app.con; the frame holds no
 * values. The frame is written from the top down by letting 80-character lines wrap, so its
 * drawing order sets the rows. The date and the warning are placed by coordinates instead and can
 * be renewed without redrawing the frame. The warning shares the blank row between the two tables,
 * and clearing it wipes that whole row.
 */
#include "analysis/analysis_screen.h"

#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "model/app.h"
#include "model/layout.h"

namespace darock {

namespace {

constexpr std::string_view kTowerRule =
    "+------------+----------+----------+----------+----------+----------+----------+";
constexpr std::string_view kMpRule =
    "+--------+------+------+------+------+------+------+------+------+------+------+";

// The reverse-video runs find their labels by column and row constants, so moving text in a table
// means changing those as well.
constexpr std::string_view kTowerTable[11] = {
    kTowerRule,
    "| <D>A TWR # ->   1     |    2     |    3     |    4     |    5     |    6     |",
    "|============|==========|==========|==========|==========|==========|==========|",
    "| FIELD RAT. |          |          |          |          |          |          |",
    kTowerRule,
    "| PHASE DEG. |          |          |          |          |          |          |",
    kTowerRule,
    "| AZMTH DEG. |          |          |          |          |          |          |",
    kTowerRule,
    "| SPACE DEG. |          |          |          |          |          |          |",
    kTowerRule,
};

constexpr std::string_view kMpTable[9] = {
    kMpRule,
    "| <M>P # -> 1   |  2   |  3   |  4   |  5   |  6   |  7   |  8   |  9   |  10  |",
    "|========|======|======|======|======|======|======|======|======|======|======|",
    "| MP AZ  |      |      |      |      |      |      |      |      |      |      |",
    kMpRule,
    "| MP FLD |      |      |      |      |      |      |      |      |      |      |",
    kMpRule,
    "| Vector |      |      |      |      |      |      |      |      |      |      |",
    kMpRule,
};

// Checked at compile time because a 79-character line would not wrap, and the next would start in
// column 80. A forgotten row is an empty view, so it fails too.
constexpr bool all_80(const std::string_view* lines, int n) {
    for (int i = 0; i < n; ++i)
        if (lines[i].size() != 80) return false;
    return true;
}
static_assert(all_80(kTowerTable, 11) && all_80(kMpTable, 9));

}  // namespace

void draw_analysis_screen(App& app) {
    Console& con = app.con;
    con.textattr(kNormal);
    con.clrscr();
    // Each 80-character line leaves the cursor at the start of the next row; the last
    // one ends on row 24, so the cursor stops at (1, 25) and nothing scrolls.
    con.puts(kTitleLine);
    con.puts("File Name :\n");
    con.puts("<L>OCATION:\n");
    for (auto line : kTowerTable) con.puts(line);
    // Title, file name and location take rows 1 to 3 and the tower table rows 4 to 14; this leaves
    // row 15 blank, and the second table fills 16 to 24.
    con.puts("\n");
    for (auto line : kMpTable) con.puts(line);
    // Done after the text, since these calls pass only a position and a length.
    con.do_revers(kLocationLabelCol, kLocationRow, kLocationLabelLen);
    con.do_revers(kValueCol, kLocationRow, kLocationCellLen);
    con.do_revers(kTowerLabelCol, kTowerLabelRow, kTowerLabelLen);
    con.do_revers(kMpLabelCol, kMpLabelRow, kMpLabelLen);
}

void do_date(App& app) {
    Date d = app.con.today();
    // The printed text is built from these stored fields, and the remainders bound its width: 7
    // December 2026 gives 12/07/2026.
    app.st.today.da_year = static_cast<int16_t>(d.year);
    app.st.today.da_mon = static_cast<uint8_t>(d.month);
    app.st.today.da_day = static_cast<uint8_t>(d.day);
    // Ten characters: month and day with a leading zero, then the four-digit year.
    app.con.text_at(kDateCol, kFnameRow,
                    strprintf("%02d/%02d/%02d", app.st.today.da_mon % 100,
                              app.st.today.da_day % 100, app.st.today.da_year % 10000));
}

void show_unsaved(App& app) {
    if (!app.st.changed) return;
    Console& con = app.con;
    const int x = con.wherex(), y = con.wherey();
    unsaved_line(con, true);
    con.gotoxy(x, y);
}

// Wipes the row first, so turning the warning off leaves it blank. The cursor is not put back
// here; a caller that needs its position saves it, as show_unsaved does.
void unsaved_line(Console& con, bool on) {
    con.gotoxy(1, kMessageRow);
    con.clreol();
    if (!on) return;
    con.gotoxy(kUnsavedCol, kMessageRow);
    con.rev_printf(kUnsavedMsg);
}

// Wipes the row whatever the changed flag says, and leaves that flag alone.
void clear_unsaved(App& app) {
    Console& con = app.con;
    const int x = con.wherex(), y = con.wherey();
    con.gotoxy(1, kMessageRow);
    con.clreol();
    con.gotoxy(x, y);
}

}  // namespace darock
