// The file named on the command line, on the scripted backend: read by the array source as the
// commands read it, whatever kind of file it is, with the source's own words when refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/layout.h"
#include "station/station_fixture.h"
#include "support/harness.h"

namespace darock {
namespace {

using testing::Harness;
using testing::spit;
using testing::TempDir;

struct StartRun {
    std::vector<std::string> row25;  // row 25 of every presented screen
    std::string row2, row3, tower2_fld;
    int towers = 0;
    bool station = false;
};

StartRun start_with(const std::string& path) {
    Harness h;
    StartRun r;
    h.be.on_present = [&](const Screen& s) { r.row25.push_back(s.row_text(25)); };
    h.be.then([&] {  // at the first main prompt
        r.row2 = h.row(2);
        r.row3 = h.row(3);
        r.tower2_fld = h.text(tower_x(2), kFldRow, 8);
        r.towers = h.st.towers;
        r.station = h.app.station != nullptr;
    });
    try {
        darock_main(h.app, path.c_str());
    } catch (const ScriptEnd&) {
    }
    return r;
}

bool shown(const StartRun& r, const std::string& text) {
    for (const std::string& row : r.row25)
        if (row.rfind(text, 0) == 0) return true;
    return false;
}

TEST(StartFile, ArrayDataFileAndStationFileBothOpen) {
    TempDir dir;
    spit(dir / "site.dat", testing::example_array_bytes());
    std::string station = testing::example_station(dir);
    struct Case {
        std::string path;
        bool station;
        const char* row3;  // the location field, or the call sign and pattern
    };
    const Case cases[] = {
        {dir / "site.dat", false, "<L>OCATION: EXAMPLE 73.150(c) ARRAY"},
        {station, true, "<L>OCATION: KDAR  DAY"},
    };
    for (const Case& c : cases) {
        StartRun r = start_with(c.path);
        EXPECT_EQ(r.station, c.station) << c.path;
        EXPECT_EQ(r.row2.substr(12, c.path.size()), c.path);
        EXPECT_EQ(r.row3.rfind(c.row3, 0), 0u) << r.row3;
        EXPECT_EQ(r.towers, 3) << c.path;
        EXPECT_EQ(r.tower2_fld, "   1.890") << c.path;
    }
}

// A refusal is the words a command prints after "darock: ", between the screen's marks, over
// the empty screen.
TEST(StartFile, RefusalsSayWhatTheCommandsSay) {
    TempDir dir;
    spit(dir / "bad.dat", "Site\r\n 7\r\n 0\r\n");
    std::string empty_db = dir / "empty.darock";
    testing::sqlite3_tool(empty_db, "CREATE TABLE x(y);");
    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {dir / "none.dat", "!!! " + (dir / "none.dat") + ": cannot open the file !!!"},
        {dir / "bad.dat", "!!! " + (dir / "bad.dat") +
                              ": not a valid array data file (line 2: tower count not 0 to 6) !!!"},
        {empty_db, "!!! " + empty_db + ": "},
    };
    for (const Case& c : cases) {
        StartRun r = start_with(c.path);
        std::string want = c.message.size() > 79 ? c.message.substr(0, 75) : c.message;
        EXPECT_TRUE(shown(r, want)) << want;
        EXPECT_FALSE(r.station) << c.path;
        EXPECT_EQ(r.towers, 0) << c.path;
        EXPECT_EQ(r.row2.substr(0, 20), "File Name :         ") << c.path;
    }
}

}  // namespace
}  // namespace darock
