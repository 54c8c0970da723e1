// No lost update: what the program writes back is laid over what the file holds now, field by
// field; a field both changed is asked about; a set is judged against the licence as stored.
#include "station/licence_merge.h"

#include <gtest/gtest.h>

#include "console/keys.h"
#include "source/array_source.h"
#include "station/licence_view.h"
#include "station/reading_form.h"
#include "station/station_session.h"
#include "station_fixture.h"
#include "support/harness.h"

namespace darock {
namespace {

using testing::sqlite3_tool;
using testing::TempDir;

Pattern two_mps() {
    Pattern p;
    p.name = "DAY";
    p.mps = {{1, 5.0, 8.2, 0, "Bridge", 9.5}, {2, 225.0, 4.3, 0, "", 5.2}};
    p.towers = {{1, 1.0, 0.0, 0.0, 0.0, 0, 1.0, 0.0, {}, TowerKind::Plain, {}, {}, {}, {}, {}}};
    return p;
}

TEST(LicenceMerge, FieldByField) {
    struct Case {
        const char* name;
        void (*mine)(Station&, Pattern&);
        void (*file)(Station&, Pattern&);
        std::vector<std::string> conflicts;
        double limit1, limit2;
        const char* call;
    } cases[] = {
        {"nothing changed",
         [](Station&, Pattern&) {},
         [](Station&, Pattern&) {},
         {},
         9.5,
         5.2,
         "KDAR"},
        {"mine only",
         [](Station&, Pattern& p) { p.mps[0].limit = 8.0; },
         [](Station&, Pattern&) {},
         {},
         8.0,
         5.2,
         "KDAR"},
        {"file only: kept",
         [](Station&, Pattern&) {},
         [](Station& s, Pattern& p) {
             s.call_sign = "KNEW";
             p.mps[0].limit = 11.5;
         },
         {},
         11.5,
         5.2,
         "KNEW"},
        {"different fields",
         [](Station&, Pattern& p) { p.mps[1].limit = 6.0; },
         [](Station& s, Pattern& p) {
             s.call_sign = "KNEW";
             p.mps[0].limit = 11.5;
         },
         {},
         11.5,
         6.0,
         "KNEW"},
        {"same field, same value",
         [](Station&, Pattern& p) { p.mps[0].limit = 7.0; },
         [](Station&, Pattern& p) { p.mps[0].limit = 7.0; },
         {},
         7.0,
         5.2,
         "KDAR"},
        {"same field, two values",
         [](Station&, Pattern& p) { p.mps[0].limit = 7.0; },
         [](Station&, Pattern& p) { p.mps[0].limit = 11.5; },
         {"MP 1 LIMIT"},
         11.5,
         5.2,
         "KDAR"},
        {"limit cleared here, changed there",
         [](Station&, Pattern& p) { p.mps[1].limit.reset(); },
         [](Station&, Pattern& p) { p.mps[1].limit = 4.0; },
         {"MP 2 LIMIT"},
         9.5,
         4.0,
         "KDAR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Station base{"KDAR", 1000.0, "", ""};
        Pattern bp = two_mps();
        Station ms = base, fs = base;
        Pattern mp = bp, fp = bp;
        c.mine(ms, mp);
        c.file(fs, fp);
        // Listing leaves the file's value of a conflicting field.
        Station ls = fs;
        Pattern lp = fp;
        EXPECT_EQ(merge_licence(base, bp, ms, mp, ls, lp, MergeSide::kList), c.conflicts);
        EXPECT_EQ(lp.mps[0].limit, c.limit1);
        EXPECT_EQ(lp.mps[1].limit, c.limit2);
        EXPECT_EQ(ls.call_sign, c.call);
        // Settled for this side: the conflicting field takes this side's value.
        Station ks = fs;
        Pattern kp = fp;
        merge_licence(base, bp, ms, mp, ks, kp, MergeSide::kMine);
        for (const std::string& f : c.conflicts) {
            if (f == "MP 1 LIMIT") {
                EXPECT_EQ(kp.mps[0].limit, mp.mps[0].limit);
            }
            if (f == "MP 2 LIMIT") {
                EXPECT_EQ(kp.mps[1].limit, mp.mps[1].limit);
            }
        }
    }
    // Different numbers of MPs (an array imported elsewhere): the lists go whole.
    Station s;
    Pattern bp = two_mps(), mp = bp, fp = bp;
    fp.mps.pop_back();
    EXPECT_TRUE(merge_licence(s, bp, s, mp, s, fp, MergeSide::kList).empty());
    EXPECT_EQ(fp.mps.size(), 1u);
    mp.mps[0].limit = 3.0;
    EXPECT_EQ(merge_licence(s, bp, s, mp, s, fp, MergeSide::kList),
              std::vector<std::string>{"MPS"});
}

struct StationHarness : testing::Harness {
    std::unique_ptr<StationSession> session;
    bool open(const std::string& f) {
        empty_screen();
        bool done = run_routine([&](App& a) {
            SourceRequest req;
            req.keep_open = true;
            ArraySource src;
            std::string why;
            if (load_array_source(f, req, src, why) == SourceStatus::kLoaded)
                session = open_station(a, std::move(src.db), src.pattern);
        });
        return done && session != nullptr;
    }
};

void entries(ScriptedBackend& be, std::initializer_list<const char*> list) {
    for (const char* e : list) be.type(std::string(e) + "\r");
}

// The program open on the file; the command line changes the call sign, the notes, MP 1's
// limit and tower 3's monitor values; then MP 2's limit is changed and saved in the program.
// Everything the program did not touch keeps the command line's value.
TEST(LicenceMerge, ProgramSaveKeepsWhatTheCommandLineChanged) {
    TempDir dir;
    std::string f = testing::example_station(dir);
    StationHarness h;
    ASSERT_TRUE(h.open(f));
    h.be.then([&] {
        testing::station({"set", f, "--call", "NEWCALL", "--notes", "by script", "--mp-limit",
                          "1=11.5", "--monitor", "3=1.01/-104"});
    });
    h.be.type("m");
    entries(h.be, {"2", "6.5", ""});
    h.be.type("sy\x1b");
    ASSERT_TRUE(h.run_routine(licence_view));
    EXPECT_EQ(sqlite3_tool(f, "SELECT call_sign, notes FROM station;"), "NEWCALL|by script\n");
    EXPECT_EQ(sqlite3_tool(f, "SELECT n, limit_mv_m FROM mp ORDER BY n;"), "1|11.5\n2|6.5\n3|\n");
    EXPECT_EQ(sqlite3_tool(f, "SELECT monitor_ratio, monitor_phase FROM tower WHERE n = 3;"),
              "1.01|-104.0\n");
    EXPECT_EQ(h.session->station.call_sign, "NEWCALL");
    EXPECT_EQ(h.session->pattern.mps[0].limit, 11.5);
}

// Both sides changed MP 1's limit: the program asks; K keeps the program's value, T the
// file's, Esc saves nothing.
TEST(LicenceMerge, BothChangedOneFieldIsAsked) {
    struct Case {
        const char* key;
        const char* limit;
    } cases[] = {{"k", "7.25"}, {"t", "11.5"}, {"\x1b", "11.5"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        TempDir dir;
        std::string f = testing::example_station(dir);
        StationHarness h;
        ASSERT_TRUE(h.open(f));
        h.be.then([&] { testing::station({"set", f, "--mp-limit", "1=11.5", "--call", "KX"}); });
        h.be.type("m");
        entries(h.be, {"1", "7.25", ""});
        h.be.type("sy");
        std::string question, fields;
        std::vector<std::string> rows25;
        h.be.on_present = [&](const Screen& s) { rows25.push_back(s.row_text(25)); };
        h.be.then([&] { question = h.row(25); });
        h.be.type(c.key);
        if (std::string(c.key) == "\x1b")
            h.be.type("\x1by");  // leave, dropping the edit
        else
            h.be.type("\x1b");
        ASSERT_TRUE(h.run_routine(licence_view));
        EXPECT_EQ(question.substr(0, 47), std::string(kFileChangedQuestion).substr(0, 47));
        bool listed = false;
        for (const auto& r : rows25)
            listed =
                listed || r.find("CHANGED HERE AND IN THE FILE: MP 1 LIMIT") != std::string::npos;
        EXPECT_TRUE(listed);
        EXPECT_EQ(sqlite3_tool(f, "SELECT limit_mv_m FROM mp WHERE n = 1;"),
                  std::string(c.limit) + "\n");
        EXPECT_EQ(sqlite3_tool(f, "SELECT call_sign FROM station;"), "KX\n");
    }
}

// A limit lowered from the command line while the program is open is the one the N form's set
// is judged against when it is stored: 8.55 mV/m is over 8.0 though the screen had 9.5.
TEST(LicenceMerge, NewSetIsJudgedAgainstTheStoredLimit) {
    TempDir dir;
    std::string f = testing::example_station(dir);
    StationHarness h;
    ASSERT_TRUE(h.open(f));
    testing::station({"set", f, "--mp-limit", "1=8.0"});
    // The form was opened before, with the old limit: the change comes while it is open.
    h.be.then([&] {});
    // Time, MP 1, MPs 2 and 3, three towers' ratio and phase, the current, the note.
    entries(h.be, {"2026-12-30T09:00", "8.55", "", "", "", "", "", "", "", "", "", ""});
    h.be.type("y");
    ASSERT_TRUE(h.run_routine(reading_form));
    EXPECT_EQ(sqlite3_tool(f, "SELECT verdict FROM reading_set;"), "out_of_tolerance\n");
    EXPECT_NE(sqlite3_tool(f, "SELECT verdict_json FROM reading_set;").find("\"limit_mv_m\":8.0"),
              std::string::npos);

    // And with the form already open when the limit changes.
    StationHarness g;
    std::string f2 = testing::example_station(dir, "L.darock");
    ASSERT_TRUE(g.open(f2));
    entries(g.be, {"2026-12-30T09:00", "8.55"});
    g.be.then([&] { testing::station({"set", f2, "--mp-limit", "1=8.0"}); });
    entries(g.be, {"", "", "", "", "", "", "", "", "", ""});
    g.be.type("y");
    ASSERT_TRUE(g.run_routine(reading_form));
    EXPECT_EQ(sqlite3_tool(f2, "SELECT verdict FROM reading_set;"), "out_of_tolerance\n");
}

}  // namespace
}  // namespace darock

namespace darock {
namespace {

// The solver's licence values merge like the others: the monitor's accuracy of the station,
// the licensed common-point current and the monitor reference of the pattern.
TEST(LicenceMerge, TheSolversValuesMergeFieldByField) {
    const Station bs;
    const Pattern bp = two_mps();
    Station ms = bs, fs = bs;
    Pattern mp = bp, fp = bp;
    ms.monitor_ratio_acc_pct = 1.5;
    mp.licensed_current_a = 4.47;
    fs.monitor_phase_acc_deg = 0.25;
    fp.monitor_reference = 1;
    EXPECT_TRUE(merge_licence(bs, bp, ms, mp, fs, fp, MergeSide::kMine).empty());
    EXPECT_EQ(fs.monitor_ratio_acc_pct, 1.5);
    EXPECT_EQ(fs.monitor_phase_acc_deg, 0.25);
    EXPECT_EQ(fp.licensed_current_a, 4.47);
    EXPECT_EQ(fp.monitor_reference, 1);
    // Both sides changed the current, to two values: asked about, and the side chosen kept.
    for (MergeSide side : {MergeSide::kMine, MergeSide::kFile}) {
        Station f2 = bs;
        Pattern f2p = bp;
        f2p.licensed_current_a = 5.0;
        f2p.monitor_reference = 1;
        Pattern m2p = bp;
        m2p.licensed_current_a = 4.47;
        m2p.monitor_reference = 1;  // the same value on both sides: no question
        EXPECT_EQ(merge_licence(bs, bp, bs, m2p, f2, f2p, side),
                  std::vector<std::string>{"LICENSED CURRENT"});
        EXPECT_EQ(f2p.licensed_current_a, side == MergeSide::kMine ? 4.47 : 5.0);
        EXPECT_EQ(f2p.monitor_reference, 1);
    }
}

}  // namespace
}  // namespace darock
