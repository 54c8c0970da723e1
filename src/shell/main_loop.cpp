#include "shell/main_loop.h"

#include <cctype>
#include <cstring>

#include "analysis/analysis_screen.h"
#include "analysis/increment.h"
#include "analysis/vector_calc.h"
#include "console/keys.h"
#include "console/prompt.h"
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
#include "source/array_source.h"
#include "station/station_session.h"

namespace darock {

namespace {

// A question answered with one key, echoed between its brackets; true for Y or y. The
// unsaved-changes warning stands above it while it waits.
bool confirm(App& app, const char* question) {
    YesNo a = yes_or_no(app.con, question, [&app] { show_unsaved(app); });
    if (app.st.changed) clear_unsaved(app);
    return a == YesNo::kYes;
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

namespace {

// The file named on the command line, read by the array source as the commands read it. A
// station file stays open for the session; a refusal is the source's message, with the pause,
// over the empty screen.
std::unique_ptr<StationSession> open_start_file(App& app, const char* path) {
    Console& con = app.con;
    SourceRequest req;
    req.keep_open = true;
    ArraySource src;
    std::string why;
    if (load_array_source(path, req, src, why) != SourceStatus::kLoaded) {
        error_pause(con, "!!! " + why + " !!!");
        return nullptr;
    }
    if (src.station) return open_station(app, std::move(src.db), src.pattern);
    con.clr_cmd_line();
    show_loaded(app, path, src.data);
    ref_and_calc_mp(app);
    return nullptr;
}

// The pattern view; a station's pattern brings its licence, for the view in mV/m at 1 km.
void pattern_key(App& app) {
    Licence lic;
    if (app.station) {
        lic = licence_of(app.station->pattern);
        app.licence = &lic;
    }
    pattern_view(app);
    app.licence = nullptr;
}

// The keys that work on the array: tower and MP data, location, reset, increment. False for a
// key that is none of them.
bool array_key(App& app, uint8_t ch) {
    Console& con = app.con;
    switch (std::toupper(ch)) {
        case 'C':
            if (offer_array_save(app) && confirm(app, kClearQuestion)) {
                start_up(app);
                // The empty array is no longer the station pattern's.
                if (app.station) app.station->array_shown = false;
            }
            return true;
        case 'D':
            con.do_blink(kTowerLabelCol, kTowerLabelRow, kTowerBlinkLen);
            array_data(app);
            con.un_blink(kTowerLabelCol, kTowerLabelRow, kTowerBlinkLen);
            return true;
        case 'I':
            ref_mp(app);
            increment(app);
            return true;
        case 'L':
            location_entry(app);
            return true;
        case 'M':
            con.do_blink(kMpLabelCol, kMpLabelRow, kMpLabelLen);
            mp_data(app);
            ref_and_calc_mp(app);
            con.un_blink(kMpLabelCol, kMpLabelRow, kMpLabelLen);
            return true;
        case 'R':
            reset_delta(app);
            re_mark(app);
            calc_mp(app);
            return true;
        default:
            return false;
    }
}

// The keys that open another screen or menu. False for a key that is none of them.
bool view_key(App& app, uint8_t ch) {
    Console& con = app.con;
    switch (ch == '?' ? '/' : std::toupper(ch)) {
        case '/':
            con.push_scrn();
            info_txt(app);
            con.pop_scrn();
            return true;
        case 'F':
            files(app);
            return true;
        case 'V':
            version_notice(app);
            return true;
        case 'S':
            solver_cmd(app);
            return true;
        case 'P':
            pattern_key(app);
            return true;
        case 'T':
            sensitivity_view(app);
            return true;
        default:
            return false;
    }
}

// One key at the main prompt; false once the user has confirmed quitting.
bool main_key(App& app, uint8_t ch) {
    Console& con = app.con;
    if (ch == kEnter || ch == kEsc || ch == 'Q' || ch == 'q') {
        // An array changed under an open station may go into its pattern first.
        return !(offer_array_save(app) && confirm(app, kQuitQuestion));
    }
    if (ch == kExtended) {
        // The second code of an extended key is never a command (Right arrow's 77 is an 'M').
        if (con.kbhit()) con.getch();
        con.beep();
        return true;
    }
    if (!array_key(app, ch) && !view_key(app, ch) && !station_key(app, ch)) con.beep();
    return true;
}

}  // namespace

void darock_main(App& app, const char* start_file) {
    Console& con = app.con;
    start_up(app);
    // A station file opens its first pattern; the session lives as long as the loop.
    std::unique_ptr<StationSession> station;
    struct Detach {
        App& app;
        ~Detach() { app.station = nullptr; }
    } detach{app};
    if (start_file != nullptr) station = open_start_file(app, start_file);
    for (;;) {
        con.clr_cmd_line();
        con.clr_kybrd();
        con.rev_printf(kMainPrompt);
        con.puts("\b\b");
        if (!main_key(app, con.getch())) break;
    }
    con.textattr(kNormal);
    con.clrscr();
    con.present();
}

}  // namespace darock
