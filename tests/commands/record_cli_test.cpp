// The record from the command line: void, supersede, events, the checks at the door, the
// import's summary and exit status, log show --all and the outputs that never replace a
// station file.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "console/console.h"
#include "station/station_fixture.h"

namespace darock {
namespace {

using testing::example_station;
using testing::log;
using testing::slurp;
using testing::spit;
using testing::sqlite3_tool;
using testing::TempDir;
using testing::trend;

// MP 1's limit is 9.50 mV/m: 8.55 is in (90 %), 10.0 over.
testing::CliRun add(const std::string& f, const std::string& time, const std::string& mp1,
                    std::vector<std::string> more = {}) {
    std::vector<std::string> a = {"add", f, "--time", time, "--mp", "1=" + mp1};
    a.insert(a.end(), more.begin(), more.end());
    return log(a);
}

TEST(RecordCli, VoidAndSupersedeKeepHistory) {
    TempDir dir;
    std::string f = example_station(dir);
    ASSERT_EQ(add(f, "2026-12-01T08:00", "8.55").status, 0);
    ASSERT_EQ(add(f, "2026-12-02T08:00", "85.5", {"--force"}).status, 3);  // a slip, over
    ASSERT_EQ(add(f, "2026-12-03T08:00", "10.0").status, 3);
    // The slip voided, with its reason; the 12-03 set corrected by one at the same minute.
    auto v = log({"void", f, "2026-12-02 08:00", "--reason", "typed 85.5 for 8.55"});
    ASSERT_EQ(v.status, 0) << v.err;
    EXPECT_EQ(v.out.rfind("voided: 2026-12-02T08:00  DAY", 0), 0u) << v.out;
    auto c = add(f, "2026-12-03T08:00", "9.0", {"--supersedes", "2026-12-03T08:00"});
    ASSERT_EQ(c.status, 0) << c.err;
    EXPECT_NE(c.out.find("Supersedes the set of 2026-12-03T08:00"), std::string::npos) << c.out;
    // Nothing deleted: four sets in the file.
    EXPECT_EQ(sqlite3_tool(f, "SELECT count(*) FROM reading_set;"), "4\n");
    // log show: the two standing sets and the counts; --all the four, marked.
    auto show = log({"show", f});
    EXPECT_EQ(show.out.find("85.50"), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("2 sets: 2 in tolerance, 0 out of tolerance, 0 at variance"),
              std::string::npos)
        << show.out;
    auto all = log({"show", f, "--all"});
    EXPECT_NE(all.out.find("[VOIDED] 2026-12-02T08:00"), std::string::npos) << all.out;
    EXPECT_NE(all.out.find("VOIDED "), std::string::npos);
    EXPECT_NE(all.out.find(": typed 85.5 for 8.55"), std::string::npos) << all.out;
    EXPECT_NE(all.out.find("[SUPERSEDED] 2026-12-03T08:00"), std::string::npos) << all.out;
    auto j = nlohmann::json::parse(log({"show", f, "--all", "--format", "json"}).out);
    ASSERT_EQ(j["readings"].size(), 4u);
    EXPECT_EQ(j["readings"][1]["status"], "voided");
    EXPECT_EQ(j["readings"][1]["void_reason"], "typed 85.5 for 8.55");
    EXPECT_EQ(j["readings"][2]["status"], "superseded");
    EXPECT_EQ(j["readings"][2]["superseded_by"], "2026-12-03T08:00");
    EXPECT_EQ(j["readings"][3]["supersedes"], "2026-12-03T08:00");
    EXPECT_EQ(j["counts"]["sets"], 2);
    auto csv = log({"show", f, "--all", "--format", "csv"}).out;
    EXPECT_NE(csv.find(",status\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",voided\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",superseded\n"), std::string::npos) << csv;
    // That CSV imports into a new station as the two standing sets only.
    std::string g = example_station(dir, "G.darock");
    spit(dir / "all.csv", csv);
    auto imp = log({"import", g, dir / "all.csv"});
    EXPECT_EQ(imp.status, 0) << imp.err;
    EXPECT_NE(imp.out.find("2 sets: 2 in tolerance"), std::string::npos) << imp.out;
    // Once voided, no standing set is left at that minute; a correction of nothing is refused.
    EXPECT_EQ(log({"void", f, "2026-12-02T08:00", "--reason", "again"}).status, 1);
    EXPECT_EQ(add(f, "2026-12-04T08:00", "9.0", {"--supersedes", "2026-12-02T08:00"}).status, 1);
    // A void needs its reason.
    EXPECT_EQ(log({"void", f, "2026-12-01T08:00"}).status, 2);
    EXPECT_EQ(sqlite3_tool(f, "PRAGMA integrity_check;"), "ok\n");
}

TEST(RecordCli, WithSeveralPatternsAtOneMinuteVoidNeedsThePattern) {
    TempDir dir;
    std::string f = example_station(dir);
    ASSERT_EQ(
        testing::station({"import", f, "--array", dir / "a.dat", "--pattern", "NIGHT"}).status, 0);
    ASSERT_EQ(add(f, "2026-12-01T08:00", "8.55").status, 0);
    ASSERT_EQ(add(f, "2026-12-01T08:00", "8.55", {"--pattern", "NIGHT"}).status, 0);
    auto r = log({"void", f, "2026-12-01T08:00", "--reason", "wrong"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("name the pattern"), std::string::npos) << r.err;
    EXPECT_EQ(
        log({"void", f, "2026-12-01T08:00", "--reason", "wrong", "--pattern", "NIGHT"}).status, 0);
    EXPECT_EQ(sqlite3_tool(f, "SELECT count(*) FROM reading_set WHERE void_time IS NULL;"), "1\n");
}

TEST(RecordCli, ChecksAtTheDoor) {
    TempDir dir;
    std::string f = example_station(dir);
    ASSERT_EQ(add(f, "2026-12-01T08:00", "8.55").status, 0);
    struct Case {
        const char* what;
        const char* time;
        const char* mp1;
        std::vector<std::string> more;
        int status;
        const char* says;  // in the error output
    };
    const Case cases[] = {
        {"the same minute",
         "2026-12-01T08:00",
         "8.60",
         {},
         1,
         "pattern DAY has a reading set at 2026-12-01T08:00 already; --supersedes "
         "2026-12-01T08:00 corrects it"},
        {"the same minute, space form", "2026-12-01 08:00", "8.60", {}, 1, "already"},
        {"2072 for 2026", "2072-12-30T08:15", "8.60", {}, 1, "more than a day ahead"},
        {"the space form", "2026-12-02 08:00", "8.60", {}, 0, ""},
        {"75 for 7.5", "2026-12-03T08:00", "75", {}, 1, "more than 3 times its limit of 9.50"},
        {"75, forced", "2026-12-03T08:00", "75", {"--force"}, 3, ""},
        {"a ratio slip",
         "2026-12-04T08:00",
         "8.60",
         {"--monitor", "2=18.9/128.5"},
         1,
         "tower 2: ratio 18.900"},
        {"not a time", "2026-12-05T8:00", "8.60", {}, 2, "YYYY-MM-DD HH:MM"},
    };
    for (const Case& c : cases) {
        auto r = add(f, c.time, c.mp1, c.more);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << ": " << r.err;
    }
    EXPECT_EQ(sqlite3_tool(f, "SELECT time FROM reading_set ORDER BY time;"),
              "2026-12-01T08:00\n2026-12-02T08:00\n2026-12-03T08:00\n");
}

TEST(RecordCli, ImportSaysWhatItImportedAndRefusesADuplicateWhole) {
    TempDir dir;
    std::string f = example_station(dir);
    // Three sets: one in, two over MP 1's 9.50 (one of them at variance, above 125 %).
    spit(dir / "r.csv",
         "time,mp1,note\n2026-12-01 08:00,8.55,a\n2026-12-02T08:00,10.0,b\n"
         "2026-12-03T08:00,12.0,c\n");
    auto r = log({"import", f, dir / "r.csv"});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(r.out,
              "3 reading sets imported\n3 sets: 1 in tolerance, 1 out of tolerance, "
              "1 at variance\n");
    // The same file again: refused whole, naming the first duplicate.
    auto again = log({"import", f, dir / "r.csv"});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("pattern DAY has a reading set at 2026-12-01T08:00 already"),
              std::string::npos)
        << again.err;
    EXPECT_NE(again.err.find("nothing imported"), std::string::npos) << again.err;
    // A file with a duplicate within itself, and a future row: nothing stored.
    spit(dir / "d.csv", "time,mp1\n2026-12-05T08:00,8.5\n2026-12-05T08:00,8.6\n");
    EXPECT_EQ(log({"import", f, dir / "d.csv"}).status, 1);
    spit(dir / "future.csv", "time,mp1\n2026-12-06T08:00,8.5\n2072-12-06T08:00,8.6\n");
    auto fut = log({"import", f, dir / "future.csv"});
    EXPECT_EQ(fut.status, 1);
    EXPECT_NE(fut.err.find("line 3: the time 2072-12-06T08:00 is more than a day ahead"),
              std::string::npos)
        << fut.err;
    EXPECT_EQ(sqlite3_tool(f, "SELECT count(*) FROM reading_set;"), "3\n");
    // Stored in the T form.
    EXPECT_EQ(sqlite3_tool(f, "SELECT time FROM reading_set WHERE note = 'a';"),
              "2026-12-01T08:00\n");
    // All in tolerance: exit 0.
    spit(dir / "ok.csv", "time,mp1\n2026-12-07T08:00,8.5\n");
    EXPECT_EQ(log({"import", f, dir / "ok.csv"}).status, 0);
}

TEST(RecordCli, EventsInTheLogAndTheTrend) {
    TempDir dir;
    std::string f = example_station(dir);
    // Tower 2's phase drifts 0.5 deg a day to 12-05, is brought back on 12-06, and drifts
    // 0.2 deg a day from 12-07 (licensed 128.5).
    for (int d = 1; d <= 5; ++d)
        log({"add", f, "--time", strprintf("2026-12-%02dT08:00", d), "--monitor",
             strprintf("2=1.89/%.1f", 128.5 + 0.5 * (d - 1))});
    auto e = log({"event", f, "--time", "2026-12-06 09:00", "--kind", "adjustment", "--tower", "2",
                  "--phase-from", "130.5", "--phase-to", "128.5", "--note", "retuned"});
    ASSERT_EQ(e.status, 0) << e.err;
    EXPECT_EQ(e.out, "2026-12-06T09:00  DAY  * ADJUSTMENT  TWR 2 PHASE 130.5 -> 128.5  retuned\n");
    ASSERT_EQ(
        log({"event", f, "--time", "2026-12-06T10:00", "--kind", "sta", "--note", "asked"}).status,
        0);
    for (int k = 0; k < 4; ++k)
        log({"add", f, "--time", strprintf("2026-12-%02dT08:00", 7 + k), "--monitor",
             strprintf("2=1.89/%.1f", 128.5 + 0.2 * k)});
    // Refused events.
    EXPECT_EQ(log({"event", f, "--kind", "adjustment", "--tower", "2"}).status, 1);
    EXPECT_EQ(log({"event", f, "--kind", "repair"}).status, 2);
    EXPECT_EQ(log({"event", f, "--kind", "note", "--time", "2072-01-01T00:00"}).status, 1);
    // log show: the events between the sets.
    auto show = log({"show", f});
    size_t a5 = show.out.find("2026-12-05T08:00"), adj = show.out.find("* ADJUSTMENT"),
           sta = show.out.find("* STA  asked"), a7 = show.out.find("2026-12-07T08:00");
    ASSERT_NE(adj, std::string::npos) << show.out;
    EXPECT_LT(a5, adj);
    EXPECT_LT(adj, sta);
    EXPECT_LT(sta, a7);
    auto j = nlohmann::json::parse(log({"show", f, "--format", "json"}).out);
    ASSERT_EQ(j["events"].size(), 2u);
    EXPECT_EQ(j["events"][0]["kind"], "adjustment");
    EXPECT_EQ(j["events"][0]["tower"], 2);
    EXPECT_EQ(j["events"][0]["quantity"], "phase");
    EXPECT_EQ(j["events"][0]["to"], 128.5);
    auto csv = log({"show", f, "--format", "csv"}).out;
    EXPECT_NE(csv.find("2026-12-06T09:00,DAY,"), std::string::npos) << csv;
    EXPECT_NE(csv.find("ADJUSTMENT  TWR 2 PHASE 130.5 -> 128.5  retuned,event\n"),
              std::string::npos)
        << csv;
    // The trend starts at the adjustment: 4 sets, 0.2 deg a day, 3 deg on 2026-12-22.
    auto t = nlohmann::json::parse(trend({f, "--format", "json"}).out);
    EXPECT_EQ(t["towers"][1]["window_start"], "2026-12-06T09:00");
    EXPECT_EQ(t["towers"][1]["readings"], 4);
    EXPECT_EQ(t["towers"][1]["phase_state"], "in_leaves");
    EXPECT_EQ(t["towers"][1]["phase_date"], "2026-12-22");
    auto whole = nlohmann::json::parse(trend({f, "--format", "json", "--all"}).out);
    EXPECT_EQ(whole["towers"][1]["readings"], 9);
    auto since = nlohmann::json::parse(trend({f, "--format", "json", "--since", "2026-12-08"}).out);
    EXPECT_EQ(since["towers"][1]["readings"], 3);
    EXPECT_EQ(trend({f, "--since", "2026-12-08", "--all"}).status, 2);
    auto text = trend({f}).out;
    EXPECT_NE(text.find("phase tolerance: IN, LEAVES ON 2026-12-22"), std::string::npos) << text;
    // The picture marks the events.
    ASSERT_EQ(trend({f, "--svg", dir / "t.svg"}).status, 0);
    EXPECT_NE(slurp(dir / "t.svg").find("class=\"event\""), std::string::npos);
}

TEST(RecordCli, NoOutputReplacesAStationFile) {
    TempDir dir;
    std::string f = example_station(dir);
    std::string g = example_station(dir, "other.darock");
    ASSERT_EQ(add(f, "2026-12-01T08:00", "8.55").status, 0);
    const std::string f_bytes = slurp(f), g_bytes = slurp(g);
    spit(dir / "notes.txt", "keep me\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {{"trend", f, "--svg", f, "--force"}, 1, "is the station file being read"},
        {{"trend", f, "--svg", g, "--force"}, 1, "is a station file: it is never replaced"},
        {{"station", "export", f, "--pattern", "DAY", "--array", g, "--force"},
         1,
         "is a station file"},
        {{"pattern", f, "--svg", f, "--force"}, 1, "is the station file being read"},
        {{"trend", f, "--svg", dir / "notes.txt"}, 1, "exists: --force replaces it"},
        {{"station", "export", f, "--pattern", "DAY", "--array", dir / "notes.txt"},
         1,
         "exists: --force replaces it"},
    };
    for (const Case& c : cases) {
        auto r = testing::run_cli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0] << " " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    EXPECT_EQ(slurp(f), f_bytes);
    EXPECT_EQ(slurp(g), g_bytes);
    EXPECT_EQ(slurp(dir / "notes.txt"), "keep me\n");
    // An array data file is replaced by export as before; another file with --force.
    ASSERT_EQ(
        testing::run_cli({"station", "export", f, "--pattern", "DAY", "--array", dir / "a.dat"})
            .status,
        0);
    EXPECT_EQ(testing::run_cli({"trend", f, "--svg", dir / "notes.txt", "--force"}).status, 0);
    EXPECT_NE(slurp(dir / "notes.txt").find("<svg"), std::string::npos);
}

}  // namespace
}  // namespace darock

