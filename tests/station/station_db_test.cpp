/*
 * Checks how station files are created, stored to, reopened, migrated and refused. A round trip
 * stores through one StationDb handle, lets it close and reads back through another, so that what
 * is compared has been through the disk. The sqlite3 program serves as an independent reader and
 * also writes the files of older schemas. Those come from one SQL text for version 1, to which
 * version 2 and then version 3 add their changes. Every test works in a temporary directory of its
 * own.
 */
#include "station/station_db.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "station/station_pattern.h"
#include "station_fixture.h"

namespace darock {
namespace {

using testing::sqlite3_tool;
using testing::TempDir;

Pattern full_pattern() {
    Pattern p;
    p.name = "NIGHT";
    p.location = "Somewhere";
    p.tol = {4.0, 2.0, 12.0, 8.0, 120.0};
    p.power_kw = 5.0;
    p.loss_ohms = 2.0;
    p.rms_mv_m = 685.0;
    // The three towers cover optional values both set and empty: tower 1 has a radius and no a to
    // d, tower 2 has a and b alone, and tower 3 has a to d but no monitor values or height. An
    // empty height that came back as 0 would show in the comparison.
    StationTower t1{1,  1.0, -128.5, 0.0, 0.0, 0, 1.0, 0.0, 120.0, TowerKind::Plain,
                    {}, {},  {},     {},  0.45};
    StationTower t2{2,       1.89, 0.0,   285.0, 110.0,
                    kMissPh, 1.89, 128.5, 140.0, TowerKind::TopLoaded,
                    120.0,   20.0, {},    {},    {}};
    StationTower t3{3,     1.0,  128.5, 285.0, 220.0, 0, {}, {}, {}, TowerKind::Sectionalized,
                    120.0, 20.0, 220.0, 15.0,  {}};
    p.towers = {t1, t2, t3};
    // The values are n, bearing, reference, flags, description and limit. MP 2 has a flag set, an
    // empty description and no limit, the opposite of MP 1 on all three.
    p.mps = {{1, 5.0, 8.2, 0, "Bridge", 9.5}, {2, 225.0, 4.3, kMissMpFld, "", {}}};
    // 350 stands before 1, out of bearing order, so expect_same, which goes index by index, fails
    // if the file hands them back sorted.
    p.augmentations = {{350.0, 30.0, 70.0}, {1.0, 30.0, 90.0}};
    return p;
}

void expect_same(const Pattern& a, const Pattern& b) {
    // Exact equality is meant even for the doubles: SQLite keeps a REAL as an 8-byte float, so a
    // stored value returns bit for bit.
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.location, b.location);
    EXPECT_EQ(a.tol.ratio_pct, b.tol.ratio_pct);
    EXPECT_EQ(a.tol.var_mp_pct, b.tol.var_mp_pct);
    EXPECT_EQ(a.power_kw, b.power_kw);
    EXPECT_EQ(a.loss_ohms, b.loss_ohms);
    EXPECT_EQ(a.rms_mv_m, b.rms_mv_m);
    // ASSERT returns from this helper alone when the sizes differ, which keeps the loop from
    // indexing past the shorter vector; the calling test goes on.
    ASSERT_EQ(a.towers.size(), b.towers.size());
    for (size_t i = 0; i < a.towers.size(); ++i) {
        const StationTower &x = a.towers[i], &y = b.towers[i];
        EXPECT_EQ(x.n, y.n);
        EXPECT_EQ(x.fld, y.fld);
        EXPECT_EQ(x.ph, y.ph);
        EXPECT_EQ(x.flags, y.flags);
        EXPECT_EQ(x.monitor_ratio, y.monitor_ratio);
        EXPECT_EQ(x.monitor_phase, y.monitor_phase);
        EXPECT_EQ(x.height_deg, y.height_deg);
        EXPECT_EQ(x.kind, y.kind);
        EXPECT_EQ(x.a, y.a);
        EXPECT_EQ(x.d, y.d);
        EXPECT_EQ(x.radius_m, y.radius_m);
    }
    ASSERT_EQ(a.mps.size(), b.mps.size());
    for (size_t i = 0; i < a.mps.size(); ++i) {
        EXPECT_EQ(a.mps[i].bearing, b.mps[i].bearing);
        EXPECT_EQ(a.mps[i].reference, b.mps[i].reference);
        EXPECT_EQ(a.mps[i].flags, b.mps[i].flags);
        EXPECT_EQ(a.mps[i].description, b.mps[i].description);
        EXPECT_EQ(a.mps[i].limit, b.mps[i].limit);
    }
    ASSERT_EQ(a.augmentations.size(), b.augmentations.size());
    for (size_t i = 0; i < a.augmentations.size(); ++i)
        EXPECT_EQ(a.augmentations[i].centre_deg, b.augmentations[i].centre_deg);
}

std::unique_ptr<StationDb> make(const std::string& path) {
    StationDb::Status st;
    std::string why;
    // create makes a new file and does not take over an existing one. A caller that uses the
    // result as a temporary, as in make(f)->store(s, p), closes the file at the end of that
    // statement.
    auto db = StationDb::create(path, st, why);
    EXPECT_TRUE(db) << why;
    return db;
}

std::unique_ptr<StationDb> reopen(const std::string& path) {
    StationDb::Status st;
    std::string why;
    // open also migrates an older schema, which is why the migration tests come through here. On
    // failure the test is marked failed, but it goes on with a null handle.
    auto db = StationDb::open(path, st, why);
    EXPECT_TRUE(db) << why;
    return db;
}

TEST(StationDb, PatternAndStationComeBackAsStored) {
    TempDir dir;
    std::string f = dir / "s.darock";
    Pattern p = full_pattern();
    Station s{"KDAR", 1000.0, "Anytown", "notes"};
    ASSERT_TRUE(make(f)->store(s, p));
    auto db = reopen(f);
    Pattern q;
    Station t;
    ASSERT_TRUE(db->load_pattern("NIGHT", q));
    ASSERT_TRUE(db->load_station(t));
    expect_same(p, q);
    EXPECT_EQ(t.call_sign, "KDAR");
    EXPECT_EQ(t.freq_khz, 1000.0);
    // Storing again under the name replaces, it does not add.
    q.towers.pop_back();
    ASSERT_TRUE(db->store_pattern(q));
    Pattern r;
    ASSERT_TRUE(db->load_pattern("NIGHT", r));
    // Two, since q lost its last tower before it was stored: had the old rows of NIGHT stayed,
    // three would come back.
    EXPECT_EQ(r.towers.size(), 2u);
    std::vector<std::string> names;
    ASSERT_TRUE(db->pattern_names(names));
    EXPECT_EQ(names, std::vector<std::string>{"NIGHT"});
    EXPECT_FALSE(db->load_pattern("DAY", r));
    EXPECT_EQ(db->last_status(), StationDb::Status::kNotFound);
}

TEST(StationDb, TextWithQuotesAndSqlIsStoredAsText) {
    TempDir dir;
    std::string f = dir / "s.darock";
    Pattern p = full_pattern();
    // The quote and bracket would end a string literal and a statement if the name were pasted
    // into SQL. It comes back under the same name and the pattern table still holds its one row,
    // so the text went in as a value.
    p.name = "DAY'); DROP TABLE pattern; --";
    p.mps[0].description = "O'Brien's \"farm\" gate";
    Station s{"K'X", {}, "", ""};
    ASSERT_TRUE(make(f)->store(s, p));
    Pattern q;
    ASSERT_TRUE(reopen(f)->load_pattern(p.name, q));
    EXPECT_EQ(q.mps[0].description, p.mps[0].description);
    EXPECT_EQ(sqlite3_tool(f, "SELECT count(*) FROM pattern;"), "1\n");
}

TEST(StationDb, FileSettingsAreThoseOfAStationFile) {
    TempDir dir;
    std::string f = dir / "s.darock";
    // The returned handle is dropped at once, so the file is closed when sqlite3 reads it.
    make(f);
    // Read with the sqlite3 program, not with darock.
    EXPECT_EQ(sqlite3_tool(f, "PRAGMA user_version;"),
              std::to_string(kStationSchemaVersion) + "\n");
    EXPECT_EQ(sqlite3_tool(f, "PRAGMA application_id;"), std::to_string(0x4441524B) + "\n");
    EXPECT_EQ(sqlite3_tool(f, "PRAGMA integrity_check;"), "ok\n");
    EXPECT_TRUE(is_station_file(f));
}

TEST(StationDb, RefusesWhatIsNoStationFile) {
    TempDir dir;
    testing::spit(dir / "a.dat", testing::example_array_bytes());
    // A sound SQLite database, but without the station file's application_id: being SQLite is not
    // enough.
    sqlite3_tool(dir / "other.db", "CREATE TABLE t (x); INSERT INTO t VALUES (1);");
    // The application_id is right here but the schema version is 99, above what the program knows;
    // such a file is refused rather than read.
    sqlite3_tool(
        dir / "newer.darock",
        "PRAGMA application_id = 1145131595; PRAGMA user_version = 99; CREATE TABLE t (x);");
    struct Case {
        std::string file;
        StationDb::Status status;
    } cases[] = {
        {"a.dat", StationDb::Status::kNotStation},
        {"other.db", StationDb::Status::kNotStation},
        {"newer.darock", StationDb::Status::kNotStation},
        {"missing.darock", StationDb::Status::kCannotOpen},
    };
    for (const auto& c : cases) {
        StationDb::Status st = StationDb::Status::kOk;
        std::string why;
        EXPECT_FALSE(StationDb::open(dir / c.file, st, why)) << c.file;
        EXPECT_EQ(st, c.status) << c.file << ": " << why;
    }
    // The other database is left as it was.
    EXPECT_EQ(sqlite3_tool(dir / "other.db", "SELECT x FROM t;"), "1\n");
    // create never takes over a file.
    StationDb::Status st;
    std::string why;
    // A path where a file exists is refused and its bytes are left alone, even when the file is no
    // station.
    EXPECT_FALSE(StationDb::create(dir / "a.dat", st, why));
    EXPECT_EQ(testing::slurp(dir / "a.dat"), testing::example_array_bytes());
}

TEST(StationDb, ReadingSetsAreAddedWholeOrNotAtAll) {
    TempDir dir;
    std::string f = dir / "s.darock";
    Pattern p = full_pattern();
    auto db = make(f);
    ASSERT_TRUE(db->store_pattern(p));
    ReadingSet good;
    good.pattern = "NIGHT";
    good.time = "2026-12-01T08:00";
    good.mps = {{1, 8.0}, {2, 4.0}};
    good.towers = {{2, 1.9, 129.0}};
    good.verdict = "in_tolerance";
    good.verdict_json = "{}";
    // The second set names MP 1 twice: the file refuses it, and the first must go too.
    ReadingSet bad = good;
    bad.time = "2026-12-02T08:00";
    // mp_reading has (set_id, n) as its primary key, so the second row for MP 1 is refused. The
    // rollback has to take back the earlier good set and the child rows as well, which is what the
    // two counts of 0 show.
    bad.mps = {{1, 8.0}, {1, 8.1}};
    std::vector<ReadingSet> both{good, bad};
    EXPECT_FALSE(db->add_readings(both));
    int64_t n = -1;
    ASSERT_TRUE(db->count_readings(n));
    EXPECT_EQ(n, 0);
    EXPECT_EQ(sqlite3_tool(f, "SELECT count(*) FROM mp_reading;"), "0\n");
    // A set of an unknown pattern is refused as a whole too.
    ReadingSet stray = good;
    stray.pattern = "NOON";
    EXPECT_FALSE(db->add_reading(stray));
    ASSERT_TRUE(db->add_reading(good));
    EXPECT_GT(good.id, 0);
    std::vector<ReadingSet> back;
    ASSERT_TRUE(db->load_readings("", "", "", back));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].time, good.time);
    ASSERT_EQ(back[0].mps.size(), 2u);
    EXPECT_EQ(back[0].mps[1].field, 4.0);
    ASSERT_EQ(back[0].towers.size(), 1u);
    EXPECT_EQ(back[0].towers[0].phase, 129.0);
    // Foreign keys hold: a reading set's pattern cannot vanish under it.
    sqlite3_tool(f, "PRAGMA foreign_keys = ON; DELETE FROM pattern;");
    EXPECT_EQ(sqlite3_tool(f, "SELECT count(*) FROM pattern;"), "1\n");
}

