// `darock pattern`: the options over an array data file, the table in its three formats
// against the rules' worked example, the picture, and the refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/command_table.h"
#include "commands/pattern.h"
#include "support/temp_files.h"

namespace darock {
namespace {

using testing::slurp;
using testing::spit;
using testing::TempDir;

// The rules' three towers in line (no heights: an array data file holds none) and one MP.
const char* const kThreeTowers =
    "Three towers in line\r\n 3\r\n 1\r\n"
    " 1.000\r\n 1.890\r\n 1.000\r\n"
    "-128.5\r\n   0.0\r\n 128.5\r\n"
    "   0.0\r\n 285.0\r\n 285.0\r\n"
    "   0.0\r\n 110.0\r\n 220.0\r\n"
    " 0\r\n 0\r\n 0\r\n"
    " 105.0\r\n"
    " 1225.30\r\n"
    " 0\r\n";

// Heights as options, one per tower and one in each form: plain, top-loaded and sectional. They
// supply what the array data file cannot hold, and a table with k from --power, or at an elevation
// above 0, needs them.
const std::vector<std::string> kHeights = {"--height",     "1=120",    "--height",
                                           "2=top:120,20", "--height", "3=sect:120,20,220,15"};

// One finished run: the exit status and the full text written to each stream.
struct CmdRun {
    int status = 0;
    std::string out, err;
};

// Runs the command in-process. The arguments are taken by value, so putting the command name in
// front leaves the caller's list alone; the output goes to two temporary files and is read back
// once the command returns.
CmdRun run(std::vector<std::string> args) {
    args.insert(args.begin(), "pattern");
    std::FILE* o = std::tmpfile();
    std::FILE* e = std::tmpfile();
    CmdRun r;
    r.status = run_command(args, o, e);
    for (auto [f, s] : {std::pair{o, &r.out}, std::pair{e, &r.err}}) {
        // The position stands at the end of what the command wrote; without the rewind the read
        // would find nothing.
        std::rewind(f);
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s->append(buf, n);
        // Closing a tmpfile also deletes it.
        std::fclose(f);
    }
    return r;
}

// Each test gets its own directory and a freshly written array file, so a test may overwrite the
// file without touching the others. dir must stay declared before file, whose initializer uses it.
struct PatternCli : ::testing::Test {
    TempDir dir;
    std::string file = dir / "three.dat";
    void SetUp() override { spit(file, kThreeTowers); }
    // Puts the array file first, then the heights unless they are turned off, then the options
    // under test.
    std::vector<std::string> with(std::vector<std::string> extra, bool heights = true) {
        std::vector<std::string> a = {file};
        if (heights) a.insert(a.end(), kHeights.begin(), kHeights.end());
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }
};

// Finds a row by exact azimuth, which is sound for the whole degrees asked for here. The result
// refers into j, so it must not be read after j is assigned again. An azimuth not in the table
// gives a null value, and reading a figure from that throws and fails the test.
const nlohmann::json& row_at(const nlohmann::json& j, double az) {
    for (const auto& r : j["rows"])
        if (r["azimuth_deg"].get<double>() == az) return r;
    // Static, so that the reference stays valid after the return.
    static const nlohmann::json none;
    return none;
}

TEST_F(PatternCli, JsonTableHasTheRulesFiguresAtEachElevation) {
    CmdRun r = run(with({"--power", "5", "--rms", "685", "--table", "--format", "json"}));
    ASSERT_EQ(r.status, 0) << r.err;
    nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["k"].get<double>(), 323.585202);  // 685 / 2.116908, unrounded
    EXPECT_EQ(j["k_from"], "rms");
    EXPECT_EQ(j["rms_theoretical"].get<double>(), 685.0);
    EXPECT_EQ(j["rss"].get<double>(), 763.83);
    // 10 * sqrt(5 kW) = 22.36, which is above 2.5 % of the RSS (19.10).
    EXPECT_EQ(j["q"].get<double>(), 22.36);
    EXPECT_EQ(j["rms_standard"].get<double>(), 719.6);  // 719.63 to 4 significant figures
    // Without --aug the augmented figures are null, not zero or a copy of the standard ones.
    EXPECT_TRUE(j["rms_augmented"].is_null());
    ASSERT_EQ(j["rows"].size(), 72u);  // every 5 degrees
    const auto& r105 = row_at(j, 105.0);
    EXPECT_EQ(r105["theoretical_mv_m"].get<double>(), 1225.30);
    // 1.05 * sqrt(1225.30^2 + 22.36^2) = 1286.78.
    EXPECT_EQ(r105["standard_mv_m"].get<double>(), 1286.78);
    EXPECT_TRUE(r105["augmented_mv_m"].is_null());

