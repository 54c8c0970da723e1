/*
 * Shows a pattern's partial proofs one at a time and takes in new ones. proof_view loads the full
 * proof and the sessions once into a Shown, then loops: show analyses the session at `s.at` and
 * draws it, and a key moves that index, starts an addition or leaves. Adding asks for its values
 * in turn, checks them through the shared proof code, draws the result and stores it only after a
 * yes. Each action returns to the loop, which redraws everything, so no step has to restore the
 * screen itself.
 */
#include "station/proof_view.h"

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/keys.h"
#include "console/prompt.h"
#include "files/file_io.h"
#include "model/app.h"
#include "proof/proof_text.h"
#include "station/line_entry.h"
#include "station/proof_record.h"
#include "station/record.h"
#include "station/station_session.h"
#include "station/verdict.h"

namespace darock {

namespace {

void row(Console& con, int y, const std::string& text, uint8_t attr = kNormal) {
    con.gotoxy(1, y);
    con.textattr(attr);
    std::string t = text.substr(0, 80);
    for (char& c : t)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
    t.resize(80, ' ');
    con.cputs(t);
    con.textattr(kNormal);
}

// Cut to 79 characters, which keeps the message off the last cell of the command line.
void fail(Console& con, const std::string& text) {
    con.beep();
    con.clr_cmd_line();
    con.message_pause(text.substr(0, 79));
}

// What the screen shows: one session's analysis, or why there is none.
struct Shown {
    FullProof full;
    bool have_full = false;
    std::vector<PartialProof> sessions;
    size_t at = 0;  // the session shown
};

// `pp` and `res` go together: both are null when there is no analysis to show, and the function
// then returns before either is used.
void draw(App& app, const Shown& s, const PartialProof* pp, const ProofResult* res,
          const std::string& heading) {
    Console& con = app.con;
    StationSession& ss = *app.station;
    // Blanks rows 1 to 24 first, since the number of radials and refusals differs from session to
    // session and old rows would otherwise remain.
    for (int y = 1; y <= 24; ++y) row(con, y, "");
    row(con, 1, "PROOF OF PERFORMANCE  " + ss.station.call_sign + "  PATTERN " + ss.pattern.name,
        kReverse);
    int monitored = 0;
    for (const FullProofRadial& r : s.full.radials)
        for (const FullProofPoint& q : r.points) monitored += q.mp ? 1 : 0;
    row(con, 2,
        s.have_full ? strprintf(" FULL PROOF IMPORTED %s: %zu RADIALS, %d WITH AN MP",
                                s.full.imported.c_str(), s.full.radials.size(), monitored)
                    : std::string(" NO FULL PROOF: darock proof import FILE --full CSV"));
    if (pp == nullptr) {
        row(con, 4, s.have_full ? " No partial proof yet: A adds one from a CSV file." : "");
        return;
    }
    row(con, 3, heading);
    row(con, 4,
        strprintf(" METHOD %d  %s AVERAGE  COMPARED WITH THE %s PATTERN", pp->method,
                  pp->average == ProofAverage::Log ? "LOGARITHMIC" : "ARITHMETIC",
                  res->pattern_name == "augmented" ? "AUGMENTED" : "STANDARD"));
    row(con, 5, std::string(kProofHeader));
    int y = kProofFirstRow;
    // Radials take rows 6 to 17, so at most 12 are drawn. The key to the marks follows on the next
    // row, and refusals fill what is left down to row 24; after 12 radials that is six of them.
    for (const RadialResult& r : res->radials)
        if (y <= 17) row(con, y++, proof_row(r, pp->average));
    row(con, y++, " * radial with a monitoring point   < the average chosen");
    for (const ProofRefusal& r : res->refusals) {
        if (y > 24) break;
        row(con, y++, refusal_text(r), kReverse);
    }
}

bool load(App& app, Shown& s) {
    StationSession& ss = *app.station;
    s.have_full = ss.db->load_full_proof(ss.pattern.name, s.full);
    // No full proof is a normal state that the view can show; any other failure stops it from
    // opening.
    if (!s.have_full && ss.db->last_status() != StationDb::Status::kNotFound) {
        fail(app.con, "!!! " + ss.db->error() + " !!!");
        return false;
    }
    if (!ss.db->load_partial_proofs(ss.pattern.name, s.sessions)) {
        fail(app.con, "!!! " + ss.db->error() + " !!!");
        return false;
    }
    // Opens on the last session in the list; with none, `at` stays 0 and show does not index the
    // list.
    if (!s.sessions.empty()) s.at = s.sessions.size() - 1;
    return true;
}

// The session shown, analysed against the full proof it was measured against.
void show(App& app, Shown& s) {
    if (s.sessions.empty()) {
        draw(app, s, nullptr, nullptr, "");
        return;
    }
    StationSession& ss = *app.station;
    const PartialProof& pp = s.sessions[s.at];
    FullProof fp;
    ProofResult res;
    std::string why;
    if (!analyse_stored(*ss.db, ss.pattern, pp, fp, res, why)) {
        draw(app, s, nullptr, nullptr, "");
        // Written after draw, which fills row 4 itself when it has no session, so the reason
        // replaces that text.
        row(app.con, 4, " " + why);
        return;
    }
    draw(
        app, s, &pp, &res,
        strprintf(" PARTIAL PROOF %s  (%zu OF %zu)", pp.time.c_str(), s.at + 1, s.sessions.size()));
}

// A: the file, the method, the average and the time, then the analysis; stored on Y.
void add(App& app, Shown& s) {
    Console& con = app.con;
    StationSession& ss = *app.station;
    // Both refusals come before the first question, so nobody types in a whole session that could
    // not be stored.
    if (ss.db->read_only()) {
        fail(con, kStationReadOnlyMsg);
        return;
    }
    if (!s.have_full) {
        fail(con, "!!! NO FULL PROOF: IMPORT ONE FIRST !!!");
        return;
    }
    std::optional<std::string> file = ask(con, kProofCsvPrompt, 54);
    if (!file || file->empty()) return;
    std::string text;
    if (read_whole_file(*file, 16u << 20, text) != ReadResult::kOk) {
        fail(con, "!!! CANNOT READ " + *file + " !!!");
        return;
    }
    PartialProof pp;
    std::optional<std::string> m = ask(con, kProofMethodPrompt, 1);
    if (!m) return;
    if (*m != "1" && *m != "2") {
        fail(con, "!!! THE METHOD IS 1 OR 2 !!!");
        return;
    }
    pp.method = *m == "1" ? 1 : 2;
    std::optional<std::string> a = ask(con, kProofAveragePrompt, 1);
    if (!a) return;
    // toupper is undefined for negative values, hence the cast. An empty answer becomes 0, which
    // is neither letter and is refused like a wrong one.
    char ac = a->empty() ? 0 : static_cast<char>(std::toupper(static_cast<unsigned char>((*a)[0])));
    if (ac != 'A' && ac != 'L') {
        fail(con, "!!! THE AVERAGE IS A OR L !!!");
        return;
    }
    pp.average = ac == 'L' ? ProofAverage::Log : ProofAverage::Arithmetic;
    std::optional<std::string> t = ask(con, kProofTimePrompt, 16);
    if (!t) return;
    // Enter on nothing means measured now; a typed time is checked for its form by
    // check_partial_proof.
    pp.time = t->empty() ? now_minute() : *t;
    // Analysed first, stored after the question, by the command line's own checks.
    ProofResult res;
    std::string why;
    PartialOutcome out = check_partial_proof(*ss.db, ss.pattern, text, pp, res, why);
    // These three outcomes explain themselves in `why`. A refusal by the rule is not among them,
    // because its reasons are in `res.refusals` and are drawn with the analysis.
    if (out == PartialOutcome::kUnreadable || out == PartialOutcome::kNoFullProof ||
        out == PartialOutcome::kNotStored) {
        fail(con, "!!! " + why + " !!!");
        return;
    }
    // The new session is not in `s.sessions` yet. If it is refused or declined, the main loop's
    // next redraw brings back the one shown before.
    draw(app, s, &pp, &res, " NEW PARTIAL PROOF " + pp.time + " FROM " + *file);
    if (out == PartialOutcome::kRefused) {
        // The refusals stay on the screen until a key.
        con.beep();
        con.clr_cmd_line();
        con.rev_printf(kProofRefusedMsg);
        con.puts("\b\b");
        // An extended key sends a second code; left unread, it would be taken by the main loop as
        // the next key.
        if (con.getch() == kExtended) con.getch();
        return;
    }
    if (yes_or_no(con, kProofStoreQuestion) != YesNo::kYes) return;
    // The check has already filled in the pattern name and the full proof's id, so `pp` can be
    // stored as it is.
    if (!ss.db->add_partial_proof(pp)) {
        fail(con, "!!! NOT STORED: " + ss.db->error() + " !!!");
        return;
    }
    // Keeps the list in step with the file without loading it again, and moves the view to the new
    // session.
    s.sessions.push_back(pp);
    s.at = s.sessions.size() - 1;
    con.clr_cmd_line();
    con.message_pause(kProofStoredMsg);
}

}  // namespace

void proof_view(App& app) {
    Console& con = app.con;
    Shown s;
    // Loading comes before push_scrn, so this early return has no saved screen to put back.
    if (!load(app, s)) return;
    con.push_scrn();
    con.textattr(kNormal);
    con.clrscr();
    for (;;) {
        show(app, s);
        con.clr_cmd_line();
        con.rev_printf(kProofLegend);
        con.puts("\b\b");
        uint8_t key = con.getch();
        if (key == kEsc || key == 'q' || key == 'Q') break;
        if (key == 'a' || key == 'A') {
            add(app, s);
            continue;
        }
        if (key != kExtended) {
            con.beep();
            continue;
        }
        uint8_t x = con.getch();
        // The index is unsigned, so the lower bound is tested before it is decreased; adding 1 on
        // the other side avoids size() - 1, which would wrap on an empty list. At either end the
        // key beeps.
        if (x == kLeft && s.at > 0)
            --s.at;
        else if (x == kRight && s.at + 1 < s.sessions.size())
            ++s.at;
        else
            con.beep();
    }
    con.pop_scrn();
}

}  // namespace darock