TEST(StationDb, ReadOnlyFileOpensReadOnlyAndRefusesChanges) {
    TempDir dir;
    std::string f = dir / "s.darock";
    Pattern p = full_pattern();
    ASSERT_TRUE(make(f)->store_pattern(p));
    // Taken after make() has closed the file and before the mode changes, so the last comparison
    // covers the reopening, the load and the refused store.
    std::string before = testing::slurp(f);
    ASSERT_EQ(chmod(f.c_str(), 0444), 0);
    auto db = reopen(f);
    ASSERT_TRUE(db);
    EXPECT_TRUE(db->read_only());
    Pattern q;
    EXPECT_TRUE(db->load_pattern("NIGHT", q));
    q.loss_ohms = 3;
    EXPECT_FALSE(db->store_pattern(q));
    EXPECT_EQ(db->last_status(), StationDb::Status::kReadOnly);
    EXPECT_EQ(testing::slurp(f), before);
}

// A file as the first darock that wrote station files left it: schema version 1, without
// the power, heights and augmentations. Written here with the sqlite3 program.
const char* kVersion1File = R"sql(
PRAGMA application_id = 1145131595;
CREATE TABLE station (id INTEGER PRIMARY KEY CHECK (id = 1), call_sign TEXT NOT NULL DEFAULT '',
  freq_khz REAL, location TEXT NOT NULL DEFAULT '', notes TEXT NOT NULL DEFAULT '');