    r = run(with({"--power", "5", "--rms", "685", "--elevation", "60", "--table", "--format",
                  "json", "--aug", "110/40/1300", "--aug", "240/50/52", "--aug", "250/10/130"}));
    ASSERT_EQ(r.status, 0) << r.err;
    j = nlohmann::json::parse(r.out);
    EXPECT_EQ(row_at(j, 105.0)["theoretical_mv_m"].get<double>(), 234.54);
    // Q shrinks with elevation too: with the full 22.36 this would be 247.38.
    EXPECT_EQ(row_at(j, 105.0)["standard_mv_m"].get<double>(), 246.41);
    EXPECT_EQ(row_at(j, 105.0)["augmented_mv_m"].get<double>(), 254.21);
    // 235 lies in the second span (240 +/- 25) but outside the third (250 +/- 5), so the second
    // augmentation alone acts here.
    EXPECT_EQ(row_at(j, 235.0)["augmented_mv_m"].get<double>(), 38.71);
    EXPECT_EQ(row_at(j, 0.0)["elevation_deg"].get<double>(), 60.0);
    EXPECT_EQ(j["augmentations"].size(), 3u);
}

TEST_F(PatternCli, TextAndCsvCarryTheSameFigures) {
    // The step must divide 105 for the row checked below to be printed.
    CmdRun r = run(with({"--power", "5", "--rms", "685", "--table", "--step", "15"}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("k 323.5852 mV/m at 1 km, from the licensed theoretical RMS 685.0"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("theoretical RMS 685.0 mV/m, RSS 763.83 mV/m, Q 22.36 mV/m"),
              std::string::npos)
        << r.out;
    // The augmented column is left blank but keeps its width.
    EXPECT_NE(r.out.find("\n   105.0        0.0      1225.30    1286.78           \n"),
              std::string::npos)
        << r.out;

    r = run(with({"--power", "5", "--rms", "685", "--table", "--format", "csv"}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\nrms_standard,719.6\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nrms_augmented,\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n105.0,0.0,1225.30,1286.78,\n"), std::string::npos) << r.out;
    // Near a null Q carries the standard pattern: 1.05 * sqrt(0.43^2 + 22.36^2) = 23.48.
    EXPECT_NE(r.out.find("\n235.0,0.0,0.43,23.48,\n"), std::string::npos) << r.out;
}

TEST_F(PatternCli, KFromPowerAloneUsesTheOneOhmLoss) {
    CmdRun r = run(with({"--power", "5", "--table", "--format", "json"}));
    ASSERT_EQ(r.status, 0) << r.err;
    nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["k_from"], "power");
    // The derived figure has three decimals, so the tolerance is half of its last one.
    EXPECT_NEAR(j["k"].get<double>(), 374.199, 5e-4);  // the rules' derived figure
    // The rules derive 792.15 (792.147): 792.1 to 4 significant figures.
    EXPECT_EQ(j["rms_theoretical"].get<double>(), 792.1);
}

// Status 2 is for options that are malformed, missing or do not fit together or the array; status
// 1 is for well-formed options from which the pattern cannot be computed.
TEST_F(PatternCli, RefusalsSayWhyAndWriteNothing) {
    // Cases that test --height turn the standard heights off, so theirs is the only one given. The
    // augmentation case asks for 100 mV/m at 105 degrees, where the standard pattern already has
    // 1286.78.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool heights;
        int status;
        const char* err;
    } cases[] = {
        {"no k", {"--table"}, true, 1, "k is not known"},
        {"elevation without heights",
         {"--rms", "685", "--elevation", "30", "--table"},
         false,
         1,
         "tower 1 has none"},
        {"power without heights", {"--power", "5", "--table"}, false, 1, "height"},
        {"augmentation below the pattern",
         {"--power", "5", "--rms", "685", "--aug", "105/20/100", "--table"},
         true,
         1,
         "not above"},
        {"no output asked", {"--rms", "685"}, true, 2, "--table or --svg"},
        {"top-loaded with one value", {"--height", "2=top:120", "--table"}, false, 2, "A,B"},
        {"tower 7", {"--height", "7=90", "--table"}, false, 2, "no such tower"},
        {"tower 4 of 3", {"--rms", "1", "--height", "4=90", "--table"}, false, 2, "no tower 4"},
        {"aug with two numbers", {"--aug", "1/2", "--table"}, false, 2, "AZ/SPAN/MV"},
        {"number with trailing text", {"--power", "5kw", "--table"}, false, 2, "--power"},
        {"format without table", {"--format", "csv", "--svg", "x.svg"}, false, 2, "--table"},
        {"unknown option", {"--bogus", "--table"}, false, 2, "--bogus"},
        {"elevation of 90", {"--elevation", "90", "--table"}, false, 2, "--elevation"},
    };
    for (const Case& c : cases) {
        CmdRun r = run(with(c.args, c.heights));
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.name << ": " << r.err;
    }
    EXPECT_EQ(dir.entries(), 1) << "only the array file";
}

// A flagged value is missing whatever number stands beside its flag: the pattern that
// needs it is not computed, as a table or as a picture.
TEST_F(PatternCli, AFlaggedPhaseIsMissingNotItsStaleNumber) {
    std::string flagged = kThreeTowers;
    // Tower 2's flag byte: 2, the phase.
    size_t p = flagged.find(" 0\r\n 0\r\n 0\r\n 105.0");
    // Replaces the first two flag lines, 4 bytes each, with text of the same length. The phase of
    // 110.0 stays in the file, so a reader that ignored the flag would still find a usable number.
    flagged.replace(p, 8, " 0\r\n 2\r\n");
    spit(file, flagged);
    // The picture needs no k and the table is given --rms, so the flagged phase is the only reason
    // left to refuse.
    for (auto args : {std::vector<std::string>{"--svg", dir / "p.svg"},
                      std::vector<std::string>{"--rms", "685", "--table"}}) {
        CmdRun r = run(with(args));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("tower 2: phase missing"), std::string::npos) << r.err;
    }
    EXPECT_EQ(dir.entries(), 1) << "no picture written";
}

TEST_F(PatternCli, PictureIsWrittenAndAnUnwritablePathFails) {
    std::string out = dir / "p.svg";
    // Neither heights nor k are given: the relative pattern can be drawn without them.
    CmdRun r = run(with({"--svg", out}, false));
    EXPECT_EQ(r.status, 0) << r.err;
    std::string svg = slurp(out);
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("id=\"reference\""), std::string::npos);
    EXPECT_EQ(svg.find("id=\"standard\""), std::string::npos) << "no k: relative only";

    // Writes to the same path again without --force; the new ids found below show that the first
    // picture was replaced.
    r = run(with({"--svg", out, "--rms", "685", "--power", "5", "--aug", "110/40/1300", "--db"}));
    EXPECT_EQ(r.status, 0) << r.err;
    svg = slurp(out);
    for (const char* id : {"reference", "standard", "augmented", "limits"})
        EXPECT_NE(svg.find(std::string("id=\"") + id + "\""), std::string::npos) << id;
    EXPECT_NE(svg.find("Theoretical RMS 685.0"), std::string::npos);

    r = run(with({"--svg", dir / "no-such-dir/p.svg"}, false));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write the picture"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace darock
