// The record's corrections and checks at the door, on the station room's API: voids and
// supersessions that keep history, the duplicate, the future time, the space form, the
// plausibility of values, the engineer's events and the verdict counts.
#include "station/record.h"

#include <gtest/gtest.h>

#include "station/verdict.h"
#include "station_fixture.h"

namespace darock {
namespace {

using testing::sqlite3_tool;
using testing::TempDir;

// Two towers (tower 2 licensed 2.000 / 90.0), MP 1 limited to 5.00 mV/m, MP 2 without limit.
Pattern small_pattern(const std::string& name = "DAY") {
    // Tower values go by position: n, fld, ph, az, sp, flags, monitor_ratio, monitor_phase, then
    // the height and the rest. The licensed 2.0 and 90.0 of tower 2 are the seventh and eighth. MP
    // 1's last value is its limit; MP 2's is empty, so no limit applies to it.
    Pattern p;
    p.name = name;
    StationTower t1{1, 1.0, 0.0, 0.0, 0.0, 0, 1.0, 0.0, {}, TowerKind::Plain, {}, {}, {}, {}, {}};
    StationTower t2{2,  2.0, 90.0, 90.0, 90.0, 0, 2.0, 90.0, {}, TowerKind::Plain,
                    {}, {},  {},   {},   {}};
    p.towers = {t1, t2};
    p.mps = {{1, 45.0, 4.0, 0, "Bridge", 5.0}, {2, 90.0, 3.0, 0, "Gate", {}}};
    return p;
}

ReadingSet set_at(const std::string& time, double mp1, const std::string& note = "") {
    // No pattern, tower readings or common-point current are set: add() passes the pattern to
    // record_reading, and the verdict then rests on MP 1 alone.
    ReadingSet r;
    r.time = time;
    r.mps = {{1, mp1}};
    r.note = note;
    return r;
}

// A fixed clock for the checks of future times, so that results do not depend on the day the test
// runs: the last minute accepted is 2026-12-31T12:00.
const std::string kNow = "2026-12-30T12:00";

struct Fixture {
    // Declaration order matters: f is built from dir, and the database handle, declared after
    // both, is closed before dir is destroyed.
    TempDir dir;
    std::string f = dir / "s.darock";
    std::unique_ptr<StationDb> db;
    Station s;
    Pattern day = small_pattern("DAY"), night = small_pattern("NIGHT");
    Fixture() {
        StationDb::Status st;
        std::string why;
        db = StationDb::create(f, st, why);
        EXPECT_TRUE(db) << why;
        EXPECT_TRUE(db->store_pattern(day));
        EXPECT_TRUE(db->store_pattern(night));
    }
    // r is a copy, so the caller's set gets no id or verdict; tests read the stored one back
    // through all(). The options are, in order, the id of the set being superseded (0 for none),
    // force and the clock, with kNow put in when the clock is empty.
    bool add(const Pattern& p, ReadingSet r, std::string& why, RecordOptions o = {}) {
        if (o.now.empty()) o.now = kNow;
        return record_reading(*db, s, p, r, why, o);
    }
    // Empty pattern and times put no limit on the query, and voided and superseded sets come back
    // too; tests use live() to tell them apart.
    std::vector<ReadingSet> all() {
        std::vector<ReadingSet> out;
        EXPECT_TRUE(db->load_readings("", "", "", out));
        return out;
    }
};

TEST(Record, AVoidKeepsTheSetWithItsDateAndReason) {
    Fixture x;
    std::string why;
    ASSERT_TRUE(x.add(x.day, set_at("2026-12-28T08:00", 4.0), why)) << why;
    // 40.0 is eight times the 5.00 limit and past the threefold bound of 15.00, so it goes in only
    // with force.
    ASSERT_TRUE(x.add(x.day, set_at("2026-12-29T08:00", 40.0), why, {0, true, ""})) << why;
    ReadingSet voided;
    ASSERT_TRUE(void_set(*x.db, "DAY", "2026-12-29 08:00", "typed 40 for 4.0", kNow, voided, why))
        << why;
    auto sets = x.all();
    ASSERT_EQ(sets.size(), 2u);  // nothing deleted
    EXPECT_TRUE(sets[0].live());
    EXPECT_FALSE(sets[1].live());
    EXPECT_EQ(sets[1].void_time, kNow);
    EXPECT_EQ(sets[1].void_reason, "typed 40 for 4.0");
    EXPECT_EQ(sets[1].mps[0].field, 40.0);  // the readings as they were
    // Once voided, there is no standing set at that minute to void again.
    EXPECT_FALSE(void_set(*x.db, "DAY", "2026-12-29T08:00", "again", kNow, voided, why));
    EXPECT_NE(why.find("no standing reading set at 2026-12-29T08:00"), std::string::npos) << why;
    // Below void_set, the database itself tells a set that exists but no longer stands (kNotLive)
    // from an id it does not hold (kNotFound).
    EXPECT_FALSE(x.db->void_reading(sets[1].id, kNow, "again"));
    EXPECT_EQ(x.db->last_status(), StationDb::Status::kNotLive);
    EXPECT_FALSE(x.db->void_reading(999, kNow, "none"));
    EXPECT_EQ(x.db->last_status(), StationDb::Status::kNotFound);
    // A reason is needed.
    EXPECT_FALSE(void_set(*x.db, "DAY", "2026-12-28T08:00", "  ", kNow, voided, why));
    // A reason made of blanks counted as none, so the set of 28 December still stands.
    EXPECT_TRUE(x.all()[0].live());
    // A voided minute takes a new set.
    EXPECT_TRUE(x.add(x.day, set_at("2026-12-29T08:00", 4.1), why)) << why;
}

TEST(Record, ACorrectionSupersedesTheSetAndTheTwoAreLinkedBothWays) {
    Fixture x;
    std::string why;
    ReadingSet first = set_at("2026-12-28T08:00", 6.0);
    ASSERT_TRUE(x.add(x.day, first, why)) << why;
    auto sets = x.all();
    int64_t old_id = sets[0].id;
    EXPECT_EQ(sets[0].verdict, "out_of_tolerance");  // 6.0 of a 5.00 limit
    // The correction at the same minute is no duplicate of the set it corrects.
    ASSERT_TRUE(x.add(x.day, set_at("2026-12-28T08:00", 4.5), why, {old_id, false, ""})) << why;
    sets = x.all();
    ASSERT_EQ(sets.size(), 2u);
    // Both sets carry the same minute, so the order in which they come back says nothing; the old
    // id tells which is which.
    const ReadingSet& o = sets[0].id == old_id ? sets[0] : sets[1];
    const ReadingSet& n = sets[0].id == old_id ? sets[1] : sets[0];
    EXPECT_FALSE(o.live());
    EXPECT_TRUE(n.live());
    EXPECT_EQ(o.superseded_by, n.id);
    EXPECT_EQ(n.supersedes, o.id);
    EXPECT_EQ(o.superseded_by_time, "2026-12-28T08:00");
    EXPECT_EQ(n.verdict, "in_tolerance");
    // The superseded set cannot be corrected again, nor voided; a set of another pattern
    // cannot correct it.
    EXPECT_FALSE(x.add(x.day, set_at("2026-12-28T09:00", 4.4), why, {old_id, false, ""}));
    EXPECT_NE(why.find("voided or superseded"), std::string::npos) << why;
    EXPECT_FALSE(x.add(x.night, set_at("2026-12-28T09:00", 4.4), why, {n.id, false, ""}));
    EXPECT_NE(why.find("same pattern"), std::string::npos) << why;
    EXPECT_EQ(x.all().size(), 2u);
    // What counts: only the correction.
    VerdictCounts c = count_verdicts(x.all());
    // The old set keeps its out_of_tolerance verdict in the file, but the count skips it because
    // it no longer stands.
    EXPECT_EQ(counts_text(c), "1 set: 1 in tolerance, 0 out of tolerance, 0 at variance");
}

TEST(Record, ChecksAtTheDoor) {
    struct Case {
        const char* what;
        const char* pattern;
        std::string time;
        double mp1;
        std::optional<double> ratio2;
        bool force;
        bool ok;
        const char* why;  // part of the reason when refused
    };
    // Bounds are inclusive: 15.0 is 3 x 5.00 and 6.0 is 3 x 2.000, and both pass, while 15.01 and
    // 6.5 do not. Force lifts the bound on values, as with 75.0, but not the one on time, so 2072
    // is refused even when forced.
    const Case cases[] = {
        {"the same minute again",
         "DAY",
         "2026-12-28T08:00",
         4.0,
         {},
         false,
         false,
         "pattern DAY has a reading set at 2026-12-28T08:00 already"},
        {"the same minute in the space form",
         "DAY",
         "2026-12-28 08:00",
         4.0,
         {},
         false,
         false,
         "at 2026-12-28T08:00 already"},
        {"the same minute of another pattern",
         "NIGHT",
         "2026-12-28T08:00",
         4.0,
         {},
         false,
         true,
         ""},
        {"a minute later", "DAY", "2026-12-28T08:01", 4.0, {}, false, true, ""},
        {"exactly a day ahead", "DAY", "2026-12-31T12:00", 4.0, {}, false, true, ""},
        {"a minute more than a day ahead",
         "DAY",
         "2026-12-31T12:01",
         4.0,
         {},
         false,
         false,
         "more than a day ahead"},
        {"2072 for 2026", "DAY", "2072-12-30T08:15", 4.0, {}, true, false, "ahead of the clock"},
        {"three times the limit", "DAY", "2026-12-29T08:00", 15.0, {}, false, true, ""},
        {"beyond three times the limit",
         "DAY",
         "2026-12-29T08:00",
         15.01,
         {},
         false,
         false,
         "more than 3 times its limit of 5.00"},
        {"beyond, forced", "DAY", "2026-12-29T08:00", 75.0, {}, true, true, ""},
        {"a ratio beyond three times", "DAY", "2026-12-29T08:00", 4.0, 6.5, false, false,
         "tower 2: ratio 6.500"},
        {"a ratio of three times", "DAY", "2026-12-29T08:00", 4.0, 6.0, false, true, ""},
        {"no real date", "DAY", "2026-02-30T08:00", 4.0, {}, false, false, "is not"},
        {"a T and a space both wrong", "DAY", "2026-12-29_08:00", 4.0, {}, false, false, "is not"},
    };
    for (const Case& c : cases) {
        // Each case gets its own file with one DAY set at 2026-12-28T08:00, so a case is tried
        // against that set alone and not against what earlier cases stored.
        Fixture x;
        std::string why;
        ASSERT_TRUE(x.add(x.day, set_at("2026-12-28T08:00", 4.0), why)) << why;
        ReadingSet r = set_at(c.time, c.mp1);
        if (c.ratio2) r.towers = {{2, c.ratio2, 90.0}};
        const Pattern& p = std::string(c.pattern) == "DAY" ? x.day : x.night;
        bool ok = x.add(p, r, why, {0, c.force, ""});
        EXPECT_EQ(ok, c.ok) << c.what << ": " << why;
        if (!c.ok) {
            EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
            EXPECT_EQ(x.all().size(), 1u) << c.what;
        } else {
            auto sets = x.all();
            ASSERT_EQ(sets.size(), 2u) << c.what;
            // No accepted case is earlier than the first set, so sets[1] can stand for the new
            // one; where NIGHT shares the minute, both times are equal. The date takes characters
            // 0 to 9, which puts the separator at index 10.
            EXPECT_EQ(sets[1].time, canonical_time(c.time)) << c.what;
            EXPECT_EQ(sets[1].time[10], 'T') << c.what;
        }
    }
}

TEST(Record, AnImportWithADuplicateStoresNothing) {
    Fixture x;
    std::string why;
    ASSERT_TRUE(x.add(x.day, set_at("2026-12-28T08:00", 4.0), why)) << why;
    for (const char* dup : {"2026-12-28T08:00", "2026-12-29T08:00"}) {
        // Against the file, and within the batch itself.
        std::vector<ReadingSet> batch = {set_at("2026-12-29T08:00", 4.0), set_at(dup, 4.1)};
        // The batch does not pass through record_reading, so the test fills in the pattern and the
        // verdicts itself.
        for (ReadingSet& r : batch) {
            r.pattern = "DAY";
            fill_verdicts(x.day, r, Station{});
        }
        EXPECT_FALSE(x.db->add_readings(batch)) << dup;
        EXPECT_EQ(x.db->last_status(), StationDb::Status::kDuplicate);
        EXPECT_NE(x.db->error().find(std::string("at ") + dup), std::string::npos) << x.db->error();
        // Taken alone, the set of 29 December is good, but it must go with its bad neighbour: one
        // bad set rolls back the whole batch, and batch[0] keeps the id 0 of a set not stored.
        EXPECT_EQ(x.all().size(), 1u) << dup;
        EXPECT_EQ(batch[0].id, 0) << dup;
    }
}

TEST(Record, ASetNamedByItsMinuteNeedsItsPatternWhenSeveralShareIt) {
    Fixture x;
    std::string why;
    ASSERT_TRUE(x.add(x.day, set_at("2026-12-28T08:00", 4.0), why));
    ASSERT_TRUE(x.add(x.night, set_at("2026-12-28T08:00", 4.2), why));
    ASSERT_TRUE(x.add(x.night, set_at("2026-12-28T09:00", 4.3), why));
    ReadingSet r;
    // With no pattern named, 08:00 fits both DAY and NIGHT and is refused instead of picking one;
    // 09:00 exists only in NIGHT, so there the minute is enough.
    EXPECT_FALSE(find_standing_set(*x.db, "", "2026-12-28T08:00", r, why));
    EXPECT_NE(why.find("name the pattern"), std::string::npos) << why;
    ASSERT_TRUE(find_standing_set(*x.db, "NIGHT", "2026-12-28T08:00", r, why)) << why;
    EXPECT_EQ(r.mps[0].field, 4.2);
    ASSERT_TRUE(find_standing_set(*x.db, "", "2026-12-28T09:00", r, why)) << why;
    EXPECT_EQ(r.pattern, "NIGHT");
    EXPECT_FALSE(find_standing_set(*x.db, "DAY", "2026-12-28T09:00", r, why));
}

TEST(Record, EventsAreCheckedStoredAndListedInTimeOrder) {
    Fixture x;
    auto ev = [](const std::string& t, EventKind k, int tower = 0, std::string q = "",
                 std::optional<double> from = {}, std::optional<double> to = {}) {
        LogEvent e;
        e.time = t;
        e.kind = k;
        e.tower = tower;
        e.quantity = q;
        e.from = from;
        e.to = to;
        return e;
    };
    struct Case {
        const char* what;
        LogEvent e;
        const char* why;  // empty: stored
    };
    // The three good events are entered out of time order, the first with a space in its time.
    // Tower 3 is refused because the pattern has two towers, and a note may not carry a value.
    const Case cases[] = {
        {"an adjustment", ev("2026-12-01 10:00", EventKind::Adjustment, 2, "phase", 130.2, 128.5),
         ""},
        {"an STA", ev("2026-12-02T10:00", EventKind::Sta), ""},
        {"maintenance of a tower", ev("2026-11-30T10:00", EventKind::Maintenance, 1), ""},
        {"an adjustment of no tower",
         ev("2026-12-01T10:00", EventKind::Adjustment, 3, "phase", {}, 1.0), "names a tower"},
        {"an adjustment of no quantity", ev("2026-12-01T10:00", EventKind::Adjustment, 2),
         "ratio or phase"},
        {"an adjustment to nothing", ev("2026-12-01T10:00", EventKind::Adjustment, 2, "ratio"),
         "the value it was set to"},
        {"a note with a value", ev("2026-12-01T10:00", EventKind::Note, 0, "", {}, 1.0),
         "sets no value"},
        {"a week ahead", ev("2027-01-06T10:00", EventKind::Note), "ahead of the clock"},
    };
    for (const Case& c : cases) {
        LogEvent e = c.e;
        std::string why;
        bool ok = record_event(*x.db, x.day, e, kNow, why);
        EXPECT_EQ(ok, *c.why == '\0') << c.what << ": " << why;
        if (!ok) {
            EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
        }
    }
    std::vector<LogEvent> events;
    ASSERT_TRUE(x.db->load_events("DAY", "", "", events));
    ASSERT_EQ(events.size(), 3u);
    // The order is by event time, 30 November before 1 and 2 December, although the maintenance
    // was entered last.
    EXPECT_EQ(events[0].kind, EventKind::Maintenance);
    EXPECT_EQ(events[1].time, "2026-12-01T10:00");
    EXPECT_EQ(event_text(events[1]), "ADJUSTMENT  TWR 2 PHASE 130.2 -> 128.5");
    EXPECT_EQ(event_text(events[2]), "STA");
    ASSERT_TRUE(x.db->load_events("NIGHT", "", "", events));
    EXPECT_TRUE(events.empty());
    // In ASCII ~ sorts after digits and colons, which puts the upper bound just past the minute
    // when times are compared as text; the events of 30 November and 2 December fall outside.
    ASSERT_TRUE(x.db->load_events("", "2026-12-01T10:00", "2026-12-01T10:00~", events));
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(sqlite3_tool(x.f, "PRAGMA integrity_check;"), "ok\n");
}

}  // namespace
}  // namespace darock