INSERT INTO station VALUES (1, 'KOLD', 1230, 'Oldtown', '');
CREATE TABLE pattern (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE,
  location TEXT NOT NULL DEFAULT '', tol_ratio_pct REAL NOT NULL DEFAULT 5,
  tol_phase_deg REAL NOT NULL DEFAULT 3, var_ratio_pct REAL NOT NULL DEFAULT 15,
  var_phase_deg REAL NOT NULL DEFAULT 10, var_mp_pct REAL NOT NULL DEFAULT 125);
INSERT INTO pattern (id, name, location) VALUES (1, 'DAY', 'Old array');
CREATE TABLE tower (pattern_id INTEGER NOT NULL REFERENCES pattern(id) ON DELETE CASCADE,
  n INTEGER NOT NULL CHECK (n BETWEEN 1 AND 6), fld REAL NOT NULL, ph REAL NOT NULL,
  az REAL NOT NULL, sp REAL NOT NULL, flags INTEGER NOT NULL DEFAULT 0, monitor_ratio REAL,
  monitor_phase REAL, PRIMARY KEY (pattern_id, n));
INSERT INTO tower VALUES (1, 1, 1.0, 0.0, 0.0, 0.0, 0, 1.0, 0.0);
INSERT INTO tower VALUES (1, 2, 0.8, 95.0, 90.0, 90.0, 0, 0.8, 95.0);
CREATE TABLE mp (pattern_id INTEGER NOT NULL REFERENCES pattern(id) ON DELETE CASCADE,
  n INTEGER NOT NULL CHECK (n BETWEEN 1 AND 10), bearing REAL NOT NULL, reference REAL NOT NULL,
  flags INTEGER NOT NULL DEFAULT 0, description TEXT NOT NULL DEFAULT '', limit_mv_m REAL,
  PRIMARY KEY (pattern_id, n));
