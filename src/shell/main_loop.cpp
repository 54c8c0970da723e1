#include "shell/main_loop.h"

#include <cctype>
#include <cstring>

#include "analysis/increment.h"
#include "analysis/vector_calc.h"
#include "console/keys.h"
#include "entry/mp_entry.h"
#include "entry/tower_entry.h"
#include "files/files_menu.h"
#include "info/info_txt.h"
#include "insight/pattern_view.h"
#include "insight/sensitivity.h"
#include "insight/solver_dialogue.h"
#include "model/app.h"
#include "model/layout.h"
#include "pattern/station_licence.h"
#include "station/station_session.h"

namespace darock {

namespace {

// A question answered with one key, echoed between its brackets; true for Y or y. The
// unsaved-changes warning stands above it while it waits.
bool confirm(App& app, const char* question) {
    Console& con = app.con;
    con.clr_cmd_line();
    con.beep();
    con.rev_printf(question);
    con.puts("\b\b");
    show_unsaved(app);
    uint8_t key = con.getche();
    if (app.st.changed) clear_unsaved(app);
    return std::toupper(key) == 'Y';
}

// Esc leaves the location as it was; Enter takes what was typed, letters of code page 437
// included.
void location_entry(App& app) {
    Console& con = app.con;
    ArrayState& st = app.st;
    con.do_blink(kLocationLabelCol, kLocationRow, kLocationBlinkLen);
    con.clr_cmd_line();
    con.rev_printf(kLocationPrompt);
    con.puts(" ");
    char typed[kLocationLen + 1];
    if (get_kybrd(con, typed, kLocationLen, EntryChars::Cp437)) {
        std::memcpy(st.location, typed, sizeof typed);
        st.changed = true;
        con.text_at(kValueCol, kLocationRow, st.location);
    }
    con.un_blink(kLocationLabelCol, kLocationRow, kLocationBlinkLen);
}

void version_notice(App& app) {
    Console& con = app.con;
    con.clr_cmd_line();
    con.beep();
    con.message_pause(kVersionNotice);
}

}  // namespace

void start_up(App& app) {
    ArrayState& st = app.st;
    for (auto& f : st.da_dat) f = kTowerAllMissing;
    for (auto& f : st.mp_dat) f = kMpAllMissing;
    st.towers = 0;
    st.tower = 1;
    st.mps = 0;
    st.changed = false;
    app.con.textattr(kNormal);
    app.con.clrscr();
    app.con.beep();
    draw_analysis_screen(app);
    do_date(app);
}

void darock_main(App& app, const char* start_file) {
    Console& con = app.con;
    start_up(app);
    // A station file opens its first pattern; the session lives as long as the loop.
    std::unique_ptr<StationSession> station;
    struct Detach {
        App& app;
        ~Detach() {
            app.station = nullptr;
            app.station_file.clear();
        }
    } detach{app};
    if (start_file != nullptr && is_station_file(start_file)) {
        station = open_station(app, start_file);
    } else if (start_file != nullptr) {
        con.clr_cmd_line();
        load_from_path(app, start_file);
        con.clr_cmd_line();
        ref_and_calc_mp(app);
    }
    for (;;) {
        con.clr_cmd_line();
        con.clr_kybrd();
        con.rev_printf(kMainPrompt);
        con.puts("\b\b");
        uint8_t ch = con.getch();
        switch (ch) {
            case kEnter:
            case kEsc:
            case 'Q':
            case 'q':
                // An array changed under an open station may go into its pattern first.
                if (offer_array_save(app) && confirm(app, kQuitQuestion)) {
                    con.textattr(kNormal);
                    con.clrscr();
                    con.present();
                    return;
                }
                break;
            case '/':
            case '?':
                con.push_scrn();
                info_txt(app);
                con.pop_scrn();
                break;
            case 'C':
            case 'c':
                if (offer_array_save(app) && confirm(app, kClearQuestion)) {
                    start_up(app);
                    // The empty array is no longer the station pattern's.
                    if (app.station) app.station->array_shown = false;
                }
                break;
            case 'D':
            case 'd':
                con.do_blink(kTowerLabelCol, kTowerLabelRow, kTowerBlinkLen);
                array_data(app);
                con.un_blink(kTowerLabelCol, kTowerLabelRow, kTowerBlinkLen);
                break;
            case 'F':
            case 'f':
                files(app);
                break;
            case 'I':
            case 'i':
                ref_mp(app);
                increment(app);
                break;
            case 'L':
            case 'l':
                location_entry(app);
                break;
            case 'M':
            case 'm':
                con.do_blink(kMpLabelCol, kMpLabelRow, kMpLabelLen);
                mp_data(app);
                ref_and_calc_mp(app);
                con.un_blink(kMpLabelCol, kMpLabelRow, kMpLabelLen);
                break;
            case 'R':
            case 'r':
                reset_delta(app);
                re_mark(app);
                calc_mp(app);
                break;
            case 'V':
            case 'v':
                version_notice(app);
                break;
            case 'S':
            case 's':
                solver_cmd(app);
                break;
            case 'P':
            case 'p': {
                // A station's pattern brings its licence: the view in mV/m at 1 km.
                Licence lic;
                if (app.station) {
                    lic = licence_of(app.station->pattern);
                    app.licence = &lic;
                }
                pattern_view(app);
                app.licence = nullptr;
                break;
            }
            case 'T':
            case 't':
                sensitivity_view(app);
                break;
            case kExtended:
                // The second code of an extended key is never a command (Right arrow's
                // 77 is an 'M').
                if (con.kbhit()) con.getch();
                con.beep();
                break;
            default:
                if (!station_key(app, ch)) con.beep();
                break;
        }
    }
}

}  // namespace darock
