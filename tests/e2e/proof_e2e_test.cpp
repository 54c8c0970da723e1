// The proofs of performance through the real program: a full proof imported and a partial
// proof added on the command line, shown in the proof view from the logbook; a session the
// rule refuses, typed in the view, shows the rule and is not stored; the HTML report carries
// the partial proof.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/tmux.h"
#include "station/station_fixture.h"

namespace darock::e2e {
namespace {

std::vector<std::string> darock(std::vector<std::string> args) {
    args.insert(args.begin(), DAROCK_BINARY);
    return args;
}

// Radials on the three MP bearings of the example and the two the rule asks for beside
// them; inverse field 100 mV/m, each point 100/km mV/m.
std::string full_csv() {
    std::string s =
        "bearing_deg,distance_km,full_directional_mv_m,full_nondirectional_mv_m,"
        "inverse_field_mv_m,nd_inverse_field_mv_m,mp,point,description\n";
    const int km[] = {3, 4, 5, 6, 8, 10, 12, 15};
    for (auto [b, mp] : {std::pair{5, 1}, {100, 0}, {225, 2}, {290, 0}, {350, 3}})
        for (int i = 0; i < 8; ++i)
            s += std::to_string(b) + "," + std::to_string(km[i]) + "," +
                 std::to_string(100.0 / km[i]) + ",,100,," +
                 (i == 3 && mp ? std::to_string(mp) : "") + ",P" + std::to_string(i + 1) +
                 ",\"Point " + std::to_string(i + 1) + ", radial " + std::to_string(b) + "\"\n";
    return s;
}

// Every point at 1.02 of the full proof's field; `last` points on the 350 deg radial.
std::string partial_csv(int last) {
    std::string s = "bearing_deg,distance_km,directional_mv_m,point\n";
    const int km[] = {3, 4, 5, 6, 8, 10, 12, 15};
    for (int b : {5, 100, 225, 290, 350})
        for (int i = 0; i < (b == 350 ? last : 8); ++i)
            s += std::to_string(b) + "," + std::to_string(km[i]) + "," +
                 std::to_string(1.02 * 100.0 / km[i]) + ",P" + std::to_string(i + 1) + "\n";
    return s;
}

TEST(ProofE2E, ImportAddShowAndTheViewFromTheLogbook) {
    if (!have_tmux()) GTEST_FAIL() << "tmux is needed for the end-to-end tests";
    TempDir dir;
    std::string f = testing::example_station(dir);
    ASSERT_EQ(run_command(darock({"station", "set", f, "--power", "5", "--rms", "685"})).status, 0);
    testing::spit(dir / "full.csv", full_csv());
    testing::spit(dir / "partial.csv", partial_csv(8));
    testing::spit(dir / "short.csv", partial_csv(7));
    CommandResult imp = run_command(darock({"proof", "import", f, "--full", dir / "full.csv"}));
    ASSERT_EQ(imp.status, 0) << imp.out;
    // The rule refuses 7 points on a monitored radial: status 1, the rule named, nothing kept.
    CommandResult bad = run_command(darock({"proof", "add", f, dir / "short.csv"}));
    EXPECT_EQ(bad.status, 1);
    CommandResult add = run_command(darock({"proof", "add", f, dir / "partial.csv", "--time",
                                            "2026-12-20T10:00", "--average", "log"}));
    ASSERT_EQ(add.status, 0) << add.out;
    CommandResult show = run_command(darock({"proof", "show", f, "--format", "json"}));
    ASSERT_EQ(show.status, 0);
    auto j = nlohmann::json::parse(show.out);
    ASSERT_EQ(j["radials"].size(), 5u);
    EXPECT_EQ(j["radials"][0]["bearing_deg"], 5.0);
    EXPECT_EQ(j["radials"][0]["points"], 8);
    EXPECT_NEAR(j["radials"][0]["ratio_log"].get<double>(), 1.02, 1e-6);
    EXPECT_NEAR(j["radials"][0]["inverse_field_mv_m"].get<double>(), 102.0, 1e-3);

    Tmux t(80, 25, darock({f}), dir.path.string(), {"TERM=xterm-256color"});
    ASSERT_TRUE(t.wait_row(25, "<L>OC <D>A <M>P"));
    t.type("o");
    ASSERT_TRUE(t.wait_for("Enter=Show set V=Void A=Add event P=Proof"));
    t.type("p");
    ASSERT_TRUE(t.wait_row(3, " PARTIAL PROOF 2026-12-20T10:00  (1 OF 1)"));
    ASSERT_TRUE(t.wait_row(6, "  5.0*      8    1.0200     1.0200<     102.00"));
    t.type("a");
    ASSERT_TRUE(t.wait_row(25, "PARTIAL PROOF CSV FILE:"));
    t.type(dir / "short.csv");
    t.key("Enter");
    ASSERT_TRUE(t.wait_row(25, "METHOD <1>"));
    t.type("1");
    t.key("Enter");
    ASSERT_TRUE(t.wait_row(25, "AVERAGE"));
    t.type("a");
    t.key("Enter");
    ASSERT_TRUE(t.wait_row(25, "MEASURED"));
    t.type("2026-12-22T09:00");
    t.key("Enter");
    ASSERT_TRUE(t.wait_row(25, "NOT A PARTIAL PROOF"));
    ASSERT_TRUE(t.wait_for("73.154(a): radial 350.0 deg: 7 points, at least 8 needed"));
    t.key("Enter");
    t.key("Escape");
    ASSERT_TRUE(t.wait_for("Enter=Show set V=Void A=Add event P=Proof"));
    t.key("Escape");
    ASSERT_TRUE(t.wait_row(25, "<L>OC <D>A <M>P"));
    t.type("q");
    ASSERT_TRUE(t.wait_row(25, "DO YOU REALLY WANT TO QUIT"));
    t.type("y");
    EXPECT_EQ(t.wait_exit(), 0);
    show = run_command(darock({"proof", "show", f, "--format", "csv"}));
    EXPECT_EQ(std::count(show.out.begin(), show.out.end(), '\n'), 6) << show.out;
    EXPECT_NE(show.out.find("2026-12-20T10:00"), std::string::npos);

    CommandResult rep =
        run_command(darock({"report", f, "--format", "html", "--output", dir / "r.html"}));
    ASSERT_EQ(rep.status, 0) << rep.out;
    std::string html = testing::slurp(dir / "r.html");
    EXPECT_NE(html.find("Latest partial proof of performance"), std::string::npos);
    EXPECT_NE(html.find("Measured 2026-12-20T10:00; method 1"), std::string::npos);
}

}  // namespace
}  // namespace darock::e2e
