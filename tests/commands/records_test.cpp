// The proof command and report --format html in-process: what they print, store and refuse,
// and their exit statuses.
#include "commands/records.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "station/station_fixture.h"

namespace darock {
namespace {

using testing::run_cli;
using testing::sqlite3_tool;
using testing::TempDir;

// Radials on the example's MP bearings (5, 225, 350) and the two beside them the rule then
// asks for; inverse field 100 mV/m, points at 100/km mV/m.
std::string full_csv() {
    // Eight rows for each bearing, with the non-directional columns and the description left
    // empty. At 5 degrees and 6 km the field is 100 / 6, so the row reads
    // 5,6,16.666667,,100,,1,P4, and ends there.
    std::string s =
        "bearing_deg,distance_km,full_directional_mv_m,full_nondirectional_mv_m,"
        "inverse_field_mv_m,nd_inverse_field_mv_m,mp,point,description\n";
    // The order matters: index 3, the 6 km point labelled P4, is the one that carries the MP
    // number. The refusal tests below look for P4 and 6.00 km by name.
    const int km[] = {3, 4, 5, 6, 8, 10, 12, 15};
    // The second of each pair is the MP number. A 0 marks a radial without one, and its mp cell is
    // then written empty, not as 0.
    for (auto [b, mp] : {std::pair{5, 1}, {100, 0}, {225, 2}, {290, 0}, {350, 3}})
        for (int i = 0; i < 8; ++i)
            s += std::to_string(b) + "," + std::to_string(km[i]) + "," +
                 std::to_string(100.0 / km[i]) + ",,100,," +
                 (i == 3 && mp ? std::to_string(mp) : "") + ",P" + std::to_string(i + 1) + ",\n";
    return s;
}

// Each point at `ratio`; the radials in `skip` left out.
std::string partial_csv(double ratio, std::vector<int> skip = {}) {
    std::string s = "bearing_deg,distance_km,directional_mv_m,point\n";
    // Same distances and P1 to P8 labels as in full_csv, so each partial point has a full proof
    // point to stand against and the ratio between them is `ratio` throughout.
    const int km[] = {3, 4, 5, 6, 8, 10, 12, 15};
    for (int b : {5, 100, 225, 290, 350}) {
        // A skipped bearing loses all eight of its rows, so the radial is absent and not merely
        // short of points. With the default empty list all five stay.
        if (std::find(skip.begin(), skip.end(), b) != skip.end()) continue;
        for (int i = 0; i < 8; ++i)
            s += std::to_string(b) + "," + std::to_string(km[i]) + "," +
                 std::to_string(ratio * 100.0 / km[i]) + ",P" + std::to_string(i + 1) + "\n";
    }
    return s;
}

// GoogleTest builds a new fixture for each test, so each starts with its own directory and a
// station that has no proofs yet. The row counts checked below depend on that.
struct Proofs : ::testing::Test {
    TempDir dir;
    std::string f;
    void SetUp() override {
        f = testing::example_station(dir);
        testing::station({"set", f, "--power", "5", "--rms", "685"});
        testing::spit(dir / "full.csv", full_csv());
    }
};

TEST_F(Proofs, ImportAddShow) {
    // Having no proof is an ordinary answer, not a failure: status 0 and a sentence on stdout.
    testing::CliRun r = run_cli({"proof", "show", f});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Pattern DAY has no partial proof and no full proof.\n");
    r = run_cli({"proof", "import", f, "--full", dir / "full.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "Full proof of pattern DAY: 5 radials, 40 points, 3 monitoring points; it replaces "
              "the one before, which is kept.\n");
    // A second import replaces it; the first stays, dated.
    ASSERT_EQ(
        run_cli({"proof", "import", f, "--pattern", "day", "--full", dir / "full.csv"}).status, 0);
    // count(*) takes every row, while count(replaced) skips NULLs. 2|1 therefore means two proofs
    // stored, one of them superseded and one still current.
    EXPECT_EQ(sqlite3_tool(f, "SELECT count(*), count(replaced) FROM full_proof;"), "2|1\n");

    testing::spit(dir / "p.csv", partial_csv(1.1));
    // The time is given explicitly so that the JSON below can be compared with a fixed value.
    r = run_cli({"proof", "add", f, dir / "p.csv", "--time", "2026-12-20T10:00", "--method", "1",
                 "--average", "arithmetic"});
    ASSERT_EQ(r.status, 0) << r.err;
    // 1.1 x 100 = 110 mV/m on each radial.
    EXPECT_NE(r.out.find("  5.0*      8    1.1000<    1.1000      110.00"), std::string::npos)
        << r.out;
    r = run_cli({"proof", "show", f, "--format", "json"});
    ASSERT_EQ(r.status, 0);
    nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["time"], "2026-12-20T10:00");
    ASSERT_EQ(j["radials"].size(), 5u);
    // Index 1 is the 100 degree radial, which has no MP. The CSV holds six decimals, such as
    // 36.666667 for 110 / 3, so the result is compared within a tolerance.
    EXPECT_NEAR(j["radials"][1]["inverse_field_mv_m"].get<double>(), 110.0, 1e-4);
    EXPECT_EQ(j["radials"][1]["points"], 8);
    r = run_cli({"proof", "show", f, "--format", "csv"});
    // One header line and one line for each of the five radials.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 6);
}

TEST_F(Proofs, RefusalsNameTheRuleAndStoreNothing) {
    // The refusals need a full proof on record: the partial CSV has no mp column, so which radial
    // has MP 2, or that P4 is MP 1's point, can come only from here.
    ASSERT_EQ(run_cli({"proof", "import", f, "--full", dir / "full.csv"}).status, 0);
    // Each case gives a CSV and words its refusal must contain. Dropping 100 breaks the count of
    // adjacent radials, dropping 225 loses an MP radial. The last two cases share one CSV, so a
    // single refusal has to list both faults: too few points, and the MP's own point missing.
    struct Case {
        std::string csv, words;
    } cases[] = {
        {partial_csv(1.0, {100}),
         "73.154(b): 3 radials with a monitoring point, fewer than 4: "
         "the adjacent radial 100.0 deg"},
        {partial_csv(1.0, {225}), "73.154(a): radial 225.0 deg has MP 2 and was not measured"},
        {"bearing_deg,distance_km,directional_mv_m,point\n5,2.5,40,P1\n",
         "73.154(a): radial 5.0 deg, point P1: 2.50 km, outside 3 to 15 km"},
        {"bearing_deg,distance_km,directional_mv_m,point\n5,3,33.3,P1\n",
         "73.154(a): radial 5.0 deg: 1 point, at least 8 needed"},
        {"bearing_deg,distance_km,directional_mv_m,point\n5,3,33.3,P1\n",
         "73.154(a): radial 5.0 deg: its monitoring point (MP 1, point P4, 6.00 km)"},
    };
    for (const Case& c : cases) {
        testing::spit(dir / "p.csv", c.csv);
        testing::CliRun r = run_cli({"proof", "add", f, dir / "p.csv"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.words), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("not a partial proof; nothing stored"), std::string::npos);
    }
    // Checked once after all five refusals, so a row left by any of them would show.
    EXPECT_EQ(sqlite3_tool(f, "SELECT count(*) FROM partial_proof;"), "0\n");
    // Misuse: status 2, nothing read.
    for (std::vector<std::string> args :
         {std::vector<std::string>{"proof", "add", f, dir / "p.csv", "--method", "3"},
          {"proof", "add", f, dir / "p.csv", "--average", "median"},
          {"proof", "add", f, dir / "p.csv", "--time", "yesterday"},
          {"proof", "import", f}})
        EXPECT_EQ(run_cli(args).status, 2) << args.back();
    // A full proof naming an MP the pattern does not have.
    testing::spit(dir / "bad.csv",
                  "bearing_deg,distance_km,full_directional_mv_m,"
                  "inverse_field_mv_m,mp\n5,3,10,100,7\n");
    testing::CliRun r = run_cli({"proof", "import", f, "--full", dir / "bad.csv"});
    // The command line is well formed and the file's content is at fault, hence status 1 and not
    // the 2 of the misuse cases above.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("MP 7 is not a monitoring point of pattern DAY"), std::string::npos);
    // A radial on a licensed MP's bearing (MP 2, 225 deg) without its point marked.
    std::string unmarked = full_csv();
    // Only the 225 degree radial has an mp of 2, so the search finds its P4 row. Taking out the
    // digit but keeping the commas leaves the columns aligned and the radial with its eight
    // points, so the missing mark is the only fault.
    unmarked.replace(unmarked.find(",,2,P4,"), 7, ",,,P4,");
    testing::spit(dir / "unmarked.csv", unmarked);
    r = run_cli({"proof", "import", f, "--full", dir / "unmarked.csv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the radial at 225.0 deg is MP 2's bearing, but no point on it has mp 2"),
              std::string::npos)
        << r.err;
}

TEST(ReportHtml, PeriodOutputAndRefusals) {
    TempDir dir;
    std::string f = testing::example_station(dir);
    for (const char* t : {"2026-10-01T08:00", "2026-11-20T08:00", "2026-12-10T08:00"})
        ASSERT_EQ(
            testing::log({"add", f, "--time", t, "--mp", "1=8.2", "--monitor", "2=1.89/128.5"})
                .status,
            0);
    // By default the 31 days up to the last set: 2026-11-10 to 2026-12-10.
    testing::CliRun r = run_cli({"report", f, "--format", "html"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Both ends count: 21 days of November and 10 of December make 31. The sets of 20 November and
    // 10 December fall inside, that of 1 October outside.
    EXPECT_NE(r.out.find("2026-11-10 to 2026-12-10: 2 reading sets"), std::string::npos);
    EXPECT_EQ(r.out.find("2026-10-01T08:00"), std::string::npos);
    r = run_cli({"report", f, "--format", "html", "--since", "2026-10-01", "--until", "2026-10-31",
                 "-o", dir / "oct.html"});
    ASSERT_EQ(r.status, 0) << r.err;
    // With -o the page goes to the file and stdout stays empty.
    EXPECT_EQ(r.out, "");
    std::string html = testing::slurp(dir / "oct.html");
    // The comma after "set" pins the singular, since "1 reading sets," would not match.
    EXPECT_NE(html.find("2026-10-01 to 2026-10-31: 1 reading set,"), std::string::npos);
    EXPECT_NE(html.find("No partial proof on record."), std::string::npos);
    // --until alone: the 31 days before it.
    r = run_cli({"report", f, "--format", "html", "--until", "2026-11-30", "--pattern", "day"});
    // 31 October and the 30 days of November again make 31 days, counted back from --until and not
    // from the last set. Only the set of 20 November is in them.
    EXPECT_NE(r.out.find("2026-10-31 to 2026-11-30: 1 reading set,"), std::string::npos);

    // The period options belong to the HTML format; without it --since is misuse.
    EXPECT_EQ(run_cli({"report", f, "--since", "2026-10-01"}).status, 2);
    EXPECT_EQ(run_cli({"report", f, "--format", "html", "--since", "2026-13-01"}).status, 2);
    // Both dates are valid by themselves; the refusal is for the order.
    EXPECT_EQ(
        run_cli({"report", f, "--format", "html", "--since", "2026-12-01", "--until", "2026-11-01"})
            .status,
        2);
    // The other formats accept an array data file, but the HTML report needs a station file. The
    // arguments are in order, so this is status 1.
    testing::spit(dir / "a.dat", testing::example_array_bytes());
    r = run_cli({"report", dir / "a.dat", "--format", "html"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("not a darock station file"), std::string::npos);
    // The output directory is not created on demand; failing to open the file is status 1, like
    // other file errors.
    EXPECT_EQ(run_cli({"report", f, "--format", "html", "-o", dir / "no/such/dir.html"}).status, 1);
}

}  // namespace
}  // namespace darock
