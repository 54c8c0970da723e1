// Entries as a real terminal sends them: accented letters in the location, Esc leaving an
// entry, and the unsaved-changes warning before quitting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/tmux.h"

namespace darock::e2e {
namespace {

const std::vector<std::string> kEnv = {"TERM=xterm-256color", "LANG=C.UTF-8", "LC_ALL=C.UTF-8"};
const std::string kMain = "<L>OC <D>A <M>P";

TEST(EntryE2E, AccentedLocationIsSavedAsCodePage437AndEscKeepsIt) {
    if (!have_tmux()) GTEST_FAIL() << "tmux is needed for the end-to-end tests";
    TempDir dir;
    Tmux t(80, 25, {DAROCK_BINARY}, dir.path.string(), kEnv);
    ASSERT_TRUE(t.wait_row(25, kMain));
    t.type("L");
    ASSERT_TRUE(t.wait_row(25, "DA Location:"));
    t.type("Z\u00fcrich Caf\u00e9");  // typed as UTF-8
    t.key("Enter");
    ASSERT_TRUE(t.wait_row(25, kMain));
    ASSERT_TRUE(t.wait_for("Z\u00fcrich Caf\u00e9"));
    // A second entry left with Esc: the location stays.
    t.type("L");
    ASSERT_TRUE(t.wait_row(25, "DA Location:"));
    t.type("Other");
    t.key("Escape");
    ASSERT_TRUE(t.wait_row(25, kMain));
    // The quit question warns of the unsaved location; N goes back.
    t.type("q");
    ASSERT_TRUE(t.wait_for("!!! UNSAVED CHANGES !!!"));
    t.type("n");
    ASSERT_TRUE(t.wait_row(25, kMain));
    t.type("F");
    ASSERT_TRUE(t.wait_row(25, "PRESS: <1>"));
    t.type("3");
    ASSERT_TRUE(t.wait_row(25, "SAVE to FILENAME"));
    t.type("z.dat");
    t.key("Enter");
    ASSERT_TRUE(t.wait_row(25, "PRESS: <1>"));
    t.key("Enter");
    ASSERT_TRUE(t.wait_row(25, kMain));
    const std::string bytes = slurp(dir / "z.dat");
    EXPECT_EQ(bytes.substr(0, 12), "Z\x81rich Caf\x82 ") << bytes.substr(0, 20);
    // Saved: the quit question no longer warns.
    t.type("q");
    ASSERT_TRUE(t.wait_row(25, "DO YOU REALLY WANT TO QUIT"));
    bool warned = false;
    for (const auto& row : t.capture()) warned |= row.find("UNSAVED") != std::string::npos;
    EXPECT_FALSE(warned);
    t.type("y");
    EXPECT_EQ(t.wait_exit(), 0);
}

}  // namespace
}  // namespace darock::e2e
