// The README's station walk-through, run as written: every command of the indented block under
// "The station logbook", from the top of a fresh tree holding only the build's example station,
// with its documented exit status ("# exit N" in its comment, 0 otherwise). Only the program's
// path is put in place of ./build/darock; the screen's line runs in tmux and is quit.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tmux.h"

namespace darock::e2e {
namespace {

namespace fs = std::filesystem;

struct Step {
    std::string line;
    std::vector<std::string> argv;
    int status = 0;
};

// The words of a command line: blanks separate them, double quotes hold blanks, and " #"
// starts the comment.
std::vector<std::string> words(const std::string& command) {
    std::vector<std::string> out;
    std::string word;
    bool in_word = false, quoted = false;
    for (char c : command) {
        if (c == '"') {
            quoted = !quoted;
            in_word = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (in_word) out.push_back(word);
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word) out.push_back(word);
    return out;
}

std::vector<Step> walkthrough(const std::string& readme) {
    std::istringstream in(readme);
    std::string line;
    bool in_section = false, in_block = false;
    std::vector<Step> steps;
    const std::regex exit_re("#.*\\bexit ([0-9]+)");
    while (std::getline(in, line)) {
        if (line.rfind("## ", 0) == 0) {
            if (in_section) break;
            in_section = line == "## The station logbook";
            continue;
        }
        if (!in_section) continue;
        bool indented = line.rfind("    ", 0) == 0;
        if (!indented && in_block) break;  // the block has ended
        if (!indented) continue;
        in_block = true;
        Step s;
        s.line = line;
        size_t hash = line.find(" #");
        s.argv = words(line.substr(0, hash));
        std::smatch m;
        if (hash != std::string::npos) {
            std::string comment = line.substr(hash);
            if (std::regex_search(comment, m, exit_re)) s.status = std::stoi(m[1]);
        }
        steps.push_back(s);
    }
    return steps;
}

TEST(ReadmeWalkthrough, EveryCommandRunsWithItsDocumentedStatus) {
    std::vector<Step> steps = walkthrough(slurp(DAROCK_README));
    ASSERT_GE(steps.size(), 2u) << "no walk-through found in the README";
    TempDir dir;
    fs::create_directory(dir.path / "build");
    fs::copy_file(DAROCK_EXAMPLE_STATION, dir.path / "build" / "KDAR-example.darock");
    int screens = 0;
    for (Step& s : steps) {
        ASSERT_FALSE(s.argv.empty()) << s.line;
        ASSERT_EQ(s.argv[0], "./build/darock")
            << "the walk-through calls the built program: " << s.line;
        s.argv[0] = DAROCK_BINARY;
        if (s.argv.size() == 2) {
            // The screen with a station file: its first pattern, then quit.
            if (!have_tmux()) GTEST_FAIL() << "tmux is needed for the end-to-end tests";
            ++screens;
            Tmux t(80, 25, s.argv, dir.path.string(), {"TERM=xterm-256color"});
            ASSERT_TRUE(t.wait_row(3, "<L>OCATION: KDAR  DAY")) << s.line;
            ASSERT_TRUE(t.wait_row(25, "<L>OC <D>A <M>P")) << s.line;
            t.type("o");
            ASSERT_TRUE(t.wait_for("LOGBOOK  KDAR")) << s.line;
            t.key("Escape");
            ASSERT_TRUE(t.wait_row(25, "<L>OC <D>A <M>P")) << s.line;
            t.type("q");
            ASSERT_TRUE(t.wait_row(25, "DO YOU REALLY WANT TO QUIT")) << s.line;
            t.type("y");
            EXPECT_EQ(t.wait_exit(), s.status) << s.line;
            continue;
        }
        CommandResult r = run_command(s.argv, dir.path.string());
        EXPECT_EQ(r.status, s.status) << s.line << "\n" << r.out;
    }
    EXPECT_EQ(screens, 1) << "the walk-through ends in the program itself";
    // What the commands left: the array file, the new station, the trend's picture.
    EXPECT_TRUE(fs::exists(dir.path / "KDAR.dat"));
    EXPECT_TRUE(fs::exists(dir.path / "KDAR.darock"));
    EXPECT_TRUE(fs::exists(dir.path / "trend.svg"));
}

std::string one_line(const std::string& text) {
    return std::regex_replace(text, std::regex("\\s+"), " ");
}

// The frequency of the example station is the one its file holds, and the README and the
// user guide say the same.
TEST(ReadmeWalkthrough, OneFrequencyForTheExampleStation) {
    CommandResult show =
        run_command({DAROCK_BINARY, "station", "show", DAROCK_EXAMPLE_STATION, "--format", "json"});
    ASSERT_EQ(show.status, 0);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(show.out, m, std::regex("\"freq_khz\": ([0-9.]+)")));
    std::string khz = std::to_string(static_cast<int>(std::stod(m[1])));
    std::string readme = one_line(slurp(DAROCK_README));
    EXPECT_NE(readme.find("KDAR on " + khz + " kHz"), std::string::npos) << khz;
    std::string guide = one_line(slurp(DAROCK_GUIDE));
    EXPECT_NE(guide.find("KDAR " + khz + " kHz"), std::string::npos) << khz;
    const std::regex freq_re("(--freq|KDAR) ([0-9]+)");
    for (const std::string* text : {&readme, &guide})
        for (auto it = std::sregex_iterator(text->begin(), text->end(), freq_re);
             it != std::sregex_iterator(); ++it)
            EXPECT_EQ((*it)[2].str(), khz) << (*it)[0].str();
}

// Every key of the main prompt has its row in the README's key tables.
TEST(ReadmeWalkthrough, TheKeyTablesNameEveryKey) {
    std::string readme = slurp(DAROCK_README);
    for (const char* key : {"L", "D", "M", "I", "R", "F", "S", "P", "T", "? or /", "C", "V",
                            "Q, Esc or Enter", "O", "N", "G", "E", "W"})
        EXPECT_NE(readme.find(std::string("\n| ") + key + " |"), std::string::npos) << key;
}

}  // namespace
}  // namespace darock::e2e
