// The plain-text copy of screen rows 1 to 24.
#include "files/screen_dump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/analysis_screen.h"
#include "files/files_menu.h"
#include "model/layout.h"
#include "support/harness.h"
#include "support/temp_files.h"

namespace darock {
namespace {

namespace fs = std::filesystem;
using testing::Harness;
using testing::row80;
using testing::slurp;
using testing::spit;
using testing::TempDir;

// The analysis screen with a few cells that matter to a dump: a full block (0xDB) and a
// box corner (0xDA) as code page 437 bytes, trailing text on row 24, and a command line
// that must stay out of the file.
void paint(App& app) {
    draw_analysis_screen(app);
    app.con.screen().at(5, 15).ch = 0xDB;
    app.con.screen().at(80, 15).ch = 0xDA;
    app.con.gotoxy(1, 25);
    app.con.puts("ROW 25 IS NOT IN THE FILE");
    app.con.gotoxy(1, 25);
}

// The dump's name has room for 24 characters: the tests work in their directory.
struct InDir {
    std::filesystem::path saved = std::filesystem::current_path();
    explicit InDir(const TempDir& d) { std::filesystem::current_path(d.path); }
    ~InDir() { std::filesystem::current_path(saved); }
};

TEST(ScreenDump, WritesRows1To24As80BytesAndCrLf) {
    TempDir dir;
    InDir in(dir);
    Harness h;
    std::string name = "scrn.txt";
    bool prompt_ok = false;
    h.be.then([&] {
        prompt_ok = h.row(25) == row80("SAVE TO <DR:FILENAME.EXT>: ") &&
                    h.run_attr(1, 25, 80, kNormal) && h.con.wherex() == 28;
    });
    h.be.type(name).type("\r");
    ASSERT_TRUE(h.run_routine([](App& a) {
        paint(a);
        save_scrn_to_disk(a);
    }));
    EXPECT_TRUE(prompt_ok);
    std::string bytes = slurp(name);
    ASSERT_EQ(bytes.size(), 1968u);  // 24 x (80 + 2)
    for (int y = 1; y <= 24; ++y) {
        std::string line = bytes.substr(static_cast<std::size_t>(y - 1) * 82, 82);
        EXPECT_EQ(line.substr(80), "\r\n") << "row " << y;
        EXPECT_EQ(line.substr(0, 80), h.row(y)) << "row " << y;
    }
    // Row 15 (offset 14 * 82): column 5 is the byte 0xDB itself, column 80 0xDA.
    EXPECT_EQ(static_cast<unsigned char>(bytes[14 * 82 + 4]), 0xDB);
    EXPECT_EQ(static_cast<unsigned char>(bytes[14 * 82 + 79]), 0xDA);
    EXPECT_EQ(bytes.substr(3 * 82, 80),
              "+------------+----------+----------+----------+----------+----------+----------+");
    EXPECT_EQ(bytes.find("ROW 25"), std::string::npos);
    EXPECT_EQ(h.be.bells(), 0);
    EXPECT_TRUE(h.be.pauses().empty());
    EXPECT_EQ(h.row(25), std::string(80, ' '));
    EXPECT_EQ(h.con.wherex(), 80);
    EXPECT_EQ(h.con.wherey(), 24);
    // The copy changed no cell of the screen.
    EXPECT_EQ(h.screen().at(5, 15).ch, 0xDB);
}

TEST(ScreenDump, SavingAgainReplacesTheFile) {
    TempDir dir;
    InDir in(dir);
    std::string name = "sub/scrn.txt";  // a path works as well
    fs::create_directory("sub");
    spit(name, std::string(5000, 'x'));
    Harness h;
    h.be.type(name).type("\r");
    ASSERT_TRUE(h.run_routine([](App& a) {
        paint(a);
        save_scrn_to_disk(a);
    }));
    EXPECT_EQ(slurp(dir / name).size(), 1968u);
    // Only the file itself in its directory: no temporary file left.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path / "sub"), fs::directory_iterator()), 1);
}

TEST(ScreenDump, AnEmptyEntryCancelsSilently) {
    for (const char* typed : {"", " x.txt"}) {
        TempDir dir;
        Harness h;
        bool returned;
        {
            InDir in(dir);
            h.be.type(typed).type("\r");
            returned = h.run_routine([](App& a) {
                paint(a);
                save_scrn_to_disk(a);
            });
        }
        EXPECT_TRUE(returned);
        EXPECT_EQ(dir.entries(), 0) << typed;
        EXPECT_EQ(h.be.bells(), 0) << typed;
        EXPECT_TRUE(h.be.pauses().empty());
        // The prompt and the entry stay until the caller redraws the row.
        EXPECT_EQ(h.text(1, 25, 27 + std::string(typed).size()),
                  "SAVE TO <DR:FILENAME.EXT>: " + std::string(typed));
    }
}

TEST(ScreenDump, FailuresShowTheirMessageWithTheBellAndThePause) {
    struct Case {
        std::string name;
        std::string message;  // as it stands on row 25 during the pause
    };
    const Case cases[] = {
        // The entry padded to 24, so " !!" falls in columns 44 to 46.
        {"/no/such/dir/x.txt", "!! CANNOT SAVE TO: /no/such/dir/x.txt       !!"},
        {"/dev/full", "!! FILE/DEVICE ERROR !! "},
    };
    for (const auto& c : cases) {
        Harness h;
        std::vector<Screen> shots;
        h.be.on_present = [&](const Screen& s) { shots.push_back(s); };
        h.be.type(c.name).type("\r");
        ASSERT_TRUE(h.run_routine([](App& a) {
            paint(a);
            save_scrn_to_disk(a);
        }));
        ASSERT_FALSE(shots.empty());
        const Screen& during = shots.back();  // presented by the pause
        EXPECT_EQ(during.row_text(25), row80(c.message)) << c.name;
        for (int x = 1; x <= static_cast<int>(c.message.size()); ++x)
            EXPECT_EQ(during.attr_at(x, 25), kReverse) << c.name << " column " << x;
        EXPECT_EQ(h.be.bells(), 1) << c.name;
        EXPECT_EQ(h.be.pauses(), std::vector<int>{3000}) << c.name;
        // Rows 1 to 24 are not written over.
        EXPECT_EQ(
            h.row(4),
            "+------------+----------+----------+----------+----------+----------+----------+");
        EXPECT_EQ(
            h.row(24),
            "+--------+------+------+------+------+------+------+------+------+------+------+");
    }
}

TEST(ScreenDump, FromTheFilesMenuTheMessageIsHeldBeforeTheMenuComesBack) {
    Harness h;
    std::vector<std::string> row25;
    h.be.on_present = [&](const Screen& s) { row25.push_back(s.row_text(25)); };
    h.be.type("1").type("/no/such/dir/x.txt").type("\r").type("\r");
    ASSERT_TRUE(h.run_routine([](App& a) {
        draw_analysis_screen(a);
        files(a);
    }));
    // The message was presented before the pause, and the pause came before the menu.
    auto msg = std::find(row25.begin(), row25.end(),
                         row80("!! CANNOT SAVE TO: /no/such/dir/x.txt       !!"));
    ASSERT_NE(msg, row25.end());
    EXPECT_EQ(h.be.pauses(), std::vector<int>{3000});
    EXPECT_EQ(h.text(1, 25, 6), "PRESS:");
}

}  // namespace
}  // namespace darock