INSERT INTO mp VALUES (1, 1, 270.0, 3.5, 0, 'Old mill', 4.0);
CREATE TABLE reading_set (id INTEGER PRIMARY KEY, pattern_id INTEGER NOT NULL REFERENCES pattern(id),
  time TEXT NOT NULL, common_point_a REAL, note TEXT NOT NULL DEFAULT '', verdict TEXT NOT NULL,
  verdict_json TEXT NOT NULL, solve_json TEXT);
CREATE INDEX reading_set_time ON reading_set (time);
INSERT INTO reading_set VALUES (1, 1, '2020-05-01T09:00', 3.1, 'first', 'in_tolerance', '{}', NULL);
CREATE TABLE mp_reading (set_id INTEGER NOT NULL REFERENCES reading_set(id) ON DELETE CASCADE,
  n INTEGER NOT NULL CHECK (n BETWEEN 1 AND 10), field REAL NOT NULL, PRIMARY KEY (set_id, n));
INSERT INTO mp_reading VALUES (1, 1, 3.6);
CREATE TABLE tower_reading (set_id INTEGER NOT NULL REFERENCES reading_set(id) ON DELETE CASCADE,
  n INTEGER NOT NULL CHECK (n BETWEEN 1 AND 6), ratio REAL, phase REAL, PRIMARY KEY (set_id, n));
