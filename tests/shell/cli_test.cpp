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
    EXPECT_EQ(v.out.rfind("darock ", 0), 0u);
}

TEST(Cli, UnknownArgumentIsAUsageError) {
    Outcome o = parse({"--frobnicate"});
    EXPECT_TRUE(o.result.exit_now);
    EXPECT_EQ(o.result.status, 2);
    EXPECT_TRUE(o.out.empty());
    EXPECT_NE(o.err.find("--frobnicate"), std::string::npos);
    EXPECT_NE(o.err.find("Usage:"), std::string::npos);
}

}  // namespace
}  // namespace darock
