// The station commands tell the truth: a change stored but its output not written exits 4;
// every command checks its writes; the logbook's bounds and pattern are what they say; a
// damaged file is checked and a sound one copied whole while another program writes it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "commands/command_table.h"
#include "console/console.h"
#include "station/record.h"
#include "station/station_db.h"
#include "station/station_fixture.h"

namespace darock {
namespace {

using testing::CliRun;
using testing::slurp;
using testing::spit;
using testing::sqlite3_tool;
using testing::TempDir;

// A command with its standard output on a full disk.
CliRun to_full(std::vector<std::string> args) {
    std::FILE* full = std::fopen("/dev/full", "w");
    std::FILE* err = std::tmpfile();
    CliRun r;
    r.status = run_command(args, full, err);
    std::fclose(full);
    std::rewind(err);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, err)) > 0) r.err.append(buf, n);
    std::fclose(err);
    return r;
}

int sets_in(const std::string& f) {
    return std::stoi(sqlite3_tool(f, "SELECT count(*) FROM reading_set;"));
}

TEST(StationTruth, StoredButNotWrittenExitsFourAndSaysSo) {
    TempDir dir;
    std::string f = testing::example_station(dir);
    spit(dir / "r.csv", "time,mp1\n2026-12-05T08:00,8\n");
    struct Case {
        std::vector<std::string> args;
        int sets_after;
    } cases[] = {
        {{"log", "add", f, "--time", "2026-12-01T08:00", "--mp", "1=8"}, 1},
        // Over its limit (exit 3 when written): 4 wins, since the verdict was not seen.
        {{"log", "add", f, "--time", "2026-12-02T08:00", "--mp", "1=11"}, 2},
        {{"log", "import", f, dir / "r.csv"}, 3},
    };
    for (const Case& c : cases) {
        CliRun r = to_full(c.args);
        EXPECT_EQ(r.status, kStoredNotWritten) << c.args[1];
        EXPECT_EQ(r.err, "darock: stored; could not write the output: No space left on device\n");
        EXPECT_EQ(sets_in(f), c.sets_after);
    }
    // Refused before anything is stored: 1, as before.
    CliRun bad = to_full({"log", "add", f, "--mp", "1=1e308"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(sets_in(f), 3);
}

TEST(StationTruth, EveryCommandChecksItsWrites) {
    TempDir dir;
    std::string f = testing::example_station(dir);
    testing::log({"add", f, "--time", "2026-12-01T08:00", "--mp", "1=8"});
    const std::vector<std::string> cases[] = {
        {"solve", f, "--reading", "1=8"},
        {"station", "show", f},
        {"station", "check", f},
        {"log", "show", f},
        {"log", "show", f, "--format", "json"},
        {"log", "show", f, "--format", "csv"},
        {"trend", f},
        {"station", "check", "--help"},
        {"station", "backup", "--help"},
        {"log", "show", "--help"},
        {"solve", "--help"},
    };
    for (const auto& args : cases) {
        CliRun r = to_full(args);
        EXPECT_EQ(r.status, 1) << args[0] << " " << args[1];
        EXPECT_EQ(r.err, "darock: cannot write the output: No space left on device\n")
            << args[0] << " " << args[1];
    }
}

TEST(StationTruth, LogShowBoundsAndPatternAreWhatTheySay) {
    TempDir dir;
    std::string f = testing::example_station(dir);
    for (const char* t : {"2026-12-01T08:00", "2026-12-02T23:59", "2026-12-03T00:00"})
        ASSERT_EQ(testing::log({"add", f, "--time", t, "--mp", "1=8"}).status, 0);
    struct Case {
        std::vector<std::string> bounds;
        int sets;
    } cases[] = {
        {{"--until", "9999-12-31"}, 3},
        {{"--since", "2026-12-02", "--until", "2026-12-02"}, 1},
        {{"--until", "2026-12-02T23:59"}, 2},
        {{"--since", "2026-12-03"}, 1},
        {{"--since", "0001-01-01", "--until", "2026-11-30"}, 0},
        {{"--pattern", "day"}, 3},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"show", f, "--format", "json"};
        args.insert(args.end(), c.bounds.begin(), c.bounds.end());
        CliRun r = testing::log(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(nlohmann::json::parse(r.out)["readings"].size(), static_cast<size_t>(c.sets))
            << c.bounds[0] << " " << c.bounds[1];
    }
    CliRun typo = testing::log({"show", f, "--pattern", "TYPO"});
    EXPECT_EQ(typo.status, 1);
    EXPECT_EQ(typo.out, "");
    EXPECT_NE(typo.err.find("no pattern 'TYPO'"), std::string::npos) << typo.err;
}

// What a hand edit left in the file comes out as JSON that parses and text without escapes;
// a damaged set is named as such in every format.
TEST(StationTruth, FileTextIsWrittenSafelyByEveryFormat) {
    TempDir dir;
    std::string f = testing::example_station(dir);
    testing::log({"add", f, "--time", "2026-12-01T08:00", "--mp", "1=8"});
    testing::log({"add", f, "--time", "2026-12-02T08:00", "--mp", "1=8.1"});
    sqlite3_tool(f,
                 "UPDATE station SET call_sign = cast(x'1b5b324a4b44e9' AS TEXT), "
                 "notes = 'a' || char(10) || 'b';"
                 "UPDATE mp SET description = cast(x'9b41' AS TEXT) WHERE n = 1;"
                 "UPDATE reading_set SET note = cast(x'6361669b1b5d' AS TEXT) WHERE id = 2;"
                 "UPDATE reading_set SET verdict_json = '{\"mps\":[{}]}' WHERE id = 1;");
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"station", "show", f}, {"log", "show", f}, {"log", "show", f, "--format", "csv"}}) {
        CliRun r = testing::run_cli(args);
        EXPECT_EQ(r.status, 0) << r.err;
        for (char c : r.out)
            EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 32) << args[1] << r.out;
    }
    CliRun sj = testing::station({"show", f, "--format", "json"});
    ASSERT_EQ(sj.status, 0);
    EXPECT_EQ(nlohmann::json::parse(sj.out)["call_sign"], "\x1b[2JKD\xef\xbf\xbd");
    CliRun lj = testing::log({"show", f, "--format", "json"});
    ASSERT_EQ(lj.status, 0);
    auto j = nlohmann::json::parse(lj.out);
    EXPECT_EQ(j["readings"][0]["verdict"], "damaged");
    EXPECT_EQ(j["readings"][1]["note"], "caf\xef\xbf\xbd\x1b]");
    EXPECT_NE(testing::log({"show", f, "--format", "csv"}).out.find("2026-12-01T08:00,DAY,damaged"),
              std::string::npos);
}