namespace darock {
namespace {

// A licence change with --effective: the sets read before keep their licence, in their
// stored verdicts and in the trend; a pattern without sets takes a change from the start.
TEST(RecordCli, LicenceRevisionsJudgeEachSetByTheLicenceInForce) {
    TempDir dir;
    std::string f = example_station(dir);
    // example_station's own licence came in before any set: no revision.
    auto show0 = testing::station({"show", f});
    EXPECT_EQ(show0.out.find("Licence revisions"), std::string::npos) << show0.out;
    ASSERT_EQ(add(f, "2026-12-01T08:00", "9.0").status, 0);  // 94.7 % of 9.50
    ASSERT_EQ(add(f, "2026-12-02T08:00", "9.0").status, 0);
    auto set =
        testing::station({"set", f, "--mp-limit", "1=8.5", "--effective", "2026-12-02 12:00"});
    ASSERT_EQ(set.status, 0) << set.err;
    // Read before the change: the old limit; after: the new one (105.9 % of 8.50).
    EXPECT_EQ(add(f, "2026-12-02T09:00", "9.0").status, 0);
    EXPECT_EQ(add(f, "2026-12-03T08:00", "9.0").status, 3);
    EXPECT_EQ(add(f, "2026-12-04T08:00", "9.0").status, 3);
    auto j = nlohmann::json::parse(log({"show", f, "--format", "json"}).out);
    ASSERT_EQ(j["readings"].size(), 5u);
    EXPECT_EQ(j["readings"][0]["verdict"], "in_tolerance");  // never rewritten
    EXPECT_EQ(j["readings"][0]["mps"][0]["limit_mv_m"], 9.5);
    EXPECT_EQ(j["readings"][2]["mps"][0]["limit_mv_m"], 9.5);
    EXPECT_EQ(j["readings"][3]["mps"][0]["limit_mv_m"], 8.5);
    // The trend judges each set by its licence: 94.74, 94.74, 94.74 (12-02 09:00), then
    // 105.88 twice. By hand: t = 0, 1, 1.042, 2, 3 days; the line crosses 100 on 12-02, and
    // not on 12-01 as it would with every set at 105.88.
    auto t = nlohmann::json::parse(trend({f, "--format", "json"}).out);
    EXPECT_EQ(t["mps"][0]["state"], "out_since");
    EXPECT_EQ(t["mps"][0]["date"], "2026-12-02");
    auto show = testing::station({"show", f});
    EXPECT_NE(show.out.find("Licence revisions (in force from): the start, 2026-12-02T12:00"),
              std::string::npos)
        << show.out;
    auto sj = nlohmann::json::parse(testing::station({"show", f, "--format", "json"}).out);
    ASSERT_EQ(sj["patterns"].size(), 1u);  // the revision is no pattern of its own
    ASSERT_EQ(sj["patterns"][0]["revisions"].size(), 2u);
    EXPECT_TRUE(sj["patterns"][0]["revisions"][0]["effective"].is_null());
    EXPECT_EQ(sj["patterns"][0]["revisions"][1]["effective"], "2026-12-02T12:00");
    EXPECT_EQ(testing::station({"set", f, "--mp-limit", "1=8", "--effective", "soon"}).status, 2);
    EXPECT_EQ(sqlite3_tool(f, "PRAGMA integrity_check;"), "ok\n");
    EXPECT_EQ(sqlite3_tool(f, "PRAGMA foreign_key_check;"), "");
}

}  // namespace
}  // namespace darock
