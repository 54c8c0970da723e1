/*
 * Checks how parse_cli turns a command line into a CliResult and what it writes on the two streams
 * it is handed. The helper parse() gives it in-memory streams and hands back the result with both
 * texts, so the tests compare plain strings. The write-failure test calls parse_cli itself because
 * it needs an output stream that refuses data. A parse either goes on to run, with exit_now false,
 * or stops with a status of 0, 1 or 2.
 */
#include "shell/cli.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace darock {
namespace {

struct Outcome {
    CliResult result;
    std::string out, err;
};

// Takes the arguments by value because argv needs writable char pointers; prog and args own the
// characters argv points to and live through the call.
Outcome parse(std::vector<std::string> args) {
    std::vector<char*> argv;
    std::string prog = "darock";
    argv.push_back(prog.data());
    for (auto& a : args) argv.push_back(a.data());
    char* out_buf = nullptr;
    char* err_buf = nullptr;
    size_t out_len = 0, err_len = 0;
    FILE* out = open_memstream(&out_buf, &out_len);
    FILE* err = open_memstream(&err_buf, &err_len);
    CliResult r = parse_cli(static_cast<int>(argv.size()), argv.data(), out, err);
    // open_memstream sets the buffer pointer and length only on a flush or close, so both streams
    // are closed before the buffers are read. The caller then owns the buffers: Outcome copies the
    // text first, and free follows.
    std::fclose(out);
    std::fclose(err);
    Outcome o{r, out_buf, err_buf};
    std::free(out_buf);
    std::free(err_buf);
    return o;
}

TEST(Cli, NoArgumentsStartsTheScreen) {
    Outcome o = parse({});
    EXPECT_FALSE(o.result.exit_now);
}

TEST(Cli, HelpAndVersionGoToStdoutWithStatusZero) {
    Outcome help = parse({"--help"});
    EXPECT_TRUE(help.result.exit_now);
    EXPECT_EQ(help.result.status, 0);
    EXPECT_NE(help.out.find("Usage: darock"), std::string::npos);
    EXPECT_TRUE(help.err.empty());
    Outcome v = parse({"--version"});
    EXPECT_EQ(v.result.status, 0);
    // rfind from position 0 can match only at the very start, so 0 means the text begins with the
    // program name.
    EXPECT_EQ(v.out.rfind("darock ", 0), 0u);
}

// A standard output that takes nothing (a full disk): exit 1 with the reason on stderr.
TEST(Cli, HelpAndVersionThatCannotBeWrittenFail) {
    for (std::string arg : {"--help", "--version"}) {
        // Opening /dev/full works but writing to it fails with "no space". Since stdio buffers the
        // text, the failure may show only at a flush, which has to come before parse_cli returns
        // for the status to be 1.
        FILE* full = std::fopen("/dev/full", "w");
        ASSERT_NE(full, nullptr);
        char* err_buf = nullptr;
        size_t err_len = 0;
        FILE* err = open_memstream(&err_buf, &err_len);
        std::string prog = "darock";
        char* argv[] = {prog.data(), arg.data()};
        CliResult r = parse_cli(2, argv, full, err);
        std::fclose(full);
        std::fclose(err);
        std::string e = err_buf;
        std::free(err_buf);
        EXPECT_TRUE(r.exit_now) << arg;
        EXPECT_EQ(r.status, 1) << arg;
        EXPECT_EQ(e, "darock: cannot write to standard output\n") << arg;
    }
}

TEST(Cli, UnknownArgumentIsAUsageError) {
    Outcome o = parse({"--frobnicate"});
    EXPECT_TRUE(o.result.exit_now);
    // Status 2 is a wrong command line, distinct from the 1 of output that could not be written.
    EXPECT_EQ(o.result.status, 2);
    EXPECT_TRUE(o.out.empty());
    EXPECT_NE(o.err.find("--frobnicate"), std::string::npos);
    EXPECT_NE(o.err.find("Usage:"), std::string::npos);
}

TEST(Cli, CommandsAndTheirArguments) {
    struct Case {
        std::vector<std::string> args;
        int status;  // -1: goes on to run
        // The fields from here on are compared only when status is -1; in the other rows they are
        // fillers.
        CliMode mode;
        std::string file;
        ReportFormat format;
        std::string svg;
    };
    using F = ReportFormat;
    // Options may stand before or after the file and take their value as "--format csv" or
    // "--format=csv". After "--" a name such as -odd.dat is a file, and --help wins even behind a
    // complete report command.
    const Case cases[] = {
        {{"site.dat"}, -1, CliMode::Screen, "site.dat", F::Text, ""},
        {{"--", "-odd.dat"}, -1, CliMode::Screen, "-odd.dat", F::Text, ""},
        {{"report", "a.dat"}, -1, CliMode::Report, "a.dat", F::Text, ""},
        {{"report", "a.dat", "--format", "csv"}, -1, CliMode::Report, "a.dat", F::Csv, ""},
        {{"report", "--format=json", "a.dat"}, -1, CliMode::Report, "a.dat", F::Json, ""},
        {{"pattern", "a.dat", "--svg", "o.svg"}, -1, CliMode::Pattern, "a.dat", F::Text, "o.svg"},
        {{"pattern", "a.dat", "--svg=o.svg"}, -1, CliMode::Pattern, "a.dat", F::Text, "o.svg"},
        {{"a.dat", "b.dat"}, 2, CliMode::Screen, "", F::Text, ""},
        {{"report"}, 2, CliMode::Screen, "", F::Text, ""},
        {{"report", "a", "b"}, 2, CliMode::Screen, "", F::Text, ""},
        {{"report", "a.dat", "--format", "xml"}, 2, CliMode::Screen, "", F::Text, ""},
        {{"report", "a.dat", "--format"}, 2, CliMode::Screen, "", F::Text, ""},
        {{"pattern", "a.dat"}, 2, CliMode::Screen, "", F::Text, ""},
        {{"a.dat", "--format", "csv"}, 2, CliMode::Screen, "", F::Text, ""},
        {{"report", "a.dat", "--svg", "x.svg"}, 2, CliMode::Screen, "", F::Text, ""},
        {{"report", "a.dat", "--help"}, 0, CliMode::Screen, "", F::Text, ""},
    };
    for (const auto& c : cases) {
        std::string name;
        for (const auto& a : c.args) name += a + " ";
        Outcome o = parse(c.args);
        if (c.status < 0) {
            EXPECT_FALSE(o.result.exit_now) << name << o.err;
            EXPECT_EQ(o.result.mode, c.mode) << name;
            EXPECT_EQ(o.result.file, c.file) << name;
            EXPECT_EQ(o.result.format, c.format) << name;
            EXPECT_EQ(o.result.svg_out, c.svg) << name;
        } else {
            EXPECT_TRUE(o.result.exit_now) << name;
            EXPECT_EQ(o.result.status, c.status) << name;
            // Status 0 is left out here: the --help row has no usage error to report on stderr.
            if (c.status == 2) {
                EXPECT_NE(o.err.find("Usage:"), std::string::npos) << name;
            }
        }
    }
}

}  // namespace
}  // namespace darock
