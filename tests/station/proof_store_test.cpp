// The proofs in the station file: a full proof per pattern (a new import puts the old one
// aside, dated) and the partial proof sessions, as stored and as another tool sees them.
#include <gtest/gtest.h>

#include "station/station_db.h"
#include "station_fixture.h"

namespace darock {
namespace {

using testing::sqlite3_tool;
using testing::TempDir;

// Stores proofs and reading sets in a new station file and reads them back, through the same
// handle, a second handle or the sqlite3 program. station_with makes the file and its patterns
// first, because a session for a pattern the file lacks is refused. proof supplies the full proof,
// and the id it gets when stored is what the partial proof sessions refer to. Times are text of
// the form 2026-01-10T09:00, which sorts as text in the order of time.
std::unique_ptr<StationDb> station_with(const std::string& path,
                                        const std::vector<std::string>& names) {
    StationDb::Status st;
    std::string why;
    auto db = StationDb::create(path, st, why);
    EXPECT_TRUE(db) << why;
    for (const std::string& n : names) {
        Pattern p;
        p.name = n;
        StationTower t;
        t.n = 1;
        t.fld = 1.0;
        p.towers = {t};
        EXPECT_TRUE(db->store_pattern(p));
    }
    return db;
}

// Two radials with three points in all, laid out so that each optional value occurs both set and
// empty: the second radial has no nondirectional inverse field, A1 has no MP number and A2 no
// nondirectional reading. The inverse field of the first radial is the parameter, which lets a
// test tell one import from another.
FullProof proof(const std::string& pattern, double inverse) {
    FullProof fp;
    fp.pattern = pattern;
    fp.source = "proof.csv";
    FullProofRadial r{5.0, inverse, 450.0, {}};
    // The quotes and SQL in the description must come back as plain text; pasted into a statement
    // they would end the string early.
    r.points.push_back({"A1", 3.2, "O'Brien's gate'); DROP TABLE full_proof; --", 20.5, 30.0, {}});
    r.points.push_back({"A2", 6.4, "Bridge", 8.2, {}, 1});
    fp.radials.push_back(r);
    fp.radials.push_back({190.0, 120.0, {}, {{"", 4.0, "", 11.0, {}, {}}}});
    return fp;
}

TEST(ProofStore, FullProofComesBackAndANewImportKeepsTheOldOneDated) {
    TempDir dir;
    std::string f = dir / "s.darock";
    auto db = station_with(f, {"DAY", "NIGHT"});
    FullProof none;
    EXPECT_FALSE(db->load_full_proof("DAY", none));
    // Having no proof is reported as kNotFound, which a caller can tell from a failed read.
    EXPECT_EQ(db->last_status(), StationDb::Status::kNotFound);

    FullProof first = proof("DAY", 310.0);
    ASSERT_TRUE(db->store_full_proof(first, "2026-01-10T09:00")) << db->error();
    FullProof got;
    ASSERT_TRUE(db->load_full_proof("DAY", got)) << db->error();
    EXPECT_EQ(got.id, first.id);
    EXPECT_EQ(got.imported, "2026-01-10T09:00");
    // An empty replaced marks the proof in force; in the table it is NULL.
    EXPECT_EQ(got.replaced, "");
    EXPECT_EQ(got.source, "proof.csv");
    ASSERT_EQ(got.radials.size(), 2u);
    EXPECT_EQ(got.radials[0].inverse_field_mv_m, 310.0);
    EXPECT_EQ(got.radials[0].nd_inverse_field_mv_m, 450.0);
    EXPECT_FALSE(got.radials[1].nd_inverse_field_mv_m);
    ASSERT_EQ(got.radials[0].points.size(), 2u);
    EXPECT_EQ(got.radials[0].points[0].description, first.radials[0].points[0].description);
    EXPECT_EQ(got.radials[0].points[0].nondirectional_mv_m, 30.0);
    EXPECT_FALSE(got.radials[0].points[1].nondirectional_mv_m);
    EXPECT_EQ(got.radials[0].points[1].mp, 1);
    EXPECT_FALSE(got.radials[0].points[0].mp);
    EXPECT_EQ(got.radials[1].points[0].distance_km, 4.0);
    // NIGHT exists as a pattern but has no proof, so the lookup must not fall back on the one
    // stored for DAY.
    EXPECT_FALSE(db->load_full_proof("NIGHT", none));

    FullProof second = proof("DAY", 320.0);
    ASSERT_TRUE(db->store_full_proof(second, "2026-06-01T12:30"));
    ASSERT_TRUE(db->load_full_proof("DAY", got));
    EXPECT_EQ(got.radials[0].inverse_field_mv_m, 320.0);
    std::vector<FullProof> history;
    ASSERT_TRUE(db->full_proof_history("DAY", history));
    // The history runs newest first and includes the proof in force. The older entry's replaced
    // time is the import time of its successor.
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].id, second.id);
    EXPECT_EQ(history[1].replaced, "2026-06-01T12:30");
    EXPECT_EQ(history[1].imported, "2026-01-10T09:00");
    // The old one is kept whole.
    FullProof old;
    ASSERT_TRUE(db->load_full_proof_by_id(first.id, old));
    EXPECT_EQ(old.radials[0].inverse_field_mv_m, 310.0);
    EXPECT_EQ(old.radials[0].points.size(), 2u);
    // As the sqlite3 program sees the file: one in force per pattern.
    EXPECT_EQ(sqlite3_tool(f, "SELECT count(*) FROM full_proof WHERE replaced IS NULL;"), "1\n");
    // Two imports of three points each: the second adds its rows and leaves those of the first in
    // place.
    EXPECT_EQ(sqlite3_tool(f, "SELECT count(*) FROM full_proof_point;"), "6\n");
    EXPECT_EQ(sqlite3_tool(f, "PRAGMA integrity_check;"), "ok\n");
}

