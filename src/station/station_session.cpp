/*
 * Keeps the open station file, the session's copy of its pattern and the array state on the screen
 * in step. Opening a station or choosing a pattern copies the pattern into the array state; saving
 * goes the other way, through the array file's text and a merge with what the file now holds. A
 * licence refresh changes the session's copy but leaves its array values alone. App holds only a
 * plain pointer to the session, whose owner is the caller of open_station.
 */
#include "station/station_session.h"

#include <cctype>
#include <cstring>

#include "analysis/analysis_screen.h"
#include "analysis/vector_calc.h"
#include "console/keys.h"
#include "console/prompt.h"
#include "console/safe_text.h"
#include "files/files_menu.h"
#include "model/app.h"
#include "model/layout.h"
#include "station/licence_merge.h"
#include "station/licence_view.h"
#include "station/line_entry.h"
#include "station/logbook_view.h"
#include "station/model_view.h"
#include "station/reading_form.h"
#include "station/station_pattern.h"
#include "station/trend_view.h"

namespace darock {

namespace {

void fail_message(App& app, const std::string& why) {
    say_whole(app.con, strprintf(kStationOpenFailMsg, why.c_str()), true);
}

}  // namespace

// Saves the cursor and puts it back, so it can be called in the middle of other screen work;
// without a station it does nothing.
void show_station_row(App& app) {
    StationSession* s = app.station;
    if (s == nullptr) return;
    std::string text =
        s->station.call_sign.empty() ? std::string("(NO CALL SIGN)") : s->station.call_sign;
    text += "  " + s->pattern.name;
    if (!s->station.location.empty()) text += "  " + s->station.location;
    text = screen_text(text);
    // Cuts a long row and pads a short one, so that nothing of a longer earlier row stays on the
    // screen.
    text.resize(kLocationLen, ' ');
    Console& con = app.con;
    int x = con.wherex(), y = con.wherey();
    con.gotoxy(kValueCol, kLocationRow);
    con.puts(text);
    con.gotoxy(50, kFnameRow);
    // The blanks are as wide as the tag and erase it when a writable file follows a read-only one.
    con.puts(s->db->read_only() ? kStationReadOnlyTag : "         ");
    con.gotoxy(x, y);
}

// Needs app.station set. The array state is filled before anything is drawn, and the reference
// vectors and MP values are worked out last, from the new array.
void show_pattern(App& app) {
    ArrayState& st = app.st;
    StationSession* s = app.station;
    apply_array_file(st, array_of(s->pattern));
    s->array_shown = true;
    // The screen names the station again (a load may have named another file).
    if (s->fname.size() == sizeof st.fname) {
        std::memcpy(st.fname, s->fname.data(), sizeof st.fname);
        app.con.gotoxy(kValueCol, kFnameRow);
        app.con.puts(st.fname);
    }
    st.changed = false;  // the array is the stored pattern, as after a load
    // Readings taken for the array shown before do not belong to this one.
    for (int m = 1; m <= kMaxMps; ++m) st.have_reading[m] = false;
    redraw_array(app);
    show_station_row(app);
    ref_and_calc_mp(app);
}

// The session is returned to the caller, who must keep it alive as long as app.station points to
// it. Until both reads succeed nothing in app is changed, so a failure leaves the program as it
// was; the database handle is then closed with the session.
std::unique_ptr<StationSession> open_station(App& app, std::unique_ptr<StationDb> db,
                                             const Pattern& pattern) {
    auto s = std::make_unique<StationSession>();
    s->db = std::move(db);
    s->pattern = pattern;
    if (!s->db->load_station(s->station) || !s->db->pattern_names(s->patterns)) {
        fail_message(app, s->db->error());
        return nullptr;
    }
    const std::string& path = s->db->path();
    Console& con = app.con;
    s->db->set_busy_timeout_ms(10000);
    s->db->on_wait([&con] {
        con.clr_cmd_line();
        con.rev_printf(kStationWaitMsg);
        con.present();
    });
    std::memset(app.st.fname, 0, sizeof app.st.fname);
    // Fills exactly kFnameLen places: a longer path is cut, a shorter one padded with blanks, and
    // a control character becomes '?'. The unsigned cast keeps bytes from 128 up from counting as
    // below 32 where char is signed.
    for (int i = 0; i < kFnameLen; ++i) {
        char c = i < static_cast<int>(path.size()) ? path[static_cast<size_t>(i)] : ' ';
        app.st.fname[i] = static_cast<unsigned char>(c) < 32 ? '?' : c;
    }
    // Takes the whole array, whatever bytes follow the name, because array_changed compares the
    // same number of bytes.
    s->fname.assign(app.st.fname, sizeof app.st.fname);
    // The S dialogue offers the station's meter accuracy.
    app.st.meter_accuracy_pct = s->station.meter_accuracy_pct;
    con.gotoxy(kValueCol, kFnameRow);
    con.puts(app.st.fname);
    // Must come before show_pattern, which reads the session through app.
    app.station = s.get();
    app.station_file = path;
    show_pattern(app);
    if (s->db->read_only()) {
        error_pause(con, kStationReadOnlyMsg);
    }
    return s;
}

// The cheap tests come first and the texts are compared last. As the formatted files decide, a
// value typed and then typed back to what it was does not count as a change.
bool array_changed(const App& app) {
    const StationSession* s = app.station;
    return s != nullptr && s->array_shown && app.st.changed &&
           std::string(app.st.fname, sizeof app.st.fname) == s->fname &&
           format_array_file(app.st) != format_array_file(state_of(s->pattern));
}

namespace {

void unsaved_warning(Console& con, bool on) {
    unsaved_line(con, on);
}

void write_failed(Console& con, const std::string& why) {
    say_whole(con, strprintf(kStationWriteFailMsg, why.c_str()), true);
}

}  // namespace

bool offer_array_save(App& app) {
    StationSession* s = app.station;
    if (s == nullptr || s->db->read_only() || !array_changed(app)) return true;
    Console& con = app.con;
    // Row 15 is the analysis screen's; what the warning covers is put back after it.
    con.push_scrn();
    unsaved_warning(con, true);
    // With the name cut to 20 bytes the question takes at most 76: 56 of its own and 20 of the
    // name.
    YesNo a = yes_or_no(con, strprintf(kArraySaveQuestion, s->pattern.name.substr(0, 20).c_str()));
    con.pop_scrn();
    // Esc stops the caller's action, while No lets it go on without storing anything.
    if (a == YesNo::kEscape) return false;
    if (a != YesNo::kYes) return true;
    // Through the array data file's text, so that the pattern holds what an F save and an
    // export write, byte for byte.
    ArrayFileParse parsed = parse_array_file(format_array_file(app.st));
    if (!parsed.data) {
        write_failed(con, describe(parsed));
        return false;
    }
    // The merge works on a copy, so the session's pattern stays as loaded if the store fails or is
    // cancelled.
    Pattern p = s->pattern;
    merge_array_into(p, *parsed.data);
    // Laid over what the file holds now, so that a limit set meanwhile by another program
    // stays.
    Station merged_s;
    Pattern merged_p;
    std::string why;
    // The session's station is passed both as loaded and as wanted, so this save brings no station
    // change of its own; only the pattern differs.
    if (!store_merged(
            *s->db, s->station, s->pattern, s->station, p,
            [&con](const std::vector<std::string>& f) { return ask_file_changed(con, f); },
            merged_s, merged_p, why)) {
        // A failure without a reason is reported to the caller but shows no message.
        if (!why.empty()) write_failed(con, why);
        return false;
    }
    s->station = merged_s;
    s->pattern = std::move(merged_p);
    app.st.changed = false;  // stored, as after an F save
    con.clr_cmd_line();
    con.message_pause(strprintf(kArraySavedMsg, s->pattern.name.substr(0, 40).c_str()));
    return true;
}

char ask_file_changed(Console& con, const std::vector<std::string>& fields) {
    std::string list;
    for (const std::string& f : fields) list += (list.empty() ? "" : ", ") + f;
    std::string m = strprintf(kFileChangedFields, list.c_str());
    // Keeps the message within 79 characters: one of 85 becomes its first 75 and the 4 of " ...".
    if (m.size() > 79) m = m.substr(0, 75) + " ...";
    con.clr_cmd_line();
    con.message_pause(m);
    return ask_key(con, kFileChangedQuestion, "KT");
}

void refresh_licence(App& app) {
    StationSession* s = app.station;
    if (s == nullptr || !s->db->changed_elsewhere()) return;
    Station st;
    Pattern p;
    // Both are read into locals first, so a failed read leaves the session with its old values,
    // not half of the new ones.
    if (!s->db->load_station(st) || !s->db->load_pattern(s->pattern.name, p)) return;
    s->station = st;
    app.st.meter_accuracy_pct = st.meter_accuracy_pct;
    Pattern& q = s->pattern;
    q.tol = p.tol;
    q.power_kw = p.power_kw;
    q.loss_ohms = p.loss_ohms;
    q.rms_mv_m = p.rms_mv_m;
    q.augmentations = p.augmentations;
    // Towers are paired by position, which means something only when both lists have the same
    // length; otherwise the session's tower values stay. The MPs below follow the same rule.
    if (q.towers.size() == p.towers.size())
        for (size_t i = 0; i < q.towers.size(); ++i) {
            StationTower &a = q.towers[i], &b = p.towers[i];
            a.monitor_ratio = b.monitor_ratio;
            a.monitor_phase = b.monitor_phase;
            a.height_deg = b.height_deg;
            a.kind = b.kind;
            a.a = b.a;
            a.b = b.b;
            a.c = b.c;
            a.d = b.d;
        }
    if (q.mps.size() == p.mps.size())
        for (size_t i = 0; i < q.mps.size(); ++i) {
            q.mps[i].limit = p.mps[i].limit;
            q.mps[i].description = p.mps[i].description;
        }
    show_station_row(app);
}

// Reads app.station without a null test; station_key makes that test before calling it.
void choose_pattern(App& app) {
    StationSession* s = app.station;
    Console& con = app.con;
    std::string prompt = kStationPatternPrompt;
    int n = 0;
    for (const std::string& name : s->patterns) {
        if (++n > 9) break;
        prompt += " <" + std::to_string(n) + "> " + name;
    }
    // Leaves room for the 4 characters of the answer field, 78 in all.
    if (prompt.size() > 74) prompt = prompt.substr(0, 74);
    prompt += " < >";
    con.clr_cmd_line();
    con.rev_printf(prompt);
    // Two steps back put the cursor on the blank between < and >.
    con.puts("\b\b");
    uint8_t k = con.getch();
    // An extended key sends a second byte, which has to be read here or the next prompt would take
    // it as its answer.
    if (k == kExtended) {
        con.getch();
        return;
    }
    if (k == kEsc || k == kEnter) return;
    // The digit's code gives the number: '3' - '0' is 3, which picks patterns[2].
    int pick = k - '0';
    if (pick < 1 || pick > n) {
        con.beep();
        return;
    }
    // Array values typed since the pattern was shown would go with it: ask first (whether to
    // store them, or on a read-only file whether to drop them).
    if (!s->db->read_only()) {
        if (!offer_array_save(app)) return;
    } else if (array_changed(app)) {
        unsaved_line(con, true);
        YesNo a = yes_or_no(con, kPatternDropQuestion);
        con.gotoxy(1, kMessageRow);
        con.clreol();
        if (a != YesNo::kYes) return;
    }
    // Loaded aside, so that a failed read leaves the pattern on the screen in place.
    Pattern p;
    if (!s->db->load_pattern(s->patterns[static_cast<size_t>(pick - 1)], p)) {
        write_failed(con, s->db->error());
        return;
    }
    s->pattern = std::move(p);
    show_pattern(app);
}

// True means that the key is used up, even when no station is open and only a message was shown.
bool station_key(App& app, uint8_t key) {
    char k = static_cast<char>(std::toupper(key));
    if (k != kLogbookKey && k != kNewSetKey && k != kTrendKey && k != kLicenceKey &&
        k != kPatternKey && k != kModelKey)
        return false;
    Console& con = app.con;
    if (app.station == nullptr) {
        error_pause(con, kNoStationMsg);
        return true;
    }
    switch (k) {
        case kLogbookKey:
            logbook_view(app);
            break;
        case kNewSetKey:
            reading_form(app);
            break;
        case kTrendKey:
            trend_view(app);
            break;
        case kLicenceKey:
            licence_view(app);
            break;
        case kModelKey:
            model_view(app);
            break;
        // Only kPatternKey can arrive here, since the test at the top has turned away the keys
        // that are not the station's.
        default:
            choose_pattern(app);
            break;
    }
    return true;
}

}  // namespace darock
