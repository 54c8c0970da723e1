// The guide in a real terminal: open it from the main prompt, page down, search a word,
// leave the search and the guide, and find the analysis screen as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "e2e/tmux.h"
#include "info/info_view.h"

namespace darock::e2e {
namespace {

// The first line from `from` on whose text holds `word` (upper-cased both), counting
// lines as the viewer does: one per row, and one more after the 79-character row.
int first_line_with(const std::string& word, int from) {
    std::string up;
    for (char c : word) up += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    int line = 0;
    for (int r = 0; r < 271; ++r) {
        std::string row = info::text[r];
        for (char& c : row) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (line >= from && row.find(up) != std::string::npos) return line;
        line += row.size() == 79 ? 2 : 1;
    }
    return -1;
}

TEST(InfoE2E, GuidePageDownSearchAndBack) {
    if (!have_tmux()) GTEST_FAIL() << "tmux is needed for the end-to-end tests";
    TempDir tmp;
    std::string dir = tmp.path.string();
    {
        // The terminal tmux emulates: its capture shows every cell it draws (a terminal
        // with back colour erase gets blank runs as erasures, which the capture leaves out).
        Tmux t(80, 25, {DAROCK_BINARY}, dir, {"TERM=tmux-256color"});
        ASSERT_TRUE(t.wait_row(25, "<L>OC <D>A <M>P")) << "main prompt never came";
        auto before = t.capture();
        std::string before_attrs = t.capture_looks();

        t.type("?");
        const std::string end = std::to_string(info::kGuideRows);
        ASSERT_TRUE(t.wait_row(25, "LC:0000/0" + end)) << "the guide did not open";
        auto rows = t.capture();
        EXPECT_NE(rows[0].find(info::title), std::string::npos);
        t.key("NPage");
        ASSERT_TRUE(t.wait_row(25, "LC:0023/0" + end));
        t.key("NPage");
        ASSERT_TRUE(t.wait_row(25, "LC:0046/0" + end));

        t.key("M-k");
        ASSERT_TRUE(t.wait_for("Key Word:"));
        const std::string word = "increment";
        int found = first_line_with(word, 46);
        ASSERT_GT(found, 46);
        int top = found + 23 <= info::kGuideRows ? found : info::kGuideRows - 22;
        char counter[24];
        std::snprintf(counter, sizeof counter, "LC:%04d/%04d", top, info::kGuideRows);
        t.type(word);
        t.key("Enter");
        // Its blanks show as shade characters, so look for one word of it.
        ASSERT_TRUE(t.wait_for("Enter")) << "no continue prompt";
        ASSERT_TRUE(t.wait_row(25, counter));
        rows = t.capture();
        // The found line stands on its row of the text area.
        EXPECT_EQ(rows[1 + found - top].substr(0, 20),
                  std::string(info::text[found]).substr(0, 20));

        t.key("Escape");
        ASSERT_TRUE(t.wait_for("Alt_K=Key_Word")) << "the legend did not come back";
        EXPECT_TRUE(t.wait_row(25, counter));
        t.key("Escape");
        ASSERT_TRUE(t.wait_row(25, "<L>OC <D>A <M>P")) << "the analysis screen did not come back";
        EXPECT_EQ(t.capture(), before);
        EXPECT_EQ(t.capture_looks(), before_attrs);

        t.type("q");
        ASSERT_TRUE(t.wait_row(25, "DO YOU REALLY WANT TO QUIT"));
        t.type("y");
        EXPECT_EQ(t.wait_exit(), 0);
    }
}

}  // namespace
}  // namespace darock::e2e