TEST(ProofStore, PartialProofSessionsByPatternOldestFirst) {
    TempDir dir;
    std::string f = dir / "s.darock";
    auto db = station_with(f, {"DAY", "NIGHT"});
    FullProof fp = proof("DAY", 310.0);
    ASSERT_TRUE(db->store_full_proof(fp, "2026-01-10T09:00"));
    // The December session is added before the March one, so the order read back has to come from
    // the time and not from the order of insertion.
    PartialProof later{0, "DAY", fp.id, "2026-12-20T10:00", 2, ProofAverage::Log, {}};
    later.points = {{5.0, 3.2, 20.0, 29.0, "A1"}, {5.0, 6.4, 8.0, {}, ""}};
    PartialProof earlier{0, "DAY", fp.id, "2026-03-02T08:15", 1, ProofAverage::Arithmetic, {}};
    earlier.points = {{190.0, 4.0, 10.5, {}, ""}};
    ASSERT_TRUE(db->add_partial_proof(later)) << db->error();
    ASSERT_TRUE(db->add_partial_proof(earlier));
    PartialProof stray{0, "EVENING", fp.id, "2026-03-02T08:15", 1, ProofAverage::Log, {}};
    EXPECT_FALSE(db->add_partial_proof(stray));
    EXPECT_EQ(db->last_status(), StationDb::Status::kNotFound);

    // A second handle on the same file, opened while the first is still open, shows that the
    // sessions reached the file and are not just held by the handle that wrote them.
    auto again = [&] {
        StationDb::Status st;
        std::string why;
        return StationDb::open(f, st, why);
    }();
    std::vector<PartialProof> got;
    ASSERT_TRUE(again->load_partial_proofs("DAY", got));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].time, "2026-03-02T08:15");
    EXPECT_EQ(got[0].method, 1);
    EXPECT_EQ(got[0].average, ProofAverage::Arithmetic);
    EXPECT_EQ(got[1].average, ProofAverage::Log);
    EXPECT_EQ(got[1].full_proof_id, fp.id);
    ASSERT_EQ(got[1].points.size(), 2u);
    EXPECT_EQ(got[1].points[0].nondirectional_mv_m, 29.0);
    EXPECT_EQ(got[1].points[0].point, "A1");
    EXPECT_FALSE(got[1].points[1].nondirectional_mv_m);
    // got still holds the two DAY sessions, so the call has to clear it. A pattern without
    // sessions succeeds with an empty list, unlike load_full_proof, which returns false when there
    // is nothing.
    ASSERT_TRUE(again->load_partial_proofs("NIGHT", got));
    EXPECT_TRUE(got.empty());
}

TEST(ProofStore, LastReadingTimeByPattern) {
    TempDir dir;
    auto db = station_with(dir / "s.darock", {"DAY", "NIGHT"});
    // Starts as "x" to show that a file with no readings overwrites it with an empty string. An
    // empty pattern name asks for the latest over all patterns.
    std::string t = "x";
    ASSERT_TRUE(db->last_reading_time("", t));
    EXPECT_EQ(t, "");
    std::vector<ReadingSet> sets(3);
    // The latest time stands in the middle and belongs to NIGHT, so taking the last row added
    // would give the wrong answer for the whole file, and ignoring the pattern would give the
    // wrong one for DAY.
    const char* times[] = {"2026-12-02T08:00", "2026-12-09T20:00", "2026-12-05T08:00"};
    const char* pats[] = {"DAY", "NIGHT", "DAY"};
    for (size_t i = 0; i < 3; ++i) {
        sets[i].time = times[i];
        sets[i].pattern = pats[i];
        sets[i].towers = {{1, 1.0, 0.0}};
        sets[i].verdict = "in_tolerance";
        sets[i].verdict_json = "{}";
    }
    ASSERT_TRUE(db->add_readings(sets));
    ASSERT_TRUE(db->last_reading_time("", t));
    EXPECT_EQ(t, "2026-12-09T20:00");
    ASSERT_TRUE(db->last_reading_time("DAY", t));
    EXPECT_EQ(t, "2026-12-05T08:00");
}

}  // namespace
}  // namespace darock
