/*
 * Runs the command line inside the test process and checks what comes back. The helper run turns a
 * list of strings into the argument vector a C main would get, hands run_command_line two streams,
 * and packs status, screen file and captured text into an Outcome for the tests to compare. The
 * help tests at the end skip that path: they walk the tree from command_table and ask help_text
 * for each entry. Tests share no state, since each run opens and closes its own streams.
 */
#include "commands/command_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace darock {
namespace {

struct Outcome {
    std::optional<int> status;  // none: the screen starts
    std::string screen_file;
    std::string out, err;
};

// Takes over out_to when one is given: the stream is closed here, so the caller must not close it
// again, and o.out stays empty because only the memory stream can be read back.
Outcome run(std::vector<std::string> args, std::FILE* out_to = nullptr) {
    // The program name goes in before any pointer is taken, because inserting moves the strings
    // and would leave earlier data() pointers stale.
    args.insert(args.begin(), "darock");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    char* out_buf = nullptr;
    char* err_buf = nullptr;
    size_t out_len = 0, err_len = 0;
    FILE* out = out_to ? out_to : open_memstream(&out_buf, &out_len);
    FILE* err = open_memstream(&err_buf, &err_len);
    Outcome o;
    o.status =
        run_command_line(static_cast<int>(args.size()), argv.data(), out, err, o.screen_file);
    // A memory stream's buffer and length are settled only by a flush or close, so both closes
    // come before the reads. The buffers are malloc'd and outlive the streams, hence the free
    // calls below.
    std::fclose(out);
    std::fclose(err);
    o.out = out_buf ? out_buf : "";
    o.err = err_buf;
    std::free(out_buf);
    std::free(err_buf);
    return o;
}

std::string joined(const std::vector<std::string>& args) {
    std::string s;
    for (const auto& a : args) s += a + " ";
    return s;
}

TEST(CommandTable, WithoutACommandTheScreenStarts) {
    // In the last case "--" ends the options, so a name with a leading dash is taken as the file.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, ""}, {{"site.dat"}, "site.dat"}, {{"--", "-odd.dat"}, "-odd.dat"}};
    for (const auto& [args, file] : cases) {
        Outcome o = run(args);
        EXPECT_FALSE(o.status.has_value()) << joined(args) << o.err;
        EXPECT_EQ(o.screen_file, file);
    }
}

TEST(CommandTable, HelpAndVersionGoToStdoutWithStatusZero) {
    for (std::vector<std::string> args : {std::vector<std::string>{"--help"},
                                          {"-h"},
                                          {"report", "a.dat", "--help"},
                                          {"station", "set", "--help"},
                                          {"log", "--help"},
                                          {"solve", "--help"}}) {
        Outcome o = run(args);
        ASSERT_TRUE(o.status.has_value()) << joined(args);
        EXPECT_EQ(*o.status, 0) << joined(args);
        EXPECT_NE(o.out.find("Usage: darock"), std::string::npos) << joined(args) << o.out;
        EXPECT_TRUE(o.err.empty()) << joined(args);
    }
    Outcome v = run({"--version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out.rfind("darock ", 0), 0u);
}

// A standard output that takes nothing (a full disk): exit 1 with the reason on stderr.
TEST(CommandTable, HelpAndVersionThatCannotBeWrittenFail) {
    // /dev/full opens normally and fails on writing. Short text can sit in the stdio buffer until
    // a flush, so the failure has to be noticed inside run_command_line: the fclose in run comes
    // after the status is set.
    for (std::string arg : {"--help", "--version"}) {
        FILE* full = std::fopen("/dev/full", "w");
        ASSERT_NE(full, nullptr);
        Outcome o = run({arg}, full);
        EXPECT_EQ(o.status, 1) << arg;
        EXPECT_EQ(o.err, "darock: cannot write the output: No space left on device\n") << arg;
    }
}

// Every usage error: status 2, nothing on stdout, one line on stderr. The shared options are
// refused alike by every command that has them.
TEST(CommandTable, UsageErrorsAreOneLineWithStatusTwo) {
    // No case creates the files it names, so status 2 has to come from the arguments alone.
    const std::vector<std::string> cases[] = {
        {"--frobnicate"},
        {"a.dat", "b.dat"},
        {"a.dat", "--format", "csv"},
        {"--svg", "x.svg", "pattern", "f.dat"},
        {"report"},
        {"report", "a", "b"},
        {"report", "a.dat", "--format", "xml"},
        {"report", "a.dat", "--format"},
        {"report", "a.dat", "--svg", "x.svg"},
        {"report", "a.dat", "--format", "csv", "--format", "json"},
        {"pattern", "a.dat"},
        {"pattern", "a.dat", "--table", "--height", "1=-90"},
        {"station", "set", "s.darock", "--height", "1=-90"},
        {"pattern", "a.dat", "--table", "--height", "7=90"},
        {"station", "set", "s.darock", "--height", "1=top:90"},
        {"pattern", "a.dat", "--table", "--aug", "10/0/5"},
        {"station", "set", "s.darock", "--aug", "10/0/5"},
        {"solve", "a.dat", "--reading", "1=5", "--meter-accuracy", "30"},
        {"station", "set", "s.darock", "--meter-accuracy", "30"},
        {"solve", "a.dat", "--reading", "11=5"},
        {"solve", "a.dat"},
        {"station"},
        {"station", "frob", "s.darock"},
        {"station", "show", "s.darock", "--format", "csv"},
        {"log", "show", "s.darock", "--format", "xml"},
        {"log", "add", "s.darock", "--array", "a.dat"},
        {"trend", "s.darock", "--pattern", ""},
    };
    for (const auto& args : cases) {
        Outcome o = run(args);
        ASSERT_TRUE(o.status.has_value()) << joined(args);
        EXPECT_EQ(*o.status, 2) << joined(args) << o.err;
        EXPECT_TRUE(o.out.empty()) << joined(args);
        EXPECT_EQ(o.err.rfind("darock", 0), 0u) << joined(args) << o.err;
        // The first newline must be the last character, which means exactly one line. With empty
        // text both sides would be npos and compare equal; the prefix check above rules that out.
        EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << joined(args) << o.err;
    }
}

// Parent first, then its subcommands. The path is passed by value, so siblings do not see each
// other's names: station with a subcommand set adds {station} and then {station, set}.
void every_help(const Command& c, std::vector<std::string> path,
                std::vector<std::vector<std::string>>& into) {
    path.push_back(c.name);
    into.push_back(path);
    for (const Command& s : c.subcommands) every_help(s, path, into);
}

TEST(CommandTable, EveryHelpFitsEightyColumns) {
    std::vector<std::vector<std::string>> paths = {{}};
    for (const Command& c : command_table()) every_help(c, {}, paths);
    EXPECT_GT(paths.size(), command_table().size());
    for (const auto& path : paths) {
        std::string help = help_text(path);
        EXPECT_NE(help.find("Usage: darock"), std::string::npos) << joined(path);
        std::istringstream lines(help);
        std::string line;
        while (std::getline(lines, line))
            EXPECT_LE(line.size(), 80u) << joined(path) << ": '" << line << "'";
    }
}

TEST(CommandTable, TheProgramsHelpListsEveryCommandAndNoSvg) {
    std::string help = help_text({});
    for (const Command& c : command_table()) {
        EXPECT_NE(help.find("  " + c.name + " "), std::string::npos) << c.name;
        // Twenty characters are enough to recognise the summary, and a line wrap further along
        // does not break the match.
        EXPECT_NE(help.find(c.summary.substr(0, 20)), std::string::npos) << c.name;
    }
    EXPECT_EQ(help.find("--svg"), std::string::npos);
    EXPECT_EQ(help.find("--format"), std::string::npos);
}

}  // namespace
}  // namespace darock
