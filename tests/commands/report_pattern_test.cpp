// The report's pattern figures where they used to mislead: a flagged tower value printed as
// if it were there, the maximum toward north reported at 360, every dip called a null.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "commands/command_table.h"
#include "commands/report.h"
#include "files/array_file.h"
#include "model/licence.h"
#include "source/array_source.h"
#include "support/temp_files.h"

namespace darock {
namespace {

using testing::spit;
using testing::TempDir;

ArrayState parsed(const std::string& bytes) {
    ArrayFileParse p = parse_array_file(bytes);
    EXPECT_TRUE(p.data.has_value());
    return p.data ? state_from_file(*p.data) : ArrayState{};
}

// Two towers, tower 2's phase flagged missing with a stale 128.5 beside its flag, and one
// MP whose field is flagged missing.
const char* const kFlagged =
    "Flagged\r\n 2\r\n 1\r\n"
    " 1.000\r\n 0.500\r\n"
    "   0.0\r\n 128.5\r\n"
    "   0.0\r\n  90.0\r\n"
    "   0.0\r\n  90.0\r\n"
    " 0\r\n 2\r\n"
    "  45.0\r\n"
    " 321.00\r\n"
    " 2\r\n";

TEST(ReportMissing, AFlaggedValueIsBlankEmptyOrNullAndThePatternIsNotComputed) {
    ArrayState st = parsed(kFlagged);
    std::string text = format_report(st, "f.dat", ReportFormat::Text);
    EXPECT_EQ(text.find("128.5"), std::string::npos) << text;
    EXPECT_EQ(text.find("321.00"), std::string::npos) << text;
    // Field ratio, a blank phase cell, azimuth, spacing.
    EXPECT_NE(text.find("   2       0.500                    90.0        90.0  flags 2"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("not computed: tower 2: phase missing"), std::string::npos) << text;

    std::string csv = format_report(st, "f.dat", ReportFormat::Csv);
    EXPECT_NE(csv.find("\n2,0.500,,90.0,90.0,2\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find("\n1,45.0,,,2\n"), std::string::npos) << csv;

    nlohmann::json j = nlohmann::json::parse(format_report(st, "f.dat", ReportFormat::Json));
    EXPECT_TRUE(j["towers"][1]["phase_deg"].is_null()) << j["towers"][1];
    EXPECT_EQ(j["towers"][1]["field_ratio"].get<double>(), 0.5);
    EXPECT_TRUE(j["monitoring_points"][0]["field_mv_m"].is_null());
    EXPECT_TRUE(j["pattern"].is_null());

    // The command says so: exit 1, the reason on stderr.
    TempDir dir;
    std::string file = dir / "f.dat";
    spit(file, kFlagged);
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    EXPECT_EQ(run_command({"report", file}, out, err), 1);
    std::rewind(err);
    char buf[256] = {};
    size_t n = std::fread(buf, 1, sizeof buf - 1, err);
    EXPECT_NE(std::string(buf, n).find("tower 2: phase missing"), std::string::npos) << buf;
    std::fclose(out);
    std::fclose(err);
}

// A cardioid toward north: tower 2 at -90 degrees, a quarter wave north of tower 1, so
// toward 0 its term is 90 cos 0 - 90 = 0: |1 + 1| = 2, the maximum, exactly at 0.
const char* const kNorthCardioid =
    "North\r\n 2\r\n 0\r\n"
    " 1.000\r\n 1.000\r\n"
    "   0.0\r\n -90.0\r\n"
    "   0.0\r\n   0.0\r\n"
    "   0.0\r\n  90.0\r\n"
    " 0\r\n 0\r\n";

TEST(ReportBearings, TheMaximumTowardNorthIsAt0Not360) {
    ArrayState st = parsed(kNorthCardioid);
    std::string text = format_report(st, "n.dat", ReportFormat::Text);
    EXPECT_NE(text.find("maximum 2.0000 at 0.0 deg"), std::string::npos) << text;
    std::string csv = format_report(st, "n.dat", ReportFormat::Csv);
    EXPECT_NE(csv.find("reference,1.4142,2.0000,0.0\n"), std::string::npos) << csv;
    nlohmann::json j = nlohmann::json::parse(format_report(st, "n.dat", ReportFormat::Json));
    EXPECT_EQ(j["pattern"]["max_azimuth_deg"].get<double>(), 0.0);
    // Its null toward south is a zero.
    ASSERT_EQ(j["pattern"]["minima"].size(), 1u);
    EXPECT_EQ(j["pattern"]["minima"][0]["azimuth_deg"].get<double>(), 180.0);
    EXPECT_TRUE(j["pattern"]["minima"][0]["null"].get<bool>());
}

// Tower 2 at 0.2, 720 degrees north of tower 1: |1 + 0.2 e^{j 720 cos b}| dips to 0.8
// where 720 cos b is an odd multiple of 180, cos b = +-0.25, +-0.75: eight minima, each
// 20 log10(1.2 / 0.8) = 3.52 dB below the maximum of 1.2: dips, none a null.
const char* const kShallow =
    "Shallow\r\n 2\r\n 0\r\n"
    " 1.000\r\n 0.200\r\n"
    "   0.0\r\n   0.0\r\n"
    "   0.0\r\n   0.0\r\n"
    "   0.0\r\n 720.0\r\n"
    " 0\r\n 0\r\n";

TEST(ReportMinima, ShallowMinimaCarryTheirDepthAndAreNoNulls) {
    ArrayState st = parsed(kShallow);
    std::string text = format_report(st, "s.dat", ReportFormat::Text);
    // acos(0.75) = 41.41 degrees.
    EXPECT_NE(text.find("minimum 0.8000 at 41.4 deg, 3.5 dB down"), std::string::npos) << text;
    EXPECT_EQ(text.find("null"), std::string::npos) << text;
    nlohmann::json j = nlohmann::json::parse(format_report(st, "s.dat", ReportFormat::Json));
    ASSERT_EQ(j["pattern"]["minima"].size(), 8u);
    for (const auto& m : j["pattern"]["minima"]) {
        EXPECT_EQ(m["depth_db"].get<double>(), 3.5);
        EXPECT_FALSE(m["null"].get<bool>());
    }
    std::string csv = format_report(st, "s.dat", ReportFormat::Csv);
    EXPECT_NE(csv.find("\n41.4,0.8000,3.5,no\n"), std::string::npos) << csv;
}

// The rules' three towers in line, their heights, 5 kW, 685 mV/m and the three
// augmentations of their worked example.
const char* const kThreeTowers =
    "Three towers in line\r\n 3\r\n 0\r\n"
    " 1.000\r\n 1.890\r\n 1.000\r\n"
    "-128.5\r\n   0.0\r\n 128.5\r\n"
    "   0.0\r\n 285.0\r\n 285.0\r\n"
    "   0.0\r\n 110.0\r\n 220.0\r\n"
    " 0\r\n 0\r\n 0\r\n";

TEST(ReportLicence, CarriesKAndTheRmsFigures) {
    ArrayState st = parsed(kThreeTowers);
    Licence lic;
    lic.height[1] = {TowerForm::Plain, 120, 0, 0, 0};
    lic.height[2] = {TowerForm::TopLoaded, 120, 20, 0, 0};
    lic.height[3] = {TowerForm::Sectionalized, 120, 20, 220, 15};
    lic.power_kw = 5.0;
    lic.rms_mv_m = 685.0;
    lic.augs = {{110, 40, 1300}, {240, 50, 52}, {250, 10, 130}};
    std::string text = format_report(st, "t.dat", ReportFormat::Text, &lic);
    EXPECT_NE(text.find("k 323.5852, from the licensed theoretical RMS\n"), std::string::npos)
        << text;
    // 719.63 and 721.19 to 4 significant figures.
    EXPECT_NE(text.find("theoretical RMS 685.0, RSS 763.83, Q 22.36, standard RMS 719.6, "
                        "augmented RMS 721.2\n"),
              std::string::npos)
        << text;
    nlohmann::json j = nlohmann::json::parse(format_report(st, "t.dat", ReportFormat::Json, &lic));
    EXPECT_EQ(j["licence"]["k"].get<double>(), 323.585202);
    EXPECT_EQ(j["licence"]["k_from"], "rms");
    EXPECT_EQ(j["licence"]["rms_standard"].get<double>(), 719.6);
    EXPECT_EQ(j["licence"]["rms_augmented"].get<double>(), 721.2);
    std::string csv = format_report(st, "t.dat", ReportFormat::Csv, &lic);
    EXPECT_NE(csv.find("\nlicensed,323.585202,rms,685.0,763.83,22.36,719.6,721.2\n"),
              std::string::npos)
        << csv;

    // From the power alone: the rules' derived k of 374.199 with 1 ohm in each tower.
    lic.rms_mv_m = kNoValue;
    lic.augs.clear();
    text = format_report(st, "t.dat", ReportFormat::Text, &lic);
    EXPECT_NE(text.find("k 374.19"), std::string::npos) << text;
    EXPECT_NE(text.find("from the power and the loss resistance"), std::string::npos) << text;

    text = format_report(st, "t.dat", ReportFormat::Text);
    EXPECT_NE(text.find("k not known: no licence"), std::string::npos) << text;
    j = nlohmann::json::parse(format_report(st, "t.dat", ReportFormat::Json));
    EXPECT_TRUE(j["licence"].is_null());
}

}  // namespace
}  // namespace darock
