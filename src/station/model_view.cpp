/*
 * Runs the moment-method model once on the session's station and pattern, then shows its report as
 * a scrolling table until Esc or Q. model_of gives either a result or a reason; model_view turns
 * whichever it got into a list of lines, so the scrolling code is the same for both. The result is
 * kept for as long as the view is open, because Y writes monitor values from it into the station
 * file. The session's own pattern changes only after that write has succeeded.
 */
#include "station/model_view.h"

#include <algorithm>
#include <vector>

#include "console/console.h"
#include "console/keys.h"
#include "console/prompt.h"
#include "model/app.h"
#include "mom/mom_input.h"
#include "mom/mom_report.h"
#include "station/line_entry.h"
#include "station/station_session.h"

namespace darock {

namespace {

constexpr int kViewTop = 2;
constexpr size_t kViewRows = 23;  // rows 2..24 hold the table

}  // namespace

// Two stages can fail, and each leaves its reason in `why` with `ok` false: building the input,
// which returns before anything is run, and the run itself. A missing engine gets its own wording,
// since the cure is to install it rather than to correct the licence.
SessionModel model_of(const Station& s, const Pattern& p) {
    SessionModel m;
    mom::InputResult in = mom::model_input(s, p, {});
    if (!in.ok) {
        m.why = in.error;
        return m;
    }
    m.power_assumed = in.power_assumed;
    m.r = mom::run_model(in.in, {});
    m.ok = m.r.ok;
    if (!m.ok) m.why = m.r.engine_missing ? kNoEngineWords : m.r.error;
    return m;
}

void model_view(App& app) {
    Console& con = app.con;
    StationSession& s = *app.station;
    con.clr_cmd_line();
    con.rev_printf(kModelRunningMsg);
    SessionModel m = model_of(s.station, s.pattern);
    std::vector<std::string> lines;
    if (m.ok) {
        lines = mom::text_report(
            m.r, {s.station.call_sign + " PATTERN " + s.pattern.name, m.power_assumed});
    } else {
        lines = {
            "MOMENT-METHOD MODEL (nec2c): " + s.station.call_sign + " PATTERN " + s.pattern.name,
            "",
            "No model: " + m.why + ".",
            "",
            "The model needs the station's frequency and each tower's electrical height",
            "and equivalent radius, e.g.:",
            "  darock station set FILE --freq 1000 --height 1=90 --radius 1=0.45",
            "",
            mom::kAssumptions};
    }
    con.push_scrn();
    size_t top = 0;
    for (;;) {
        con.textattr(kNormal);
        con.clrscr();
        con.gotoxy(1, 1);
        con.textattr(kReverse);
        std::string head = "MODEL VIEW  " + s.station.call_sign + "  PATTERN " + s.pattern.name;
        // Pads a short heading and cuts a long one, so the reverse-video bar is exactly the width
        // of the screen.
        head.resize(80, ' ');
        con.cputs(head);
        con.textattr(kNormal);
        for (size_t r = 0; r < kViewRows && top + r < lines.size(); ++r) {
            std::string l = lines[top + r];
            // The cast matters where char is signed: a byte above 127 would compare as negative
            // and be blanked along with the control characters.
            for (char& c : l)
                if (c == '\n' || static_cast<unsigned char>(c) < 32) c = ' ';
            con.gotoxy(1, kViewTop + static_cast<int>(r));
            con.puts(l.substr(0, 80));
        }
        con.clr_cmd_line();
        con.rev_printf(kModelLegend);
        // The legend ends in "< >"; two backspaces put the cursor on the blank between the
        // brackets.
        con.puts("\b\b");
        uint8_t key = con.getch();
        if (key == kEsc || key == 'q' || key == 'Q') break;
        // The highest first line that still fills the table: 40 lines give 40 - 23 = 17. With 23
        // lines or fewer it is 0, and the test keeps the unsigned subtraction from wrapping.
        size_t last = lines.size() > kViewRows ? lines.size() - kViewRows : 0;
        if (key == kExtended) {
            // An extended key comes as two codes, and the second says which key it was. Paging
            // stops at the ends: with `last` 17, PgDn from 10 goes to 17, and PgUp from 10 goes to
            // 0.
            uint8_t code = con.getch();
            if (code == kDown && top < last)
                ++top;
            else if (code == kUp && top > 0)
                --top;
            else if (code == kPgDn)
                top = std::min(last, top + kViewRows);
            else if (code == kPgUp)
                top = top > kViewRows ? top - kViewRows : 0;
            else if (code == kHome)
                top = 0;
            else if (code == kEnd)
                top = last;
            else
                con.beep();
            continue;
        }
        // Without a model there is nothing to set, so Y falls through to the beep at the foot of
        // the loop.
        if ((key == 'y' || key == 'Y') && m.ok) {
            if (s.db->read_only()) {
                con.beep();
                con.clr_cmd_line();
                con.message_pause(kStationReadOnlyMsg);
                continue;
            }
            if (yes_or_no(con, kModelSetQuestion) != YesNo::kYes) continue;
            // On the licence as the file holds it now, as a revision in force from now: the
            // sets already read keep the values they were judged by.
            Station st;
            Pattern p;
            bool ok = s.db->write([&] {
                if (!s.db->load_station(st) || !s.db->load_pattern(s.pattern.name, p)) return false;
                // The model was run on the session's towers; with another number of them in the
                // file its values would no longer match tower for tower.
                if (p.towers.size() != s.pattern.towers.size())
                    return s.db->refuse(StationDb::Status::kFailed,
                                        "the pattern's towers changed meanwhile: open the "
                                        "model again");
                mom::monitor_values_from_model(p, m.r);
                return s.db->store_revision(st, p, "");
            });
            if (!ok) {
                con.beep();
                con.clr_cmd_line();
                std::string msg = strprintf(kStationWriteFailMsg, s.db->error().c_str());
                // 75 characters and the four of " !!!" make 79, so a long error still ends in its
                // marks and stays within the row.
                if (msg.size() > 79) msg = msg.substr(0, 75) + " !!!";
                con.message_pause(msg);
                continue;
            }
            // Only now, with the revision stored, does the session take the new pattern; every
            // failure above leaves it as it was.
            s.pattern = p;
            con.clr_cmd_line();
            con.message_pause(kModelSetMsg);
            continue;
        }
        con.beep();
    }
    con.pop_scrn();
}

}  // namespace darock