namespace darock {
namespace {

// The rules' dates from the record: since the first set out after the last in, the 24 hours
// met by a set of every pattern, the 3 hours for a point over its limit, the 30 days by an
// STA.
TEST(Record, TheRulesDatesComeFromTheRecord) {
    // Sets are made by hand without a database, as rules_dates works from the vectors it is given.
    // over puts an MP verdict in the JSON, and that brings the line about stopping or reducing
    // power.
    auto set = [](const std::string& p, const std::string& t, const std::string& verdict,
                  bool over = false) {
        ReadingSet r;
        r.pattern = p;
        r.time = t;
        r.verdict = verdict;
        r.mps = {{1, 1.0}};
        r.verdict_json = over ? R"({"mps":[{"verdict":"over"}]})" : "{}";
        return r;
    };
    std::vector<ReadingSet> all = {
        set("DAY", "2026-12-27T08:00", "out_of_tolerance"),
        set("DAY", "2026-12-27T20:00", "in_tolerance"),
        set("DAY", "2026-12-28T08:00", "out_of_tolerance"),
        set("NIGHT", "2026-12-28T20:00", "in_tolerance"),
        set("DAY", "2026-12-29T07:00", "out_of_tolerance", true),
    };
    all[1].void_time = "2026-12-30T00:00";  // a voided set in tolerance ends nothing
    std::vector<LogEvent> events;
    // From the run's start at 12-27T08:00, 24 hours end at 12-28T08:00, which DAY's set meets to
    // the minute, and 30 days end at 2027-01-26. The 3 hours count from the set asked about,
    // 12-29T07:00, and end at 10:00.
    auto d = rules_dates(all[4], all, events, {"DAY", "NIGHT"});
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[0], "OUT OF TOLERANCE SINCE 2026-12-27T08:00");
    // DAY followed on 12-28 08:00 and NIGHT at 20:00, both within 24 hours of 12-27 08:00?
    // NIGHT's is 36 hours later: still to measure.
    EXPECT_EQ(d[1], "EVERY MP OF EVERY PATTERN BY 2026-12-28T08:00: STILL TO MEASURE NIGHT");
    EXPECT_EQ(d[2], "A POINT OVER ITS LIMIT: STOP OR REDUCE POWER BY 2026-12-29T10:00");
    EXPECT_EQ(d[3], "STA BY 2027-01-26T08:00: NONE LOGGED YET");
    // With the voided set standing again, the run starts at 12-28 08:00; NIGHT's set follows
    // within 12 hours, DAY's at 07:00 the next day.
    all[1].void_time.clear();
    LogEvent sta;
    sta.kind = EventKind::Sta;
    sta.pattern = "DAY";
    sta.time = "2026-12-28T12:00";
    events.push_back(sta);
    d = rules_dates(all[4], all, events, {"DAY", "NIGHT"});
    ASSERT_EQ(d.size(), 4u);
    // NIGHT's set in tolerance at 12-28T20:00 comes later but does not end the run, which belongs
    // to DAY.
    EXPECT_EQ(d[0], "OUT OF TOLERANCE SINCE 2026-12-28T08:00");
    EXPECT_EQ(d[1], "EVERY MP OF EVERY PATTERN BY 2026-12-29T08:00: MET");
    // The STA counts because it falls after the run began and before its 30 days end, between 28
    // December and 27 January.
    EXPECT_EQ(d[3], "STA BY 2027-01-27T08:00: LOGGED 2026-12-28T12:00");
    // At variance: 3 minutes; in tolerance: nothing.
    ReadingSet v = set("DAY", "2026-12-29T23:58", "at_variance");
    all.push_back(v);
    d = rules_dates(v, all, events, {"DAY"});
    // Three minutes from 23:58 cross midnight, so the date moves on too. At variance there are
    // just two lines, without the 24-hour and STA ones.
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[1],
              "AT VARIANCE: correct at once; stop by 2026-12-30T00:01 unless power is cut "
              "enough");
    EXPECT_TRUE(rules_dates(all[3], all, events, {"DAY"}).empty());
}

}  // namespace
}  // namespace darock
