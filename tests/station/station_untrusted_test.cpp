// A station file darock did not write: cut short, a page zeroed, rows edited by hand, values
// out of every range. Each is refused or shown as damaged, never a crash and never a write to
// a damaged file; new files appear whole or not at all.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "console/console.h"
#include "station/logbook_view.h"
#include "station/record.h"
#include "station/station_db.h"
#include "station/station_pattern.h"
#include "station/trend.h"
#include "station_fixture.h"

namespace darock {
namespace {

using testing::CliRun;
using testing::slurp;
using testing::spit;
using testing::sqlite3_tool;
using testing::TempDir;

// The example station with three sets of MP and monitor readings, 1 to 3 December.
std::string three_sets(const TempDir& dir, const std::string& name = "K.darock") {
    std::string f = testing::example_station(dir, name);
    for (int d = 1; d <= 3; ++d) {
        CliRun r = testing::log({"add", f, "--time", "2026-12-0" + std::to_string(d) + "T08:00",
                                 "--mp", "1=8." + std::to_string(d), "--mp", "2=4.3", "--monitor",
                                 "2=1.89/128.5", "--current", "4.4"});
        EXPECT_EQ(r.status, 0) << r.err;
    }
    return f;
}

std::unique_ptr<StationDb> open_db(const std::string& f, StationDb::Status& st, std::string& why) {
    return StationDb::open(f, st, why);
}

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Each hand edit damages the set of 1 December and nothing else: log show says so in the
// set's place, the logbook row too, and the trend leaves it out (two of MP 1's three readings).
TEST(StationUntrusted, DamagedSetsAreShownAsSuchAndCountNowhere) {
    TempDir dir;
    std::string clean = slurp(three_sets(dir, "clean.darock"));
    const char* edits[] = {
        "UPDATE reading_set SET verdict_json = '{\"mps\":[{}]}' WHERE id = 1;",
        "UPDATE reading_set SET verdict_json = 'not json' WHERE id = 1;",
        "UPDATE reading_set SET verdict_json = '[]' WHERE id = 1;",
        "UPDATE reading_set SET verdict_json = replace(verdict_json, '\"pct_of_limit\":', "
        "'\"pct_of_limit\":\"x\",\"y\":') WHERE id = 1;",
        "UPDATE reading_set SET verdict_json = replace(verdict_json, '\"mp\":1', '\"mp\":99') "
        "WHERE id = 1;",
        "UPDATE reading_set SET verdict = 'fine' WHERE id = 1;",
        "UPDATE reading_set SET common_point_a = -5 WHERE id = 1;",
        "UPDATE reading_set SET common_point_a = 'four' WHERE id = 1;",
        "UPDATE reading_set SET solve_json = '[1]' WHERE id = 1;",
        "UPDATE reading_set SET solve_json = '{\"text\": 7}' WHERE id = 1;",
        "UPDATE mp_reading SET field = 1e308 WHERE set_id = 1 AND n = 1;",
        "UPDATE mp_reading SET field = 'eight' WHERE set_id = 1 AND n = 1;",
        // A bit flipped in a reading: no longer the value its verdicts judged.
        "UPDATE mp_reading SET field = field + 0.5 WHERE set_id = 1 AND n = 1;",
        "DELETE FROM mp_reading WHERE set_id = 1 AND n = 2;",
        "PRAGMA ignore_check_constraints = 1; UPDATE mp_reading SET n = 0 WHERE set_id = 1 AND "
        "n = 2;",
        "UPDATE tower_reading SET phase = 1e9 WHERE set_id = 1;",
        "UPDATE tower_reading SET ratio = NULL, phase = NULL WHERE set_id = 1;",
    };
    for (const char* sql : edits) {
        SCOPED_TRACE(sql);
        std::string f = dir / "k.darock";
        spit(f, clean);
        int st = 0;
        sqlite3_tool(f, sql, &st);
        ASSERT_EQ(st, 0);
        CliRun show = testing::log({"show", f});
        EXPECT_EQ(show.status, 0) << show.err;
        EXPECT_EQ(count_of(show.out, "DAMAGED RECORD"), 1) << show.out;
        EXPECT_NE(show.out.find("SET 2026-12-01T08:00: DAMAGED RECORD\n"), std::string::npos);
        EXPECT_NE(show.out.find("2026-12-02T08:00  DAY"), std::string::npos);
        for (const char* format : {"csv", "json"})
            EXPECT_EQ(testing::log({"show", f, "--format", format}).status, 0) << format;
        CliRun tr = testing::trend({f, "--format", "json"});
        ASSERT_EQ(tr.status, 0) << tr.err;
        EXPECT_EQ(nlohmann::json::parse(tr.out)["mps"][0]["readings"], 2) << tr.out;

        StationDb::Status s;
        std::string why;
        auto db = open_db(f, s, why);
        ASSERT_TRUE(db) << why;
        std::vector<ReadingSet> sets;
        ASSERT_TRUE(db->load_readings("", "", "", sets));
        ASSERT_EQ(sets.size(), 3u);
        EXPECT_FALSE(sets[0].damage.empty());
        EXPECT_TRUE(sets[1].damage.empty() && sets[2].damage.empty()) << sets[1].damage;
        EXPECT_EQ(logbook_row(sets[0]), "SET 2026-12-01T08:00: DAMAGED RECORD");
    }
    // The clean file has no damaged set: the checks do not refuse what darock writes.
    spit(dir / "k.darock", clean);
    CliRun show = testing::log({"show", dir / "k.darock"});
    EXPECT_EQ(count_of(show.out, "DAMAGED"), 0) << show.out;
}

// A licence value no darock writes makes the pattern's load fail as damaged, with the value
// named, rather than index past a table or judge against NaN.
TEST(StationUntrusted, DamagedLicenceIsRefusedWithTheValueNamed) {
    TempDir dir;
    std::string clean = slurp(testing::example_station(dir, "clean.darock"));
    struct Case {
        const char* sql;
        const char* why;
    } cases[] = {
        {"PRAGMA ignore_check_constraints = 1; UPDATE tower SET n = 9 WHERE n = 3;",
         "tower 3 of pattern DAY is not numbered in order"},
        {"UPDATE mp SET limit_mv_m = 'high' WHERE n = 1;", "MP 1 of pattern DAY: the limit"},
        {"UPDATE mp SET limit_mv_m = -2 WHERE n = 1;", "MP 1 of pattern DAY: the limit"},
        {"UPDATE tower SET monitor_ratio = 1e300 WHERE n = 2;",
         "tower 2 of pattern DAY: a licensed"},
        {"UPDATE tower SET fld = 'x' WHERE n = 1;", "tower 1 of pattern DAY: an array value"},
        {"UPDATE pattern SET tol_ratio_pct = -1;", "a tolerance of pattern DAY"},
        {"UPDATE station SET meter_accuracy_pct = 0;", "the meter accuracy"},
        {"DELETE FROM station;", "has no station"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        std::string f = dir / "k.darock";
        spit(f, clean);
        sqlite3_tool(f, c.sql);
        CliRun r = testing::station({"show", f});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("damaged"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
        CliRun add = testing::log({"add", f, "--mp", "1=8"});
        EXPECT_NE(add.status, 0);
        EXPECT_EQ(sqlite3_tool(f, "SELECT count(*) FROM reading_set;"), "0\n");
    }
}

// A file cut short (a copy that stopped, a download that failed) is refused with a reason, by
// the module and by the commands, whatever the compiler's order of evaluation.
TEST(StationUntrusted, FileCutShortIsRefusedNotCrashed) {
    TempDir dir;
    std::string whole = slurp(three_sets(dir));
    for (size_t keep : {size_t{16}, size_t{100}, size_t{4096}, whole.size() / 2}) {
        SCOPED_TRACE(keep);
        std::string f = dir / "h.darock";
        spit(f, whole.substr(0, keep));
        StationDb::Status st = StationDb::Status::kOk;
        std::string why;
        auto db = open_db(f, st, why);
        if (db) {
            // Half a file may open: then what it lacks is found when it is read.
            std::vector<ReadingSet> sets;
            Station s;
            EXPECT_FALSE(db->load_readings("", "", "", sets) && db->load_station(s));
            EXPECT_EQ(db->last_status(), StationDb::Status::kDamaged) << db->error();
        } else {
            EXPECT_TRUE(st == StationDb::Status::kDamaged || st == StationDb::Status::kNotStation)
                << why;
            EXPECT_FALSE(why.empty());
        }
        for (auto run :
             {testing::station({"show", f}), testing::log({"show", f}), testing::trend({f})}) {
            EXPECT_EQ(run.status, 1) << run.out;
            EXPECT_EQ(run.err.find("could not be written"), std::string::npos) << run.err;
        }
    }
}

// The page of the time index zeroed: every write is refused as damaged and stores nothing;
// reads say damaged rather than "no reading sets".
TEST(StationUntrusted, ZeroedIndexPageRefusesEveryWrite) {
    TempDir dir;
    std::string f = three_sets(dir);
    int page = std::stoi(
        sqlite3_tool(f, "SELECT rootpage FROM sqlite_master WHERE name = 'reading_set_time';"));
    int size = std::stoi(sqlite3_tool(f, "PRAGMA page_size;"));
    std::string bytes = slurp(f);
    std::fill_n(bytes.begin() + static_cast<long>(page - 1) * size, size, '\0');
    spit(f, bytes);
    std::string before = slurp(f);
    CliRun add = testing::log({"add", f, "--mp", "1=8"});
    EXPECT_EQ(add.status, 1);
    EXPECT_NE(add.err.find("damaged"), std::string::npos) << add.err;
    CliRun set = testing::station({"set", f, "--call", "KNEW"});
    EXPECT_EQ(set.status, 1);
    spit(dir / "r.csv", "time,mp1\n2026-12-09T08:00,8\n");
    EXPECT_EQ(testing::log({"import", f, dir / "r.csv"}).status, 1);
    EXPECT_EQ(slurp(f), before);
    CliRun show = testing::log({"show", f, "--since", "2026-12-01"});
    EXPECT_EQ(show.out.find("No reading sets"), std::string::npos) << show.out;
}

// quick_check runs before the first write of a process and again only after another program
// changed the file.
TEST(StationUntrusted, QuickCheckOnlyAfterAnotherProgramsChange) {
    TempDir dir;
    std::string f = testing::example_station(dir);
    StationDb::Status st;
    std::string why;
    auto db = open_db(f, st, why);
    ASSERT_TRUE(db);
    Station s;
    Pattern p;
    ASSERT_TRUE(db->load_station(s) && db->load_pattern("DAY", p));
    auto add = [&](const char* time) {
        ReadingSet r;
        r.time = time;
        r.mps = {{1, 8.0}};
        std::string w;
        return record_reading(*db, s, p, r, w);
    };
    ASSERT_TRUE(add("2026-12-01T08:00"));
    EXPECT_EQ(db->quick_checks(), 1);
    ASSERT_TRUE(add("2026-12-02T08:00"));
    ASSERT_TRUE(db->store(s, p));
    EXPECT_EQ(db->quick_checks(), 1);
    sqlite3_tool(f, "UPDATE station SET notes = 'by hand';");
    ASSERT_TRUE(add("2026-12-03T08:00"));
    EXPECT_EQ(db->quick_checks(), 2);
    ASSERT_TRUE(add("2026-12-04T08:00"));
    EXPECT_EQ(db->quick_checks(), 2);
}

// Readings at and beyond every bound, through log add and log import: refused with the value
// named, nothing stored; the bounds themselves are taken.
TEST(StationUntrusted, ReadingBoundsOnEveryEntryPath) {
    TempDir dir;
    std::string f = testing::example_station(dir);
    struct Case {
        const char* option;
        const char* value;
        const char* csv_column;
        const char* csv_value;
        const char* refused;  // nullptr: taken
    } cases[] = {
        {"--mp", "1=1e308", "mp1", "1e308", "MP 1 (1e+308 mV/m)"},
        {"--mp", "1=0.1", "mp1", "0.1", "MP 1 (0.1 mV/m)"},
        {"--mp", "1=0.11", "mp1", "0.11", nullptr},
        {"--mp", "1=9999.9", "mp1", "9999.9", nullptr},
        {"--mp", "1=10000", "mp1", "10000", "MP 1 (10000 mV/m)"},
        {"--monitor", "2=0/128", "ratio2", "0", "tower 2 (0)"},
        {"--monitor", "2=100/", "ratio2", "100", nullptr},
        {"--monitor", "2=100.5/", "ratio2", "100.5", "tower 2 (100.5)"},
        {"--monitor", "2=/360", "phase2", "360", nullptr},
        {"--monitor", "2=/-360.5", "phase2", "-360.5", "tower 2 (-360.5 deg)"},
        {"--current", "0", "current", "0", "current (0 A)"},
        {"--current", "1000", "current", "1000", nullptr},
        {"--current", "1000.01", "current", "1000.01", "current (1000.01 A)"},
    };
    int stored = 0, minute = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.value);
        std::vector<std::string> args = {
            "add", f, "--time", strprintf("2026-12-01T08:%02d", minute++), c.option, c.value};
        if (std::string(c.option) != "--mp") args.insert(args.end(), {"--mp", "1=8"});
        CliRun r = testing::log(args);
        std::string csv = strprintf("time,mp1,%s\n2026-12-02T08:%02d,8,%s\n", c.csv_column,
                                    minute++, c.csv_value);
        if (std::string(c.csv_column) == "mp1")
            csv = strprintf("time,mp1\n2026-12-02T08:%02d,%s\n", minute++, c.csv_value);
        spit(dir / "r.csv", csv);
        CliRun in = testing::log({"import", f, dir / "r.csv"});
        if (c.refused) {
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find(c.refused), std::string::npos) << r.err;
            EXPECT_EQ(in.status, 1);
            EXPECT_NE(in.err.find(c.refused), std::string::npos) << in.err;
        } else {
            EXPECT_NE(r.status, 1) << r.err;
            EXPECT_EQ(in.status, 0) << in.err;
            stored += 2;
        }
        EXPECT_EQ(r.out.find("nan"), std::string::npos);
    }
    EXPECT_EQ(sqlite3_tool(f, "SELECT count(*) FROM reading_set;"), std::to_string(stored) + "\n");
}

// Text that is no text is refused when stored (the field named); what a file holds already
// reaches the terminal, the JSON and the SVG escaped.
TEST(StationUntrusted, TextIsStoredCleanAndWrittenSafely) {
    TempDir dir;
    std::string f = testing::example_station(dir);
    for (auto [opt, val, field] : {std::tuple{"--call", "\x1b[2J\x1b]52;c;aGVsbG8=\a", "call sign"},
                                   {"--call", "caf\xe9", "call sign"},
                                   {"--notes", "two\nlines", "notes"},
                                   {"--location", "caf\xe9", "location"}}) {
        CliRun r = testing::station({"set", f, opt, val});
        EXPECT_EQ(r.status, 1) << opt;
        EXPECT_NE(r.err.find(field), std::string::npos) << r.err;
    }
    CliRun note = testing::log({"add", f, "--mp", "1=8", "--note", "caf\xe9"});
    EXPECT_EQ(note.status, 1);
    EXPECT_NE(note.err.find("the note is not valid UTF-8"), std::string::npos) << note.err;
    EXPECT_EQ(sqlite3_tool(f, "SELECT count(*) FROM reading_set;"), "0\n");

    // A hand edit puts the escapes in anyway.
    EXPECT_EQ(testing::log({"add", f, "--time", "2026-12-01T08:00", "--mp", "1=8"}).status, 0);
    EXPECT_EQ(testing::log({"add", f, "--time", "2026-12-02T08:00", "--mp", "1=8.1"}).status, 0);
    sqlite3_tool(f,
                 "UPDATE station SET call_sign = char(27) || '[2J' || char(10) || 'X<&';"
                 "UPDATE reading_set SET note = char(27) || ']52;c;aGVsbG8=' || char(7) || "
                 "cast(x'e9' AS TEXT);");
    CliRun show = testing::log({"show", f});
    ASSERT_EQ(show.status, 0) << show.err;
    EXPECT_EQ(show.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(show.out.find('\a'), std::string::npos);
    EXPECT_NE(show.out.find("Note: ^[]52;c;aGVsbG8=^G\xef\xbf\xbd"), std::string::npos) << show.out;
    ASSERT_EQ(testing::trend({f, "--svg", dir / "t.svg"}).status, 0);
    std::string svg = slurp(dir / "t.svg");
    EXPECT_EQ(svg.find('\x1b'), std::string::npos);
    EXPECT_NE(svg.find("^[[2J^JX&lt;&amp; pattern DAY"), std::string::npos) << svg;
}

// A pattern's location, code page 437 in the array data file, is UTF-8 in the station file
// and the same bytes again in an export.
TEST(StationUntrusted, LocationIsUtf8InsideAndCp437Outside) {
    TempDir dir;
    std::string bytes = testing::example_array_bytes();
    bytes.replace(0, 23, "CAF\x90 \x82T\x82 \xf1\x31");  // CAFE with E acute, ete, plus-minus 1
    spit(dir / "a.dat", bytes);
    std::string f = dir / "k.darock";
    ASSERT_EQ(testing::station({"new", f, "--array", dir / "a.dat"}).status, 0);
    EXPECT_EQ(sqlite3_tool(f, "SELECT location FROM pattern;"),
              "CAF\xc3\x89 \xc3\xa9T\xc3\xa9 \xc2\xb1"
              "1\n");
    ASSERT_EQ(testing::station({"export", f, "--pattern", "DAY", "--array", dir / "b.dat"}).status,
              0);
    EXPECT_EQ(slurp(dir / "b.dat").substr(0, 12), bytes.substr(0, 12));
    // A file of an older darock with the raw bytes is read as the same location.
    sqlite3_tool(f, "UPDATE pattern SET location = cast(x'434146905820' AS TEXT);");
    StationDb::Status st;
    std::string why;
    auto db = open_db(f, st, why);
    Pattern p;
    ASSERT_TRUE(db && db->load_pattern("DAY", p));
    EXPECT_EQ(p.location, "CAF\xc3\x89X ");
}

// StationDb::create killed at any moment: the name is then free or the whole file is there,
// never a half-made one that blocks the next try; no temporary file stays behind.
TEST(StationUntrusted, KilledCreateLeavesNoHalfFile) {
    TempDir dir;
    ArrayFileParse parsed = parse_array_file(testing::example_array_bytes());
    ASSERT_TRUE(parsed.data);
    // The kills are spread over the time one whole create takes here.
    auto t0 = std::chrono::steady_clock::now();
    {
        Station s;
        Pattern p = pattern_from_array(*parsed.data, "DAY");
        StationDb::Status st;
        std::string why;
        ASSERT_TRUE(StationDb::create(dir / "t.darock", s, p, st, why)) << why;
        std::filesystem::remove(dir / "t.darock");
    }
    long span_us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    int whole = 0, none = 0;
    // Until both outcomes were seen, the delays growing past the time of a whole create (on
    // a busy machine the child starts late).
    for (int i = 0; i < 400 && (i < 40 || whole == 0 || none == 0); ++i) {
        std::string f = dir / "n.darock";
        std::filesystem::remove(f);
        pid_t pid = fork();
        if (pid == 0) {
            Station s{"KDAR", 1000.0, "", ""};
            Pattern p = pattern_from_array(*parsed.data, "DAY");
            StationDb::Status st;
            std::string why;
            _exit(StationDb::create(f, s, p, st, why) ? 0 : 1);
        }
        usleep(static_cast<useconds_t>(span_us * i / 20));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        if (!std::filesystem::exists(f)) {
            ++none;
            continue;
        }
        ++whole;
        StationDb::Status st;
        std::string why;
        auto db = open_db(f, st, why);
        ASSERT_TRUE(db) << why;
        Pattern p;
        EXPECT_TRUE(db->load_pattern("DAY", p)) << db->error();
        EXPECT_EQ(p.towers.size(), 3u);
    }
    EXPECT_GT(none, 0);
    EXPECT_GT(whole, 0);
    // The next create cleans what the killed ones left and refuses the existing name.
    StationDb::Status st;
    std::string why;
    Station s;
    Pattern p = pattern_from_array(*parsed.data, "DAY");
    std::filesystem::remove(dir / "n.darock");
    ASSERT_TRUE(StationDb::create(dir / "n.darock", s, p, st, why)) << why;
    EXPECT_FALSE(StationDb::create(dir / "n.darock", s, p, st, why));
    EXPECT_EQ(why, "the file exists");
    EXPECT_EQ(dir.entries(), 1);
}

}  // namespace
}  // namespace darock
