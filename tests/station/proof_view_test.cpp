// The proof view from the logbook on the scripted backend: a partial proof from a CSV file is
// analysed at once; one the rule refuses shows its refusals and is not stored; one that passes
// is stored on Y and shown with its analysis.
#include "station/proof_view.h"

#include <gtest/gtest.h>

#include "console/keys.h"
#include "source/array_source.h"
#include "station/logbook_view.h"
#include "station/proof_record.h"
#include "station/station_session.h"
#include "station_fixture.h"
#include "support/harness.h"

namespace darock {
namespace {

using testing::sqlite3_tool;
using testing::TempDir;

// Radials on the example's three MP bearings and the two the rule then asks for beside them;
// eight points each, the MP fourth. Inverse field 100 mV/m, point fields 100/km.
std::string full_csv() {
    // Nine columns, with the nondirectional field, the nondirectional inverse field and the
    // description left empty in each row. Field times distance is 100 on every point, so the
    // directional field at 6 km is 100 / 6 = 16.6667 mV/m.
    std::string s =
        "bearing_deg,distance_km,full_directional_mv_m,full_nondirectional_mv_m,"
        "inverse_field_mv_m,nd_inverse_field_mv_m,mp,point,description\n";
    const double km[] = {3, 4, 5, 6, 8, 10, 12, 15};
    // Each pair is a bearing and its MP number, with 0 for a radial without one. Only the fourth
    // point (i == 3, 6 km) gets the number, so bearing 225 has MP 2 at P4. The pointer from the
    // temporary string stays valid until the whole strprintf statement ends.
    for (auto [b, mp] : {std::pair{5, 1}, {100, 0}, {225, 2}, {290, 0}, {350, 3}})
        for (int i = 0; i < 8; ++i)
            s += strprintf("%d,%g,%g,,100,,%s,P%d,\n", b, km[i], 100.0 / km[i],
                           i == 3 && mp ? std::to_string(mp).c_str() : "", i + 1);
    return s;
}

// Each point at `ratio` of the full proof; `drop` points left off the 350 deg radial.
std::string partial_csv(double ratio, int drop) {
    std::string s = "bearing_deg,distance_km,directional_mv_m,point\n";
    const double km[] = {3, 4, 5, 6, 8, 10, 12, 15};
    // drop shortens the 350 radial from its far end: drop 1 leaves seven points from 3 to 12 km.
    // The monitoring point at 6 km stays, so the number of points is the only thing wrong with the
    // radial.
    for (int b : {5, 100, 225, 290, 350})
        for (int i = 0; i < 8 - (b == 350 ? drop : 0); ++i)
            s += strprintf("%d,%g,%.6f,P%d\n", b, km[i], ratio * 100.0 / km[i], i + 1);
    return s;
}

// Holds the opened station for the view routines run after open(). As a member of the derived
// struct, the session is destroyed before the harness under it.
struct ProofHarness : testing::Harness {
    std::unique_ptr<StationSession> session;
    // The station as the program opens it: through the array source, the file kept open.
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

TEST(ProofView, RefusedSessionShowsTheRuleAndIsNotStored) {
    TempDir dir;
    std::string f = testing::example_station(dir);
    testing::station({"set", f, "--power", "5", "--rms", "685"});
    {
        // The inner block closes this handle before the harness opens the same file. The full
        // proof has to be stored first, since a partial proof's ratios are taken against its
        // fields.
        StationDb::Status st;
        std::string why;
        auto db = StationDb::open(f, st, why);
        Pattern p;
        ASSERT_TRUE(db->load_pattern("DAY", p));
        FullProof fp;
        ASSERT_TRUE(import_full_proof(*db, p, full_csv(), "full.csv", "2025-06-01T09:00", fp, why))
            << why;
    }
    testing::spit(dir / "short.csv", partial_csv(1.0, 1));
    testing::spit(dir / "good.csv", partial_csv(1.05, 0));
    ProofHarness h;
    ASSERT_TRUE(h.open(f));

    std::vector<std::string> refused, stored;
    // Builds a callback that copies the 25 screen rows at its place in the script, before later
    // keys change them. Row y lands at index y - 1. The callback refers to the caller's vector,
    // which must live until run_routine returns.
    auto keep = [&](std::vector<std::string>& into) {
        return [&h, &into] {
            into.clear();
            for (int y = 1; y <= 25; ++y) into.push_back(h.row(y));
        };
    };
    std::string none_yet;
    h.be.type("p");
    h.be.then([&] { none_yet = h.row(4); });
    h.be.type("a");
    h.be.type(dir / "short.csv" + "\r");
    h.be.type("1\r");
    // The answer picks the average that counts: after l the < mark stands by the second of the two
    // figures, after a by the first.
    h.be.type("l\r");
    h.be.type("2026-12-20T10:00\r");
    h.be.then(keep(refused));
    h.be.type(" ");
    h.be.type("a");
    h.be.type(dir / "good.csv" + "\r");
    h.be.type("1\r");
    h.be.type("a\r");
    h.be.type("2026-12-21T10:00\r");
    h.be.type("y");
    h.be.then(keep(stored));
    // The first Esc leaves the proof view, the second the logbook that opened it.
    h.be.type("\x1b\x1b");
    ASSERT_TRUE(h.run_routine(logbook_view));

    EXPECT_NE(none_yet.find("No partial proof yet"), std::string::npos) << none_yet;
    ASSERT_EQ(refused.size(), 25u);
    std::string all;
    for (const std::string& r : refused) all += r + "\n";
    EXPECT_NE(all.find("73.154(a): radial 350.0 deg: 7 points, at least 8 needed"),
              std::string::npos)
        << all;
    EXPECT_NE(refused[24].find("NOT STORED"), std::string::npos);
    // The rest of the session is still analysed: 5 deg at ratio 1, both averages.
    EXPECT_NE(all.find("  5.0*      8    1.0000     1.0000<"), std::string::npos) << all;

    ASSERT_EQ(stored.size(), 25u);
    all.clear();
    for (const std::string& r : stored) all += r + "\n";
    EXPECT_NE(all.find("PARTIAL PROOF 2026-12-21T10:00  (1 OF 1)"), std::string::npos) << all;
    // 1.05 x 100 = 105 mV/m on every radial.
    EXPECT_NE(all.find("  5.0*      8    1.0500<    1.0500      105.00"), std::string::npos) << all;
    EXPECT_EQ(sqlite3_tool(f, "SELECT time, method, average FROM partial_proof;"),
              "2026-12-21T10:00|1|arithmetic\n");
}

TEST(ProofView, EachRefusalOfTheRuleOnTheScreen) {
    TempDir dir;
    std::string f = testing::example_station(dir);
    {
        StationDb::Status st;
        std::string why;
        auto db = StationDb::open(f, st, why);
        Pattern p;
        ASSERT_TRUE(db->load_pattern("DAY", p));
        FullProof fp;
        ASSERT_TRUE(import_full_proof(*db, p, full_csv(), "full.csv", "2025-06-01T09:00", fp, why));
    }
    // Drops each line that starts with prefix: rfind from position 0 can match only there, so
    // "5,6," takes the 5 deg point at 6 km and leaves 225 alone. The text has to end in a newline,
    // because the next start is found from the last one.
    auto without = [](const std::string& csv, const std::string& prefix) {
        std::string out;
        size_t at = 0;
        while (at < csv.size()) {
            size_t nl = csv.find('\n', at);
            std::string line = csv.substr(at, nl - at + 1);
            if (line.rfind(prefix, 0) != 0) out += line;
            at = nl + 1;
        }
        return out;
    };
    std::string whole = partial_csv(1.0, 0);
    // Each case spoils the whole proof in one way. With 290 gone, three MP radials remain, 5, 225
    // and 350, and only 100 beside them, so the rule for fewer than four MP radials refuses.
    struct Case {
        std::string csv, words;
    } cases[] = {
        {partial_csv(1.0, 2), "73.154(a): radial 350.0 deg: 6 points, at least 8 needed"},
        {whole + "5,2.5,40,\n",
         "73.154(a): radial 5.0 deg, the point at 2.50 km: 2.50 km, outside"},
        {without(whole, "5,6,"), "73.154(a): radial 5.0 deg: its monitoring point (MP 1, point P4"},
        {without(whole, "225,"), "73.154(a): radial 225.0 deg has MP 2 and was not measured"},
        {without(whole, "290,"), "73.154(b): 3 radials with a monitoring point, fewer than 4: the"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        std::string csv = dir / ("p" + std::to_string(++n) + ".csv");
        testing::spit(csv, c.csv);
        // A new harness for each case starts from a fresh screen and session, while the station
        // file is shared: since refusals store nothing, the count after the loop must be 0.
        ProofHarness h;
        ASSERT_TRUE(h.open(f));
        std::string all, legend;
        h.be.type("a");
        h.be.type(csv + "\r");
        h.be.type("1\r");
        h.be.type("a\r");
        h.be.type("2026-12-20T10:00\r");
        h.be.then([&] {
            for (int y = 1; y <= 24; ++y) all += h.row(y) + "\n";
            legend = h.row(25);
        });
        h.be.type(" \x1b");
        ASSERT_TRUE(h.run_routine(proof_view));
        EXPECT_NE(all.find(c.words), std::string::npos) << all;
        EXPECT_EQ(legend.substr(0, 19), "NOT A PARTIAL PROOF");
    }
    EXPECT_EQ(sqlite3_tool(f, "SELECT count(*) FROM partial_proof;"), "0\n");
}

}  // namespace
}  // namespace darock