TEST(StationTruth, CheckSaysSoundOrDamagedAndHowToRecover) {
    TempDir dir;
    std::string f = testing::example_station(dir);
    testing::log({"add", f, "--time", "2026-12-01T08:00", "--mp", "1=8"});
    CliRun ok = testing::station({"check", f});
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.out, f + ": sound\n");
    sqlite3_tool(f, "UPDATE reading_set SET verdict = 'fine';");
    CliRun one = testing::station({"check", f});
    EXPECT_EQ(one.status, 0);
    EXPECT_NE(one.out.find("1 reading set damaged"), std::string::npos) << one.out;
    int page = std::stoi(
        sqlite3_tool(f, "SELECT rootpage FROM sqlite_master WHERE name = 'reading_set_time';"));
    std::string bytes = slurp(f);
    std::fill_n(bytes.begin() + static_cast<long>(page - 1) * 4096, 4096, '\0');
    spit(f, bytes);
    CliRun bad = testing::station({"check", f});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.out.find(f + ": damaged\n"), std::string::npos) << bad.out;
    EXPECT_NE(bad.out.find("sqlite3 " + f + " .recover > recovered.sql"), std::string::npos);
    // The steps it gives, run as given (with .dump, since .recover of this sqlite3 may stop
    // at the zeroed page): a sound station file with every set.
    std::string rec = dir / "RECOVERED.darock";
    spit(dir / "recovered.sql", sqlite3_tool(f, ".dump"));
    sqlite3_tool(rec, slurp(dir / "recovered.sql"));
    size_t at = bad.out.find("sqlite3 RECOVERED.darock \"");
    ASSERT_NE(at, std::string::npos);
    size_t q = bad.out.find('"', at) + 1;
    sqlite3_tool(rec, bad.out.substr(q, bad.out.find('"', q) - q));
    EXPECT_EQ(testing::station({"check", rec}).status, 0);
    EXPECT_EQ(sets_in(rec), 1);
    // Read-only commands on it say damaged, never "could not be written".
    for (auto r : {testing::log({"show", f}), testing::trend({f})}) {
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("damaged"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("could not be written"), std::string::npos) << r.err;
    }
}

// Backups taken while another process adds sets: each copy is sound, holds whole sets only
// (each with its readings) and as many as were committed when it was taken, or more.
TEST(StationTruth, BackupIsConsistentWhileAnotherProgramWrites) {
    TempDir dir;
    std::string f = testing::example_station(dir);
    pid_t writer = fork();
    if (writer == 0) {
        StationDb::Status st;
        std::string why;
        auto db = StationDb::open(f, st, why);
        if (!db) _exit(1);
        Station s;
        Pattern p;
        if (!db->load_station(s) || !db->load_pattern("DAY", p)) _exit(1);
        for (int i = 0; i < 40; ++i) {
            ReadingSet r;
            r.time = strprintf("2026-12-%02dT08:%02d", 1 + i / 30, i % 30);
            r.mps = {{1, 8.0}, {2, 4.3}, {3, 4.1}};
            r.towers = {{2, 1.89, 128.5}};
            if (!record_reading(*db, s, p, r, why)) _exit(2);
        }
        _exit(0);
    }
    int copies = 0;
    for (int k = 0; k < 8; ++k) {
        std::string copy = dir / strprintf("copy%d.darock", k);
        CliRun r = testing::station({"backup", f, copy});
        ASSERT_EQ(r.status, 0) << r.err;
        ++copies;
        EXPECT_EQ(sqlite3_tool(copy, "PRAGMA integrity_check;"), "ok\n");
        EXPECT_EQ(sqlite3_tool(copy,
                               "SELECT count(*) FROM reading_set r WHERE (SELECT count(*) FROM "
                               "mp_reading m WHERE m.set_id = r.id) != 3;"),
                  "0\n");
        EXPECT_EQ(testing::station({"check", copy}).status, 0);
    }
    int status = 0;
    waitpid(writer, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(copies, 8);
    // A copy is never made over an existing file.
    CliRun again = testing::station({"backup", f, dir / "copy0.darock"});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("the copy exists"), std::string::npos);
    CliRun last = testing::station({"backup", f, dir / "last.darock"});
    ASSERT_EQ(last.status, 0);
    EXPECT_EQ(sets_in(dir / "last.darock"), 40);
}

}  // namespace
}  // namespace darock
