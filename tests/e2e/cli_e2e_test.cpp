// The command line of the real binary: a file named at start, the report and the picture.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "e2e/tmux.h"

namespace darock::e2e {
namespace {

namespace fs = std::filesystem;

// Two towers and two points; the references are worked out in the comment of each check.
const char* const kSite =
    "Hilltop\r\n 2\r\n 2\r\n"
    " 1.000\r\n 0.500\r\n"
    "   0.0\r\n   0.0\r\n"
    "   0.0\r\n   0.0\r\n"
    "   0.0\r\n 180.0\r\n"
    " 0\r\n 0\r\n"
    "   0.0\r\n  90.0\r\n"
    " 100.00\r\n  50.00\r\n"
    " 0\r\n 0\r\n";

// Gives each test its own temporary directory holding one good file and one refused file, so tests
// can create files beside them without meeting another test's output. dir is initialised from
// tmp.path, so tmp has to stay declared before it.
struct CliE2E : ::testing::Test {
    TempDir tmp;
    fs::path dir = tmp.path;
    void SetUp() override {
        // Binary mode keeps the CR LF line ends as written. The unnamed stream closes at the end
        // of the statement, so the file is complete before the program opens it.
        std::ofstream(dir / "site.dat", std::ios::binary) << kSite;
        std::ofstream(dir / "bad.dat", std::ios::binary) << "Site\r\n 7\r\n 0\r\n";
    }
    // The text in args goes to the shell unquoted, which lets a test add redirections such as
    // </dev/null. The last command is echo, so the exit status of the program has to be read from
    // the "status=" text, not from the status of the result.
    CommandResult darock(const std::string& args) {
        // Standard error goes into the captured output after a marker line.
        return run_command({"sh", "-c",
                            "cd '" + dir.string() + "' && " + DAROCK_BINARY + " " + args +
                                " 2>&1; echo \"status=$?\""});
    }
};

TEST_F(CliE2E, ReportAndPatternWithoutATerminal) {
    // Tower 2 (0.5) is 180 degrees out at bearing 0: 1 - 0.5 = 0.5; broadside (90) its
    // spacing term is 180 cos 90 = 0: 1 + 0.5 = 1.5.
    CommandResult r = darock("report site.dat </dev/null");
    EXPECT_NE(r.out.find("Location: Hilltop"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("0.5000"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1.5000"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("status=0"), std::string::npos) << r.out;

    r = darock("report site.dat --format csv </dev/null");
    // The line breaks at both ends pin the whole row: MP 1 at bearing 0.0, measured field 100.00,
    // reference 0.5000. An extra column would break the match.
    EXPECT_NE(r.out.find("\n1,0.0,100.00,0.5000,0\n"), std::string::npos) << r.out;

    r = darock("report bad.dat </dev/null");
    EXPECT_NE(r.out.find("darock: bad.dat: not a valid array data file"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("status=1"), std::string::npos) << r.out;

    // A missing argument ends with status 2, while a file that is refused ends with 1.
    r = darock("report </dev/null");
    EXPECT_NE(r.out.find("darock report: FILE is required"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("status=2"), std::string::npos) << r.out;

    r = darock("pattern site.dat --svg out.svg </dev/null");
    EXPECT_NE(r.out.find("status=0"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(dir / "out.svg"));
}

// Standard output that takes nothing: every command that writes to it fails with a message.
TEST_F(CliE2E, WritesToAFullStandardOutputFail) {
    for (std::string args :
         {"--version", "--help", "report site.dat", "report site.dat --format json"}) {
        // The darock helper would merge both streams, so the command is built here: errors go to
        // err.txt and only the program's output goes to /dev/full, where writes fail for lack of
        // space. The echo is outside that redirection, so the status still arrives in r.out.
        CommandResult r = run_command({"sh", "-c",
                                       "cd '" + dir.string() + "' && " + DAROCK_BINARY + " " +
                                           args + " 2>err.txt >/dev/full; echo \"status=$?\""});
        EXPECT_NE(r.out.find("status=1"), std::string::npos) << args << ": " << r.out;
        std::string err = slurp((dir / "err.txt").string());
        // rfind with position 0 tests for a prefix, so the message must be the first thing on
        // standard error.
        EXPECT_EQ(err.rfind("darock: cannot write", 0), 0u) << args << ": " << err;
    }
}

// Files that are no array data: the report and the picture refuse them, naming the line.
TEST_F(CliE2E, RefusedFilesNameTheLine) {
    // The first line passes as a location; the empty second line is where the tower count is
    // expected, hence "no number".
    std::ofstream(dir / "README.md", std::ios::binary) << "# darock\n\nA program.\n";
    std::ofstream(dir / "huge1.dat", std::ios::binary)
        << "Huge\r\n1\r\n1\r\n1e300\r\n0\r\n0\r\n0\r\n0\r\n45\r\n100\r\n0\r\n";
    struct Case {
        std::string args, err;
    };
    const Case cases[] = {
        {"report README.md",
         "darock: README.md: not a valid array data file (line 2, tower count: no number)\n"},
        {"pattern huge1.dat --svg h.svg",
         "darock: huge1.dat: not a valid array data file (line 4, field ratio of tower 1: "
         "outside -100 to 100)\n"},
    };
    for (const auto& c : cases) {
        CommandResult r = darock(c.args + " </dev/null");
        // Comparing the whole output also proves that no part of a report comes before the
        // message.
        EXPECT_EQ(r.out, c.err + "status=1\n") << c.args;
    }
    EXPECT_FALSE(fs::exists(dir / "h.svg"));
}

TEST_F(CliE2E, FileNamedAtStartIsLoaded) {
    if (!have_tmux()) GTEST_FAIL() << "tmux is needed for the end-to-end tests";
    Tmux t(80, 25, {DAROCK_BINARY, "site.dat"}, dir.string(), {"TERM=xterm-256color"});
    ASSERT_TRUE(t.wait_row(25, "<L>OC <D>A <M>P"));
    auto rows = t.capture();
    // Captured rows count from 0 and wait_row from 1, so rows[1] is screen row 2. The blank after
    // the name shows that it ends there.
    EXPECT_EQ(rows[1].substr(0, 21), "File Name : site.dat ");
    EXPECT_EQ(rows[2].substr(0, 19), "<L>OCATION: Hilltop");
    EXPECT_EQ(rows[6].substr(0, 36), "| FIELD RAT. |   1.000  |   0.500  |");
    EXPECT_EQ(rows[20].substr(0, 24), "| MP FLD | 100.0|  50.0|");
    EXPECT_EQ(rows[22].substr(0, 24), "| Vector |1.0000|1.0000|");
    t.type("q");
    ASSERT_TRUE(t.wait_row(25, "DO YOU REALLY WANT TO QUIT"));
    t.type("y");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST_F(CliE2E, RefusedFileAtStartGivesTheMessageThenTheEmptyScreen) {
    if (!have_tmux()) GTEST_FAIL() << "tmux is needed for the end-to-end tests";
    Tmux t(80, 25, {DAROCK_BINARY, "bad.dat"}, dir.string(), {"TERM=xterm-256color"});
    ASSERT_TRUE(t.wait_for(
        "!!! bad.dat: not a valid array data file (line 2: tower count not 0 to 6) !!!"));
    // No key is sent between the message and this wait, so the program has to reach the main
    // prompt by itself.
    ASSERT_TRUE(t.wait_row(25, "<L>OC <D>A <M>P"));
    auto rows = t.capture();
    EXPECT_EQ(rows[6],
              "| FIELD RAT. |          |          |          |          |          |          |");
    t.type("q");
    ASSERT_TRUE(t.wait_row(25, "DO YOU REALLY WANT TO QUIT"));
    t.type("y");
    // A file refused at start does not change the exit status, unlike in the report command.
    EXPECT_EQ(t.wait_exit(), 0);
}

}  // namespace
}  // namespace darock::e2e
