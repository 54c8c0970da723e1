// The licence a station file holds, in the pattern command and the P view: heights, power,
// RMS, augmentations and MP limits as `station set` stores them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commands/command_table.h"
#include "commands/pattern.h"
#include "commands/report.h"
#include "insight/pattern_view.h"
#include "pattern/station_licence.h"
#include "station/station_db.h"
#include "station/station_fixture.h"
#include "support/harness.h"

namespace darock {
namespace {

using testing::TempDir;

// The rules' example array as a station file, with its heights, 5 kW, 685 mV/m, the
// augmentation at 110 degrees and a limit at MP 2 (225 degrees).
std::string licensed_station(const TempDir& dir) {
    std::string f = testing::example_station(dir);
    testing::CliRun r = testing::station(
        {"set", f, "--power", "5", "--rms", "685", "--height", "1=120", "--height", "2=top:120,20",
         "--height", "3=sect:120,20,220,15", "--aug", "110/40/1300", "--mp-limit", "2=4.0"});
    EXPECT_EQ(r.status, 0) << r.err;
    return f;
}

testing::CliRun pattern(std::vector<std::string> args) {
    args.insert(args.begin(), "pattern");
    return testing::run_cli(args);
}

const nlohmann::json& row_at(const nlohmann::json& j, double az) {
    for (const auto& r : j["rows"])
        if (r["azimuth_deg"].get<double>() == az) return r;
    static const nlohmann::json none;
    return none;
}

TEST(StationPattern, TheCommandReadsTheLicenceAndTheOptionsOverrideIt) {
    TempDir dir;
    std::string f = licensed_station(dir);
    testing::CliRun r = pattern({f, "--elevation", "30", "--table", "--format", "json"});
    ASSERT_EQ(r.status, 0) << r.err;
    nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["k"].get<double>(), 323.585202);
    // The rules' figures at 30 degrees: theoretical, standard, augmented (DA 5).
    EXPECT_EQ(row_at(j, 105)["theoretical_mv_m"].get<double>(), 819.79);
    EXPECT_EQ(row_at(j, 105)["standard_mv_m"].get<double>(), 860.97);
    EXPECT_EQ(row_at(j, 105)["augmented_mv_m"].get<double>(), 872.14);

    // --rms over the file's: k = 690 / 2.116908; no --aug keeps the file's (690 still leaves the
    // standard pattern below its 1300 at 110 degrees: 700 would not, and is refused).
    r = pattern({f, "--pattern", "DAY", "--rms", "690", "--table", "--format", "json"});
    ASSERT_EQ(r.status, 0) << r.err;
    j = nlohmann::json::parse(r.out);
    EXPECT_NEAR(j["k"].get<double>(), 690.0 / 2.116908, 1e-4);
    EXPECT_EQ(j["augmentations"].size(), 1u);

    r = pattern({f, "--pattern", "NIGHT", "--table"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no pattern 'NIGHT'"), std::string::npos) << r.err;

    testing::spit(dir / "a.dat", testing::example_array_bytes());
    r = pattern({dir / "a.dat", "--pattern", "DAY", "--table"});
    EXPECT_EQ(r.status, 2) << r.err;
}

TEST(StationPattern, TheReportOfAStationFileCarriesKAndTheRmsFigures) {
    TempDir dir;
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_EQ(run_command({"report", licensed_station(dir), "--format", "json"}, out, err), 0);
    std::string text;
    std::rewind(out);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, out)) > 0) text.append(buf, n);
    std::fclose(out);
    std::fclose(err);
    nlohmann::json j = nlohmann::json::parse(text);
    EXPECT_EQ(j["licence"]["k"].get<double>(), 323.585202);
    EXPECT_EQ(j["licence"]["rms_theoretical"].get<double>(), 685.0);
    EXPECT_EQ(j["licence"]["rms_standard"].get<double>(), 719.6);
    EXPECT_FALSE(j["licence"]["rms_augmented"].is_null());
}

TEST(StationPattern, LicenceOfAPatternTakesEachFormWhole) {
    Pattern p;
    StationTower plain, top, half;
    plain.n = 1;
    plain.height_deg = 90.0;
    top.n = 2;
    top.kind = TowerKind::TopLoaded;
    top.a = 120.0;
    top.b = 20.0;
    top.height_deg = 140.0;
    half.n = 3;
    half.kind = TowerKind::Sectionalized;
    half.a = 120.0;  // C and D missing: no height
    p.towers = {plain, top, half};
    StationMp mp;
    mp.n = 2;
    mp.limit = 4.5;
    p.mps = {StationMp{}, mp};
    p.mps[0].n = 1;
    p.power_kw = 10.0;
    p.augmentations = {{350, 30, 70}};
    Licence lic = licence_of(p);
    EXPECT_EQ(lic.height[1].form, TowerForm::Plain);
    EXPECT_EQ(lic.height[1].a, 90.0);
    EXPECT_EQ(lic.height[2].form, TowerForm::TopLoaded);
    EXPECT_EQ(lic.height[2].b, 20.0);
    EXPECT_EQ(lic.height[3].form, TowerForm::Unknown);
    EXPECT_EQ(lic.power_kw, 10.0);
    EXPECT_TRUE(std::isnan(lic.rms_mv_m));
    ASSERT_EQ(lic.augs.size(), 1u);
    EXPECT_EQ(lic.augs[0].az, 350.0);
    EXPECT_TRUE(std::isnan(lic.mp_limit[1]));
    EXPECT_EQ(lic.mp_limit[2], 4.5);
}

TEST(StationPattern, PFromTheMainPromptShowsTheLicensedPatternsAndTheLimits) {
    TempDir dir;
    std::string f = licensed_station(dir);
    testing::Harness h;
    std::string title, mp2, k;
    h.be.type("p").then([&] {
        title = h.row(1).substr(0, 22);
        k = h.text(kPanelCol, 8, 19);
        mp2 = h.text(kPanelCol, 16, 27);
    });
    h.be.type("\x1b").then([] {});
    try {
        darock_main(h.app, f.c_str());
    } catch (const ScriptEnd&) {
    }
    EXPECT_EQ(title, " mV/m AT 1 KM  EL  0  ");
    EXPECT_EQ(k, "K 323.5852 FROM RMS");
    // MP 2 at 225 degrees reads its 4.30 at the reference, above its limit of 4.0.
    EXPECT_EQ(mp2, "  2 225.0     4.30     4.00");
    EXPECT_EQ(h.app.licence, nullptr) << "the licence lives as long as the view";
}

}  // namespace
}  // namespace darock
