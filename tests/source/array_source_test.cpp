#include "source/array_source.h"

#include <gtest/gtest.h>

#include <string>

#include "station/station_fixture.h"

namespace darock {
namespace {

using testing::CliRun;
using testing::TempDir;

// The example station with a second pattern, NIGHT, whose MP 1 reference is 9.10 instead of
// 8.20, so that the two are told apart by their state.
std::string two_patterns(const TempDir& dir) {
    std::string f = testing::example_station(dir);
    std::string night = testing::example_array_bytes();
    night.replace(night.find("  8.20"), 6, "  9.10");
    testing::spit(dir / "night.dat", night);
    CliRun r = testing::station({"import", f, "--array", dir / "night.dat", "--pattern", "NIGHT"});
    EXPECT_EQ(r.status, 0) << r.err;
    return f;
}

TEST(ArraySource, AStationFilesPatternIsFoundInAnyCase) {
    TempDir dir;
    std::string f = two_patterns(dir);
    struct Case {
        std::string asked, found;
        double mp1;
    };
    for (const Case& c : {Case{"", "DAY", 8.20}, Case{"night", "NIGHT", 9.10},
                          Case{"Night", "NIGHT", 9.10}, Case{"DAY", "DAY", 8.20}}) {
        ArraySource src;
        std::string why;
        ASSERT_EQ(load_array_source(f, {c.asked, true}, src, why), SourceStatus::kLoaded) << why;
        EXPECT_TRUE(src.station);
        EXPECT_EQ(src.pattern.name, c.found) << c.asked;
        EXPECT_NEAR(src.state.mp_fld[1], c.mp1, 1e-9) << c.asked;
        EXPECT_EQ(src.state.towers, 3);
    }
    ArraySource src;
    std::string why;
    EXPECT_EQ(load_array_source(f, {"dusk", false}, src, why), SourceStatus::kRefused);
    EXPECT_NE(why.find("no pattern 'dusk'"), std::string::npos) << why;
}

TEST(ArraySource, RefusalsAndMisuseSayWhich) {
    TempDir dir;
    testing::spit(dir / "a.dat", testing::example_array_bytes());
    testing::spit(dir / "bad.dat", "Site\r\n 9\r\n");
    struct Case {
        std::string path, pattern;
        SourceStatus status;
        std::string why;
    };
    for (const Case& c :
         {Case{dir / "a.dat", "", SourceStatus::kLoaded, ""},
          Case{dir / "a.dat", "DAY", SourceStatus::kMisused, "goes with a station file"},
          Case{dir / "none.dat", "", SourceStatus::kRefused, "cannot open"},
          Case{dir / "bad.dat", "", SourceStatus::kRefused, "not a valid array data file"}}) {
        ArraySource src;
        std::string why;
        EXPECT_EQ(load_array_source(c.path, {c.pattern, false}, src, why), c.status) << c.path;
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        if (c.status == SourceStatus::kLoaded) {
            EXPECT_FALSE(src.station);
            // The reference vectors are taken: MP 1 of the 73.150(c) array is not on a null.
            EXPECT_GT(src.state.e_fld[1], 0.0);
            EXPECT_EQ(src.state.delta_fld[2], 1.0);
        } else {
            EXPECT_EQ(why.rfind(c.path, 0), 0u) << why;
        }
    }
}

// solve takes a station file as report and pattern do, and gives the verdict it gives on the
// array data file the station was made from.
TEST(ArraySource, SolveTakesAStationFile) {
    TempDir dir;
    std::string f = testing::example_station(dir);
    std::string dat = dir / "a.dat";
    CliRun from_station = testing::run_cli({"solve", f, "--reading", "1=8.55", "--format", "json"});
    CliRun from_file = testing::run_cli({"solve", dat, "--reading", "1=8.55", "--format", "json"});
    EXPECT_EQ(from_station.status, 0) << from_station.err;
    EXPECT_EQ(from_file.status, 0) << from_file.err;
    EXPECT_FALSE(from_station.out.empty());
    EXPECT_EQ(from_station.out, from_file.out);
    CliRun night = testing::run_cli({"solve", f, "--pattern", "night", "--reading", "1=8.55"});
    EXPECT_EQ(night.status, 1);
    EXPECT_NE(night.err.find("no pattern 'night'"), std::string::npos) << night.err;
}

}  // namespace
}  // namespace darock
