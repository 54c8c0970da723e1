#include "files/files_menu.h"

#include <cstring>
#include <string>
#include <tuple>

#include "analysis/analysis_screen.h"
#include "analysis/vector_calc.h"
#include "console/keys.h"
#include "console/prompt.h"
#include "files/array_file.h"
#include "files/file_io.h"
#include "files/screen_dump.h"
#include "model/app.h"
#include "model/layout.h"

namespace darock {

namespace {

// fname as the name entry would leave it: 35 characters filled with blanks. A longer name
// (from the command line) keeps its first 35, which is what row 2 has room for.
void set_fname(ArrayState& st, const std::string& name) {
    std::memset(st.fname, 0, sizeof st.fname);
    for (int i = 0; i < kFnameLen; ++i) {
        char c = i < static_cast<int>(name.size()) ? name[static_cast<std::size_t>(i)] : ' ';
        // Row 2 shows the name with plain output, where control bytes would act.
        st.fname[i] = static_cast<unsigned char>(c) < 32 ? '?' : c;
    }
}

void refuse(Console& con, const char* message) {
    error_pause(con, message);
}

// A loaded value in its tower cell: "  %6.3f" or "  %6.1f", ending at column 11t+11. Values
// from a file are not range-tested; one too long for the cell shows as "*over*" rather
// than running over the frame into the next tower.
void show_tower_value(Console& con, int t, int row, double v, int decimals) {
    std::string text = "  " + fixed(v, 6, decimals);
    if (text.size() > static_cast<std::size_t>(kTowerCellWidth)) text = "  *over*";
    con.gotoxy(tower_x(t), row);
    con.puts(text);
    con.do_revers(tower_x(t) + 1, row, kTowerCellWidth);
}

void blank_tower_cell(Console& con, int t, int row) {
    con.un_revers(tower_x(t) + 1, row, kTowerCellWidth);
    con.gotoxy(tower_x(t), row);
    con.puts(std::string(kTowerCellWidth, ' '));
}

void show_mp_value(Console& con, int m, int row, double v) {
    std::string text = fixed(v, 6, 1);
    if (text.size() > static_cast<std::size_t>(kMpCellWidth)) text = "*over*";
    con.gotoxy(mp_x(m), row);
    con.puts(text);
    con.do_revers(mp_x(m), row, kMpCellWidth);
}

void blank_mp_cell(Console& con, int m, int row) {
    con.un_revers(mp_x(m), row, kMpCellWidth);
    con.gotoxy(mp_x(m), row);
    con.puts(std::string(kMpCellWidth, ' '));
}

// Every data cell from the state just loaded: values of towers 1..towers and points
// 1..mps in reverse video, a value flagged missing blank (whatever number the file holds
// beside its flag, it is no value), the other cells blank in normal video, the Vector row
// blank until calc_mp fills it.
void redraw_loaded(App& app) {
    Console& con = app.con;
    const ArrayState& st = app.st;
    // The whole field, so that no character of a longer earlier location stays on screen.
    std::string loc(st.location, strnlen(st.location, kLocationLen));
    loc.resize(kLocationLen, ' ');
    con.gotoxy(kValueCol, kLocationRow);
    con.puts(loc);

    struct TowerRow {
        int row;
        const double* values;
        int decimals;
        uint8_t missing;
    };
    const TowerRow tower_rows[] = {{kFldRow, st.fld, 3, kMissFld},
                                   {kPhRow, st.ph, 1, kMissPh},
                                   {kAzRow, st.az, 1, kMissAz},
                                   {kSpRow, st.sp, 1, kMissSp}};
    for (const auto& r : tower_rows) {
        for (int t = 1; t <= st.towers; ++t)
            if (st.da_dat[t] & r.missing)
                blank_tower_cell(con, t, r.row);
            else
                show_tower_value(con, t, r.row, r.values[t], r.decimals);
        for (int t = st.towers + 1; t <= kMaxTowers; ++t) blank_tower_cell(con, t, r.row);
    }
    const std::tuple<int, const double*, uint8_t> mp_rows[] = {{kMpAzRow, st.mp_az, kMissMpAz},
                                                               {kMpFldRow, st.mp_fld, kMissMpFld}};
    for (const auto& [row, values, missing] : mp_rows) {
        for (int m = 1; m <= st.mps; ++m)
            if (st.mp_dat[m] & missing)
                blank_mp_cell(con, m, row);
            else
                show_mp_value(con, m, row, values[m]);
        for (int m = st.mps + 1; m <= kMaxMps; ++m) blank_mp_cell(con, m, row);
    }
    for (int m = 1; m <= kMaxMps; ++m) {
        con.gotoxy(mp_x(m), kVectorRow);
        con.puts(std::string(kMpCellWidth, ' '));
        con.un_revers(mp_x(m), kVectorRow, kMpCellWidth);
    }
}

// The name entry of save and load: prompt, 35 characters into fname; false when it was
// left empty (beep) or abandoned with Esc (fname as it was), which abandons the command.
// The load warns of unsaved changes while its name is typed.
bool ask_fname(App& app, const char* prompt, bool warn_unsaved) {
    Console& con = app.con;
    con.clr_cmd_line();
    con.rev_printf(prompt);
    con.puts(" ");
    if (warn_unsaved) show_unsaved(app);
    char typed[kFnameLen + 1];
    bool entered = get_kybrd(con, typed, kFnameLen);
    if (warn_unsaved && app.st.changed) clear_unsaved(app);
    if (!entered) return false;
    std::memcpy(app.st.fname, typed, sizeof typed);
    if (app.st.fname[0] == ' ') {
        con.beep();
        return false;
    }
    return true;
}

}  // namespace

void redraw_array(App& app) {
    redraw_loaded(app);
}

bool load_from_path(App& app, const char* name) {
    Console& con = app.con;
    std::string path = name ? name : "";
    ArrayFileRead r = read_array_file(path);
    if (r.status == ArrayFileRead::kCannotOpen) {
        refuse(con, kCannotOpenMsg);
        return false;
    }
    if (r.status == ArrayFileRead::kNotValid) {
        refuse(con, kNotValidMsg);
        return false;
    }
    show_loaded(app, path, r.data);
    return true;
}

void show_loaded(App& app, const std::string& path, const ArrayFileData& data) {
    Console& con = app.con;
    ArrayState& st = app.st;
    set_fname(st, path);
    con.gotoxy(kValueCol, kFnameRow);
    con.puts(st.fname);
    con.clr_cmd_line();
    con.printf(kLoadingMsg, st.fname);
    apply_array_file(st, data);
    st.changed = false;
    redraw_loaded(app);
    con.beep();
    con.clr_cmd_line();
}

bool load_data(App& app) {
    // The name is typed into fname; a load that does not happen leaves fname, like the
    // rest of the state, as it was.
    char before[sizeof app.st.fname];
    std::memcpy(before, app.st.fname, sizeof before);
    bool loaded = ask_fname(app, kLoadPrompt, true);
    if (loaded) {
        std::string name = typed_name(app.st.fname);
        std::memcpy(app.st.fname, before, sizeof before);
        loaded = load_from_path(app, name.c_str());
    }
    if (!loaded) std::memcpy(app.st.fname, before, sizeof before);
    return loaded;
}

void save_data(App& app) {
    Console& con = app.con;
    ArrayState& st = app.st;
    if (!ask_fname(app, kSavePrompt, false)) return;
    con.clr_cmd_line();
    con.printf(kSavingMsg, st.fname);
    WriteResult w = write_file_safely(typed_name(st.fname), format_array_file(st));
    if (w != WriteResult::kOk) {
        refuse(con, w == WriteResult::kCannotOpen ? kCannotOpenMsg : kCannotSaveMsg);
        return;
    }
    st.changed = false;
    // Row 2 names the file only once it really holds the data.
    con.gotoxy(kValueCol, kFnameRow);
    con.puts(st.fname);
    con.beep();
    con.clr_cmd_line();
}

void files(App& app) {
    Console& con = app.con;
    for (;;) {
        con.clr_kybrd();
        con.clr_cmd_line();
        con.rev_printf(kFilesMenuPrompt);
        uint8_t ch = con.getch();
        switch (ch) {
            case '1':
                save_scrn_to_disk(app);
                break;
            case '2':
                // Only a file that was loaded brings new references; a refused or
                // abandoned load keeps the adjustments and references in force.
                if (load_data(app)) {
                    ref_and_calc_mp(app);
                }
                break;
            case '3':
                save_data(app);
                break;
            case kEnter:
            case kEsc:
            case 'Q':
            case 'q':
                return;
            case kExtended:
                // The second code (Alt-N is 0, 49) must not act as a menu key.
                if (con.kbhit()) con.getch();
                break;
            default:
                break;
        }
    }
}

}  // namespace darock
