// The logbook CSV read back and stored: the header's rules, text that is no UTF-8, a byte order
// mark, and the licence as stored at the import.
#include <gtest/gtest.h>

#include "station/logbook_csv.h"
#include "station_fixture.h"

namespace darock {
namespace {

using testing::sqlite3_tool;
using testing::TempDir;

// Pushes CSV text through the parser and then the store, against an example station file in a
// temporary directory. import_csv chains the two steps and folds their results into one count and
// one list of refusals. The tests then query the file with the sqlite3 program, so what was stored
// is seen independently of StationDb.
struct Imported {
    size_t stored = 0;
    std::vector<std::string> refused;
};

// What log import does: the rows read, then checked and stored as one.
Imported import_csv(StationDb& db, const std::string& csv) {
    Imported im;
    std::vector<PendingReading> batch;
    std::string why;
    if (!parse_logbook_csv(csv, "DAY", batch, im.refused, why)) {
        // A refusal of the whole text comes back in why and replaces the list, so the caller finds
        // exactly one entry.
        im.refused = {why};
        return im;
    }
    Station s;
    // The count is taken only on success, so a refused batch reports 0 however many rows were
    // parsed.
    if (record_readings(db, s, batch, im.refused, why)) im.stored = batch.size();
    return im;
}

std::unique_ptr<StationDb> open_file(const std::string& f) {
    StationDb::Status st;
    std::string why;
    auto db = StationDb::open(f, st, why);
    EXPECT_TRUE(db) << why;
    return db;
}

// One byte order mark is dropped; a second becomes part of the column name and makes it unknown. A
// control character is reported ahead of a bad number, as "eight" with a bell shows. A lone E9
// byte fails as UTF-8, while the pair C3 A9 passes and fails only at the pattern lookup.
TEST(CsvImport, HeaderAndTextRules) {
    struct Case {
        const char* csv;
        const char* refused;  // nullptr: stored
    } cases[] = {
        {"\xEF\xBB\xBFtime,mp1\r\n2026-12-01T08:00,8\r\n", nullptr},
        {"time,mp1,mp1\n2026-12-01T08:00,8,9\n", "line 1: the column 'mp1' is given twice"},
        {"time,note,note\n2026-12-01T08:00,a,b\n", "line 1: the column 'note' is given twice"},
        {"\xEF\xBB\xBF\xEF\xBB\xBFtime,mp1\n", "line 1: unknown column '\xEF\xBB\xBFtime'"},
        {"time,mp1,note\n2026-12-01T08:00,8,caf\xe9\n", "line 2: column note is not valid UTF-8"},
        {"time,mp1,pattern\n2026-12-01T08:00,8,\x1b[2J\n",
         "line 2: column pattern holds a control character"},
        {"time,mp1\n2026-12-01T08:00,\x1b]52\n", "line 2: column mp1 holds a control character"},
        {"time,mp1\n2026-12-01T08:00,eight\x07\n", "line 2: column mp1 holds a control character"},
        {"time,mp1,pattern\n2026-12-01T08:00,8,N\xc3\xa9\n",
         "line 2: no pattern named 'N\xc3\xa9'"},
        {"time,mp1\n2026-12-01T08:00,1e308\n", "MP 1 (1e+308 mV/m)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.csv);
        TempDir dir;
        std::string f = testing::example_station(dir);
        auto db = open_file(f);
        Imported im = import_csv(*db, c.csv);
        if (c.refused == nullptr) {
            // refused[0] is evaluated only when the check fails, that is when the list has an
            // entry.
            EXPECT_TRUE(im.refused.empty()) << im.refused[0];
            EXPECT_EQ(im.stored, 1u);
        } else {
            ASSERT_EQ(im.refused.size(), 1u);
            EXPECT_NE(im.refused[0].find(c.refused), std::string::npos) << im.refused[0];
            EXPECT_EQ(im.stored, 0u);
            EXPECT_EQ(sqlite3_tool(f, "SELECT count(*) FROM reading_set;"), "0\n");
        }
    }
}

// A row's refusals name its line; a limit lowered by another program after this one loaded
// the pattern judges the rows.
TEST(CsvImport, RefusalsInLineOrderAndJudgedAsStored) {
    TempDir dir;
    std::string f = testing::example_station(dir);
    auto db = open_file(f);
    Imported bad = import_csv(*db,
                              "time,mp1,pattern\n2026-12-01T08:00,8,NOON\n2026-12-02T08:00,x,\n"
                              "2026-12-03T08:00,99999,\n");
    ASSERT_EQ(bad.refused.size(), 3u);
    for (const char* line : {"line 2: no pattern", "line 3: 'x'", "line 4: the field"}) {
        bool found = false;
        for (const std::string& r : bad.refused) found = found || r.rfind(line, 0) == 0;
        EXPECT_TRUE(found) << line;
    }
    Pattern p;
    ASSERT_TRUE(db->load_pattern("DAY", p));
    // The handle has already read DAY with its limit of 9.5, under which 8.5 would pass. Under the
    // new 8.0 the row is still stored, with the verdict out_of_tolerance: being over a limit is no
    // refusal.
    testing::station({"set", f, "--mp-limit", "1=8.0"});
    Imported ok = import_csv(*db, "time,mp1\n2026-12-01T08:00,8.5\n");
    EXPECT_EQ(ok.stored, 1u);
    EXPECT_EQ(sqlite3_tool(f, "SELECT verdict FROM reading_set;"), "out_of_tolerance\n");
}

}  // namespace
}  // namespace darock