INSERT INTO tower_reading VALUES (1, 2, 0.81, 94.0);
PRAGMA user_version = 1;
)sql";

TEST(StationDb, MigratesAVersion1File) {
    TempDir dir;
    std::string f = dir / "old.darock";
    // rc takes the exit code of sqlite3; -1 beforehand keeps a call that never filled it from
    // looking like success.
    int rc = -1;
    sqlite3_tool(f, kVersion1File, &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(sqlite3_tool(f, "PRAGMA user_version;"), "1\n");
    {
        // The inner block closes the handle, so the checks after it see what the migration left on
        // disk.
        auto db = reopen(f);
        ASSERT_TRUE(db);
        Station s;
        Pattern p;
        ASSERT_TRUE(db->load_station(s));
        ASSERT_TRUE(db->load_pattern("DAY", p));
        EXPECT_EQ(s.call_sign, "KOLD");
        ASSERT_EQ(p.towers.size(), 2u);
        EXPECT_EQ(p.towers[1].monitor_phase, 95.0);
        EXPECT_EQ(p.mps[0].limit, 4.0);
        // What version 2 added, at its defaults.
        EXPECT_FALSE(p.power_kw);
        // loss_ohms is a NOT NULL column with default 1, whereas power and height may be empty, so
        // old rows get 1 here and nothing there.
        EXPECT_EQ(p.loss_ohms, 1.0);
        EXPECT_FALSE(p.towers[0].height_deg);
        EXPECT_EQ(p.towers[0].kind, TowerKind::Plain);
        EXPECT_TRUE(p.augmentations.empty());
        std::vector<ReadingSet> sets;
        ASSERT_TRUE(db->load_readings("DAY", "", "", sets));
        ASSERT_EQ(sets.size(), 1u);
        EXPECT_EQ(sets[0].note, "first");
        EXPECT_EQ(sets[0].towers[0].ratio, 0.81);
        // And it can now hold them.
        p.towers[0].height_deg = 90.0;
        p.augmentations.push_back({270.0, 20.0, 50.0});
        ASSERT_TRUE(db->store_pattern(p));
    }
    EXPECT_EQ(sqlite3_tool(f, "PRAGMA user_version;"),
              std::to_string(kStationSchemaVersion) + "\n");
    EXPECT_EQ(sqlite3_tool(f, "SELECT height_deg, kind FROM tower WHERE n = 1;"), "90.0|plain\n");
    EXPECT_EQ(sqlite3_tool(f, "PRAGMA integrity_check;"), "ok\n");
}

TEST(StationDb, ReadOnlyOldFileIsRefusedWithTheReason) {
    TempDir dir;
    std::string f = dir / "old.darock";
    sqlite3_tool(f, kVersion1File);
    ASSERT_EQ(chmod(f.c_str(), 0444), 0);
    StationDb::Status st;
    std::string why;
    EXPECT_FALSE(StationDb::open(f, st, why));
    // An old file needs its migration written before it can be used, and a read-only one cannot
    // take it, so open fails instead of reading the old schema. The version stays 1.
    EXPECT_EQ(st, StationDb::Status::kReadOnly);
    EXPECT_NE(why.find("version 1"), std::string::npos) << why;
    EXPECT_EQ(sqlite3_tool(f, "PRAGMA user_version;"), "1\n");
}

// A file as darock left it at schema version 2: version 1 with the power, heights and
// augmentations, still without a meter accuracy.
std::string version2_file() {
    std::string sql = kVersion1File;
    sql.replace(sql.find("PRAGMA user_version = 1;"), 24, R"sql(
ALTER TABLE pattern ADD COLUMN power_kw REAL;
ALTER TABLE pattern ADD COLUMN loss_ohms REAL NOT NULL DEFAULT 1;
ALTER TABLE pattern ADD COLUMN rms_mv_m REAL;
ALTER TABLE tower ADD COLUMN height_deg REAL;
ALTER TABLE tower ADD COLUMN kind TEXT NOT NULL DEFAULT 'plain'
  CHECK (kind IN ('plain', 'top', 'sect'));
ALTER TABLE tower ADD COLUMN a REAL;
ALTER TABLE tower ADD COLUMN b REAL;
ALTER TABLE tower ADD COLUMN c REAL;
ALTER TABLE tower ADD COLUMN d REAL;
CREATE TABLE augmentation (pattern_id INTEGER NOT NULL REFERENCES pattern(id) ON DELETE CASCADE,
  n INTEGER NOT NULL, centre_deg REAL NOT NULL, span_deg REAL NOT NULL,
  value_mv_m REAL NOT NULL, PRIMARY KEY (pattern_id, n));
UPDATE pattern SET power_kw = 5;
PRAGMA user_version = 2;
)sql");
    return sql;
}

TEST(StationDb, MigratesAVersion2FileToTheMeterAccuracy) {
    TempDir dir;
    std::string f = dir / "v2.darock";
    int rc = -1;
    sqlite3_tool(f, version2_file(), &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(sqlite3_tool(f, "PRAGMA user_version;"), "2\n");
    {
        auto db = reopen(f);
        ASSERT_TRUE(db);
        Station s;
        Pattern p;
        ASSERT_TRUE(db->load_station(s));
        ASSERT_TRUE(db->load_pattern("DAY", p));
        EXPECT_EQ(s.call_sign, "KOLD");
        EXPECT_EQ(p.power_kw, 5.0);  // what version 2 held is kept
        // The solver's 2 % until the station says otherwise.
        EXPECT_EQ(s.meter_accuracy_pct, 2.0);
        std::vector<ReadingSet> sets;
        ASSERT_TRUE(db->load_readings("DAY", "", "", sets));
        ASSERT_EQ(sets.size(), 1u);
        // 4.5 differs from the default 2, so the last query can tell a stored value from one the
        // migration filled in.
        s.meter_accuracy_pct = 4.5;
        ASSERT_TRUE(db->store(s, p));
    }
    EXPECT_EQ(sqlite3_tool(f, "PRAGMA user_version;"),
              std::to_string(kStationSchemaVersion) + "\n");
    EXPECT_EQ(sqlite3_tool(f, "SELECT call_sign, meter_accuracy_pct FROM station;"), "KOLD|4.5\n");
    EXPECT_EQ(sqlite3_tool(f, "PRAGMA integrity_check;"), "ok\n");
}

// Version 3: version 2 with the meter accuracy, still without the towers' radii.
std::string version3_file() {
    std::string sql = version2_file();
    // 3.5 is set because it is not the default 2: a later migration that reset the column would
    // otherwise go unnoticed.
    sql.replace(sql.find("PRAGMA user_version = 2;"), 24, R"sql(
ALTER TABLE station ADD COLUMN meter_accuracy_pct REAL NOT NULL DEFAULT 2;
UPDATE station SET meter_accuracy_pct = 3.5;
PRAGMA user_version = 3;
)sql");
    return sql;
}

TEST(StationDb, MigratesAVersion3FileToTheTowerRadii) {
    TempDir dir;
    std::string f = dir / "v3.darock";
    int rc = -1;
    sqlite3_tool(f, version3_file(), &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(sqlite3_tool(f, "PRAGMA user_version;"), "3\n");
    {
        auto db = reopen(f);
        ASSERT_TRUE(db);
        Station s;
        Pattern p;
        ASSERT_TRUE(db->load_station(s));
        ASSERT_TRUE(db->load_pattern("DAY", p));
        EXPECT_EQ(s.meter_accuracy_pct, 3.5);  // what version 3 held is kept
        ASSERT_EQ(p.towers.size(), 2u);
        EXPECT_EQ(p.towers[1].monitor_phase, 95.0);
        // An old tower has no radius, and empty must not come back as 0.
        EXPECT_FALSE(p.towers[0].radius_m);
        EXPECT_FALSE(p.towers[1].radius_m);
        p.towers[1].radius_m = 0.61;
        ASSERT_TRUE(db->store_pattern(p));
    }
    EXPECT_EQ(sqlite3_tool(f, "PRAGMA user_version;"),
              std::to_string(kStationSchemaVersion) + "\n");
    // sqlite3 prints NULL as nothing, so "1|" means tower 1 is still without a radius after the
    // whole pattern was stored again.
    EXPECT_EQ(sqlite3_tool(f, "SELECT n, radius_m FROM tower ORDER BY n;"), "1|\n2|0.61\n");
    EXPECT_EQ(sqlite3_tool(f, "PRAGMA integrity_check;"), "ok\n");
}

}  // namespace
}  // namespace darock
