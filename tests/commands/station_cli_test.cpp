/*
 * Runs the station, log and trend commands through the command-line fixture, each test on station
 * files in its own temporary directory. A test builds a file, changes it or adds reading sets to
 * it, then reads the result back through the show commands' text, JSON or CSV, or straight from
 * the SQLite tables. Order matters inside a test: later checks count the sets stored earlier and
 * compare the file with its state before a refusal. Exit statuses are checked throughout: 0 for
 * success, 1 for a request refused on what it or the file holds, 2 for a usage error, and 3 from
 * log add for a set stored but not in tolerance.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commands/command_table.h"
#include "station/station_fixture.h"

namespace darock {
namespace {

using testing::CliRun;
using testing::example_station;
using testing::log;
using testing::slurp;
using testing::spit;
using testing::sqlite3_tool;
using testing::station;
using testing::TempDir;
using testing::trend;

// The array file goes into the station file, out again and back in, and each copy is compared as
// raw bytes, so a change of line ends or number format on the way would fail.
TEST(StationCli, NewExportAndImportKeepTheArrayFileByteForByte) {
    TempDir dir;
    spit(dir / "a.dat", testing::example_array_bytes());
    std::string f = dir / "K.darock";
    EXPECT_EQ(station({"new", f, "--array", dir / "a.dat", "--pattern", "NIGHT"}).status, 0);
    // Never over an existing file, a station file or not.
    CliRun again = station({"new", f, "--array", dir / "a.dat"});
    // Status 1, not 2: the command is well formed, and only what is already on disk refuses it.
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("exists"), std::string::npos);
    // Here the target is the array file itself, so an overwrite would destroy the source; the
    // comparison after it shows that its bytes are intact.
    EXPECT_EQ(station({"new", dir / "a.dat", "--array", dir / "a.dat"}).status, 1);
    EXPECT_EQ(slurp(dir / "a.dat"), testing::example_array_bytes());

    EXPECT_EQ(station({"export", f, "--pattern", "NIGHT", "--array", dir / "out.dat"}).status, 0);
    EXPECT_EQ(slurp(dir / "out.dat"), testing::example_array_bytes());
    // Import over the pattern keeps its licence values; a new name adds a pattern.
    EXPECT_EQ(station({"set", f, "--mp-limit", "1=9.5"}).status, 0);
    // NIGHT exists, so its array is replaced while the 9.5 limit just set must survive. DAY does
    // not exist, so the next import adds a second pattern, whose limit is null because an array
    // file brings no licence values.
    EXPECT_EQ(station({"import", f, "--array", dir / "out.dat", "--pattern", "NIGHT"}).status, 0);
    EXPECT_EQ(station({"import", f, "--array", dir / "out.dat", "--pattern", "DAY"}).status, 0);
    auto j = nlohmann::json::parse(station({"show", f, "--format", "json"}).out);
    ASSERT_EQ(j["patterns"].size(), 2u);
    EXPECT_EQ(j["patterns"][0]["name"], "NIGHT");
    EXPECT_EQ(j["patterns"][0]["mps"][0]["limit_mv_m"], 9.5);
    EXPECT_TRUE(j["patterns"][1]["mps"][0]["limit_mv_m"].is_null());
    // A text file that is no array data file is refused and makes no station file.
    spit(dir / "notes.txt", "hello\r\nworld\r\n");
    EXPECT_EQ(station({"new", dir / "n.darock", "--array", dir / "notes.txt"}).status, 1);
    // The refusal must come without leaving an empty or half-made station file behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "n.darock"));
}

// One set command carries many options, and --height and --aug are repeated within it. Every value
// is read back through show, so the parser, the storage and the JSON field names are all covered.
TEST(StationCli, SetStoresEveryLicenceValue) {
    TempDir dir;
    std::string f = example_station(dir);
    CliRun r =
        station({"set",      f,           "--tolerance",     "4/2",       "--variance",
                 "12/8/120", "--mp-desc", "1=Route 9, east", "--power",   "5",
                 "--rms",    "685",       "--loss",          "2",         "--height",
                 "1=120",    "--height",  "2=top:120,20",    "--height",  "3=sect:120,20,220,15",
                 "--aug",    "350/30/70", "--aug",           "-359/30/90"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto p = nlohmann::json::parse(station({"show", f, "--format", "json"}).out)["patterns"][0];
    EXPECT_EQ(p["tolerance"]["ratio_pct"], 4.0);
    EXPECT_EQ(p["variance"]["mp_pct_of_limit"], 120.0);
    // The description holds a comma and a space: what follows "1=" is kept whole, not split as a
    // list.
    EXPECT_EQ(p["mps"][0]["description"], "Route 9, east");
    EXPECT_EQ(p["power_kw"], 5.0);
    EXPECT_EQ(p["rms_mv_m"], 685.0);
    EXPECT_EQ(p["loss_ohms"], 2.0);
    EXPECT_EQ(p["towers"][1]["kind"], "top");
    EXPECT_EQ(p["towers"][1]["a"], 120.0);
    // The sectionalized form takes four numbers, 120,20,220,15, stored in order as a to d, so d is
    // 15. Tower 1's bare 120 goes to height_deg instead.
    EXPECT_EQ(p["towers"][2]["d"], 15.0);
    EXPECT_EQ(p["towers"][0]["height_deg"], 120.0);
    EXPECT_EQ(p["augmentations"][1]["centre_deg"], 1.0);  // -359 is 1 deg
    // This phase was not among the options above: set leaves alone the licence values it is not
    // given.
    EXPECT_EQ(p["towers"][1]["monitor_phase_deg"], 128.5);

    // Usage errors change nothing and exit 2.
    std::string before = slurp(f);
    // Only the first entry spells out its type. The loop's list takes its element type from that
    // entry, and the other braced entries convert to it.
    for (std::vector<std::string> bad : {std::vector<std::string>{"set", f, "--mp-limit", "9=5"},
                                         {"set", f, "--mp-limit", "1=-5"},
                                         {"set", f, "--monitor", "2=abc"},
                                         {"set", f, "--tolerance", "5"},
                                         {"set", f, "--height", "2=top:120"},
                                         {"set", f, "--frobnicate", "1"},
                                         {"set", f, "--array", "x.dat"},
                                         {"bogus", f}}) {
        CliRun b = station(bad);
        EXPECT_EQ(b.status, 2) << bad[2];
        EXPECT_FALSE(b.err.empty());
    }
    // The whole file is compared, not just the rows, so even a write that left the same values but
    // touched the file would show.
    EXPECT_EQ(slurp(f), before);
}

// The exit status reports the verdict, not whether the set was stored: sets that exit 3 are in the
// file as well, and the count further down relies on that.
TEST(StationCli, LogAddPrintsVerdictsAndExitsThreeWhenNotInTolerance) {
    TempDir dir;
    std::string f = example_station(dir);
    // Both monitor values lie on the edge: 1.9845 is 1.890 x 1.05, 5 % up, and 131.5 is 128.5 + 3
    // degrees. The set must still be in tolerance, so a deviation equal to the tolerance counts as
    // inside it.
    CliRun ok = log({"add", f, "--time", "2026-12-01T08:00", "--mp", "1=8.55", "--monitor",
                     "2=1.9845/131.5", "--note", "all fine"});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_NE(ok.out.find("IN TOLERANCE"), std::string::npos) << ok.out;
    CliRun out = log({"add", f, "--time", "2026-12-02T08:00", "--mp", "2=5.3"});
    EXPECT_EQ(out.status, 3);
    EXPECT_NE(out.out.find("OUT OF TOLERANCE"), std::string::npos);
    // Nothing before the slash means that only the phase was read. Tower 3 is licensed at -103.0,
    // so -90 is 13 degrees off, enough for a variance and not just out of tolerance.
    CliRun var = log({"add", f, "--time", "2026-12-03T08:00", "--monitor", "3=/-90"});
    EXPECT_EQ(var.status, 3);
    EXPECT_NE(var.out.find("AT VARIANCE"), std::string::npos);
    // Refused sets: nothing stored.
    EXPECT_EQ(log({"add", f, "--mp", "7=1.0"}).status, 1);
    // Text that cannot be parsed, such as x or a 32nd of December, is a usage error (2). MP 7
    // above and the add without readings below parse well but give no set to store, so they exit
    // 1.
    EXPECT_EQ(log({"add", f, "--mp", "1=x"}).status, 2);
    EXPECT_EQ(log({"add", f, "--time", "2026-12-32T08:00", "--mp", "1=1"}).status, 2);
    EXPECT_EQ(log({"add", f}).status, 1);
    // Three: the set in tolerance and the two that exited 3. The four refused ones left no row.
    EXPECT_EQ(sqlite3_tool(f, "SELECT count(*) FROM reading_set;"), "3\n");

    auto j = nlohmann::json::parse(log({"show", f, "--format", "json"}).out);
    ASSERT_EQ(j["readings"].size(), 3u);
    const auto& first = j["readings"][0];
    for (const char* k : {"time", "pattern", "verdict", "mps", "towers", "solve"})
        EXPECT_TRUE(first.contains(k)) << k;
    EXPECT_EQ(first["verdict"], "in_tolerance");
    // 8.55 of the 9.5 limit is 90 %. The comparison allows for floating-point division.
    EXPECT_NEAR(first["mps"][0]["pct_of_limit"].get<double>(), 90.0, 1e-9);
    // In a reading set, towers lists the towers that were read, so index 0 is tower 2 here and
    // tower 3 in the third set.
    EXPECT_NEAR(first["towers"][0]["ratio_dev_pct"].get<double>(), 5.0, 1e-9);
    EXPECT_EQ(j["readings"][2]["towers"][0]["verdict"], "variance");
    // The solver's verdict is stored with every set that has point readings.
    EXPECT_TRUE(j["readings"][0]["solve"]["verdict"].is_string());
    EXPECT_TRUE(j["readings"][2]["solve"].is_null());  // monitor readings only
    // Readings equal to the reference fields: no change.
    log({"add", f, "--time", "2026-12-04T08:00", "--mp", "1=8.20", "--mp", "2=4.30", "--mp",
         "3=4.10"});
    auto same =
        nlohmann::json::parse(log({"show", f, "--since", "2026-12-04", "--format", "json"}).out);
    EXPECT_EQ(same["readings"][0]["solve"]["verdict"], "no_change");
    // --since and --until are inclusive days.
    auto k = nlohmann::json::parse(
        log({"show", f, "--since", "2026-12-02", "--until", "2026-12-02", "--format", "json"}).out);
    // Both bounds name the same day and the 08:00 set is found, so --until reaches to the end of
    // its day, not to its midnight.
    ASSERT_EQ(k["readings"].size(), 1u);
    EXPECT_EQ(k["readings"][0]["time"], "2026-12-02T08:00");
}

TEST(StationCli, CsvGoesOutAndComesBackIn) {
    TempDir dir;
    std::string f = example_station(dir);
    // The set has gaps on purpose: MP 2 and towers 1 and 3 are not read. The note holds a comma
    // and double quotes, the characters that need quoting in CSV.
    log({"add", f, "--time", "2026-12-01T08:00", "--mp", "1=8.5", "--mp", "3=4.2", "--monitor",
         "2=1.9/129", "--current", "4.47", "--note", "windy, \"gusts\""});
    log({"add", f, "--time", "2026-12-02T08:00", "--monitor", "3=1.01/-102"});
    std::string csv = log({"show", f, "--format", "csv"}).out;
    EXPECT_EQ(csv.substr(0, csv.find('\n')),
              "time,pattern,verdict,mp1,mp2,mp3,ratio1,phase1,ratio2,phase2,ratio3,phase3,"
              "current,note");
    // A value not read is an empty field, never 0, so an import can tell the two apart. Decimals
    // are fixed: three for fields and current, four for ratios, two for phases. The quotes inside
    // the note are doubled.
    EXPECT_NE(csv.find("2026-12-01T08:00,DAY,in_tolerance,8.500,,4.200,,,1.9000,129.00,,,4.470,"
                       "\"windy, \"\"gusts\"\"\""),
              std::string::npos)
        << csv;
    spit(dir / "r.csv", csv);
    std::string g = example_station(dir, "G.darock");
    CliRun in = log({"import", g, dir / "r.csv"});
    ASSERT_EQ(in.status, 0) << in.err;
    // Comparing the second station's export with the first's covers every column at once, the
    // verdicts and the gaps included.
    EXPECT_EQ(log({"show", g, "--format", "csv"}).out, csv);
    // A spreadsheet's CR LF line ends: the same sets, no CR left in the quoted note.
    std::string crlf;
    for (char c : csv) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    spit(dir / "crlf.csv", crlf);
    std::string h = example_station(dir, "H.darock");
    ASSERT_EQ(log({"import", h, dir / "crlf.csv"}).status, 0);
    EXPECT_EQ(log({"show", h, "--format", "csv"}).out, csv);
}

// An import is all or nothing: every bad row is reported in one run, and a single one keeps the
// good rows out too.
TEST(StationCli, ImportRefusesEveryBadRowByLineAndStoresNone) {
    TempDir dir;
    std::string f = example_station(dir);
    spit(dir / "bad.csv",
         "time,mp1,ratio2,phase2,note\n"
         "2026-12-01T08:00,8.5,1.9,129,good\n"
         "2026-12-02T08:00,eight,1.9,129,bad number\n"
         "2026-12-03T08:00,8.5,1.9,129,\"a note\nover two lines\"\n"
         "2026-13-04T08:00,8.5,1.9,129,bad month\n"
         "2026-12-05T08:00,8.5,1.9\n"
         "2026-12-06T08:00,-1,1.9,129,negative\n");
    CliRun r = log({"import", f, dir / "bad.csv"});
    EXPECT_EQ(r.status, 1);
    // A line end inside a quoted note is a control character: refused, like any other.
    for (const char* line : {"line 3:", "line 4:", "line 6:", "line 7:", "line 8:"})
        EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
    for (const char* line : {"line 2:", "line 5:"})
        EXPECT_EQ(r.err.find(line), std::string::npos) << line << "\n" << r.err;
    EXPECT_NE(r.err.find("nothing imported"), std::string::npos);
    EXPECT_EQ(sqlite3_tool(f, "SELECT count(*) FROM reading_set;"), "0\n");

    struct Case {
        const char* csv;
        const char* why;
    } cases[] = {
        {"time,mp11\n2026-12-01T08:00,1\n", "line 1: unknown column 'mp11'"},
        {"mp1,note\n1,x\n", "line 1: no time column"},
        {"time,mp1,pattern\n2026-12-01T08:00,1,NOON\n", "line 2: no pattern named 'NOON'"},
        {"time,mp4\n2026-12-01T08:00,1\n", "line 2: pattern DAY has no MP 4"},
        {"time,mp1\n2026-12-01T08:00,\"1\n", "line 2: a quote is not closed"},
    };
    // All cases share one station file, which works because none of them may store anything; the
    // count after the loop checks that.
    for (const auto& c : cases) {
        spit(dir / "c.csv", c.csv);
        CliRun k = log({"import", f, dir / "c.csv"});
        EXPECT_EQ(k.status, 1) << c.csv;
        EXPECT_NE(k.err.find(c.why), std::string::npos) << k.err;
    }
    EXPECT_EQ(sqlite3_tool(f, "SELECT count(*) FROM reading_set;"), "0\n");
}

TEST(StationCli, TrendTextJsonAndSvg) {
    TempDir dir;
    std::string f = example_station(dir);
    // Tower 2's phase 128.5 + 0.1 d on December d, d = 1..10, against its licensed 128.5:
    // 3 deg per 30 days, the 3 deg tolerance reached at d = 30, 2026-12-30.
    for (int d = 1; d <= 10; ++d) {
        // Days below 10 get a leading zero, since the time must have the form YYYY-MM-DD.
        std::string day = (d < 10 ? "0" : "") + std::to_string(d);
        log({"add", f, "--time", "2026-12-" + day + "T08:00", "--monitor",
             "2=1.89/" + std::to_string(128.5 + 0.1 * d)});
    }
    CliRun r = trend({f, "--format", "json", "--svg", dir / "t.svg"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto j = nlohmann::json::parse(r.out);
    EXPECT_NEAR(j["towers"][1]["phase_drift_deg_per_30d"].get<double>(), 3.0, 1e-6);
    // On December 10 the phase is only 1.0 degree off, so it is still in tolerance, but the fitted
    // line leaves it later: at 0.1 degree a day, 3 degrees are reached on the 30th.
    EXPECT_EQ(j["towers"][1]["phase_state"], "in_leaves");
    EXPECT_EQ(j["towers"][1]["phase_date"], "2026-12-30");
    // The ratio is 1.89 in every set, so its drift is zero while the phase drifts: the two are
    // fitted separately.
    EXPECT_NEAR(j["towers"][1]["ratio_drift_pct_per_30d"].get<double>(), 0.0, 1e-9);
    // Unlike a reading set, the trend lists every tower in order, read or not: index 0 is tower 1.
    EXPECT_EQ(j["towers"][0]["phase_state"], "too_few");  // tower 1 was not read
    std::string svg = slurp(dir / "t.svg");
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
    // CSV is not a format of trend, so this is a usage error; a station file that does not exist
    // is status 1.
    EXPECT_EQ(trend({f, "--format", "csv"}).status, 2);
    EXPECT_EQ(trend({dir / "nothing.darock"}).status, 1);
}

TEST(StationCli, EveryCommandHasHelp) {
    for (const char* command : {"station", "log", "trend"}) {
        CliRun r = testing::run_cli({command, "--help"});
        EXPECT_EQ(r.status, 0);
        // rfind with position 0 can only match at the start, so this tests for a prefix.
        EXPECT_EQ(r.out.rfind("Usage: darock ", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("Exit status"), std::string::npos);
    }
    EXPECT_EQ(testing::run_cli({"log"}).status, 2);
}

// The solver's verdict stored with each set is judged at the station's meter accuracy. The
// readings: MP 1 at 8.55 against its reference 8.20 (+4.3 %), the other two on their
// references. Within +-10 % that one deviation is inside the meter's accuracy: no change; at
// +-0.5 % it is 8.5 times the accuracy, which the readings cannot leave unexplained.
TEST(StationCli, MeterAccuracyIsTheStationsAndJudgesEveryNewSet) {
    TempDir dir;
    std::string f = example_station(dir);
    const std::vector<std::string> mps = {"--mp", "1=8.55", "--mp", "2=4.30", "--mp", "3=4.10"};
    // Adds the same three readings at a given time, so that only the accuracy in force differs
    // between sets.
    auto add = [&](const char* time) {
        std::vector<std::string> a = {"add", f, "--time", time};
        a.insert(a.end(), mps.begin(), mps.end());
        return log(a);
    };
    // Reads the solver's result as stored in the row, not through log show, so the checks see what
    // was judged when the set was added.
    auto solve_of = [&](const char* time) {
        return nlohmann::json::parse(sqlite3_tool(
            f, std::string("SELECT solve_json FROM reading_set WHERE time = '") + time + "';"));
    };
    add("2026-01-01T08:00");
    // No accuracy has been set yet: 2.0 is the value a new station starts with.
    EXPECT_EQ(solve_of("2026-01-01T08:00")["meter_accuracy_pct"], 2.0);
    EXPECT_NE(station({"show", f}).out.find("Meter accuracy: +-2.0 %"), std::string::npos);

    ASSERT_EQ(station({"set", f, "--meter-accuracy", "10"}).status, 0);
    add("2026-01-02T08:00");
    EXPECT_EQ(solve_of("2026-01-02T08:00")["meter_accuracy_pct"], 10.0);
    EXPECT_EQ(solve_of("2026-01-02T08:00")["verdict"], "no_change");
    ASSERT_EQ(station({"set", f, "--meter-accuracy", "0.5"}).status, 0);
    add("2026-01-03T08:00");
    EXPECT_NE(solve_of("2026-01-03T08:00")["verdict"], "no_change");
    // The history is not judged again: the set of the 2nd keeps its 10 %.
    EXPECT_EQ(solve_of("2026-01-02T08:00")["meter_accuracy_pct"], 10.0);
    auto j = nlohmann::json::parse(station({"show", f, "--format", "json"}).out);
    EXPECT_EQ(j["meter_accuracy_pct"], 0.5);

    // An import is judged at it too.
    spit(dir / "r.csv", "time,mp1,mp2,mp3\n2026-01-04T08:00,8.55,4.30,4.10\n");
    ASSERT_EQ(log({"import", f, dir / "r.csv"}).status, 0);
    EXPECT_EQ(solve_of("2026-01-04T08:00")["meter_accuracy_pct"], 0.5);

    // Outside the solver's 0.1 to 25 %: a usage error, nothing changed.
    for (const char* bad : {"0.05", "30", "x", "-1"}) {
        CliRun r = station({"set", f, "--meter-accuracy", bad});
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_NE(r.err.find("--meter-accuracy"), std::string::npos) << bad;
    }
    // Still the 0.5 set before the import: the four refused values did not reach the table.
    EXPECT_EQ(sqlite3_tool(f, "SELECT meter_accuracy_pct FROM station;"), "0.5\n");
}

// The monitor's accuracy (the station's), the licensed common-point current and the monitor
// reference (the pattern's): set, shown, and what log add and log import solve each new set
// with, its monitor readings and current read with its MP fields.
TEST(StationCli, MonitorAccuracyLicensedCurrentAndReferenceJudgeTheWholeSet) {
    TempDir dir;
    std::string f = example_station(dir);
    // One command writes to two places: the accuracy belongs to the station row, the current and
    // the reference to the pattern.
    ASSERT_EQ(station({"set", f, "--monitor-accuracy", "1.5/0.25", "--licensed-current", "4.47",
                       "--monitor-reference", "1"})
                  .status,
              0);
    auto j = nlohmann::json::parse(station({"show", f, "--format", "json"}).out);
    EXPECT_EQ(j["monitor_accuracy"]["ratio_pct"], 1.5);
    EXPECT_EQ(j["monitor_accuracy"]["phase_deg"], 0.25);
    EXPECT_EQ(j["patterns"][0]["licensed_current_a"], 4.47);
    EXPECT_EQ(j["patterns"][0]["monitor_reference"], 1);
    std::string text = station({"show", f}).out;
    EXPECT_NE(text.find("monitor accuracy: +-1.5 % / +-0.25 deg"), std::string::npos) << text;
    EXPECT_NE(text.find("Licensed common-point current: 4.470 A, monitor reference: TWR 1"),
              std::string::npos)
        << text;
    auto solve_of = [&](const char* time) {
        return nlohmann::json::parse(sqlite3_tool(
            f, std::string("SELECT solve_json FROM reading_set WHERE time = '") + time + "';"));
    };
    // On the references and the licensed values: no change, from every kind of reading.
    ASSERT_EQ(log({"add", f, "--time", "2026-02-01T08:00", "--mp", "1=8.20", "--mp", "2=4.30",
                   "--mp", "3=4.10", "--monitor", "2=1.890/128.5", "--monitor", "3=1.000/-103.0",
                   "--current", "4.47"})
                  .status,
              0);
    nlohmann::json v = solve_of("2026-02-01T08:00");
    EXPECT_EQ(v["verdict"], "no_change");
    EXPECT_EQ(v["evidence"], nlohmann::json({"mp", "monitor", "common_point"}));
    EXPECT_EQ(v["monitor_accuracy"]["phase_deg"], 0.25);
    // Eight: three MP fields, a ratio and a phase for each of two towers, and the common-point
    // current.
    EXPECT_EQ(v["readings"], 8);
    // Imported: the same path.
    spit(dir / "r.csv",
         "time,mp1,mp2,mp3,ratio2,phase2,ratio3,phase3,current\n"
         "2026-02-02T08:00,8.20,4.30,4.10,1.890,128.5,1.000,-103.0,4.47\n");
    ASSERT_EQ(log({"import", f, dir / "r.csv"}).status, 0);
    EXPECT_EQ(solve_of("2026-02-02T08:00")["evidence"].size(), 3u);
    // "none" takes the licensed current away; refusals change nothing.
    ASSERT_EQ(station({"set", f, "--licensed-current", "none"}).status, 0);
    j = nlohmann::json::parse(station({"show", f, "--format", "json"}).out);
    EXPECT_TRUE(j["patterns"][0]["licensed_current_a"].is_null());
    // Each kind of refusal: a missing phase part, a ratio accuracy of 0, a current of 0, a tower
    // beyond the array's three, and a reference that is no number. The message must name the
    // option at fault.
    for (std::vector<std::string> bad : {std::vector<std::string>{"--monitor-accuracy", "1"},
                                         {"--monitor-accuracy", "0/0.5"},
                                         {"--licensed-current", "0"},
                                         {"--monitor-reference", "4"},
                                         {"--monitor-reference", "x"}}) {
        std::vector<std::string> a = {"set", f};
        a.insert(a.end(), bad.begin(), bad.end());
        CliRun r = station(a);
        EXPECT_EQ(r.status, 2) << bad[0] << " " << bad[1];
        EXPECT_NE(r.err.find(bad[0]), std::string::npos) << r.err;
    }
    // The sqlite3 tool puts a bar between columns. These are the accuracies from the start of the
    // test, unchanged by the refused ones.
    EXPECT_EQ(sqlite3_tool(f, "SELECT monitor_ratio_acc_pct, monitor_phase_acc_deg FROM station;"),
              "1.5|0.25\n");
    // The reference is still 1, after the refused 4 and x and after the licensed current was taken
    // away from the same pattern.
    EXPECT_EQ(sqlite3_tool(f, "SELECT monitor_reference FROM pattern WHERE revision_of IS NULL;"),
              "1\n");
}

}  // namespace
}  // namespace darock
