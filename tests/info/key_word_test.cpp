// Alt-K in the guide viewer: the key word entry, the forward search by word or line
// number, the found line's place and flash, and the continue prompt.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/keys.h"
#include "info/info_txt.h"
#include "info/info_view.h"
#include "support/harness.h"

namespace darock {
namespace {

using testing::Harness;
using testing::row80;

// 60 lines (end = 60, last screenful from 38) of words without digits, so that only the
// appended line number can match a typed number.
std::vector<std::string> fixture_lines() {
    std::vector<std::string> lines(60, "plain words only");
    lines[0] = "the guide begins here";
    lines[5] = "Alpha tower data";
    lines[6] = "more about alpha";
    lines[30] = "abcdefghijklmnopqrstuvwxyz";
    lines[50] = "omega near the end";
    lines[59] = "last alpha line";
    return lines;
}

std::string fixture() {
    std::string s;
    for (const auto& l : fixture_lines()) {
        s += l;
        s += '\0';
    }
    s += '\x03';
    return s;
}

struct SearchRun {
    std::string counter;       // columns 1 to 12 of row 25 at the end
    std::vector<int> flashed;  // screen rows shown in reverse video, in order
    int bells = 0;
    std::vector<int> pauses;
};

// Opens the viewer on the fixture, presses `before` (extended codes), then Alt-K, types
// `typed` key by key, then answers each continue prompt with the next of `answers`.
SearchRun search(const std::vector<uint8_t>& before, const std::string& typed,
                 const std::vector<std::string>& answers, Harness& h) {
    static const std::string text = fixture();
    SearchRun r;
    h.be.on_present = [&r](const Screen& s) {
        for (int y = 2; y <= 24; ++y) {
            bool all = true;
            for (int x = 1; x <= 80; ++x) all = all && s.attr_at(x, y) == kReverse;
            if (all) r.flashed.push_back(y);
        }
    };
    for (uint8_t k : before) h.be.ext(k);
    h.be.ext(kAltK);
    h.be.type(typed);
    for (const auto& a : answers) h.be.burst(a);
    h.run_routine([&](App& a) { info_txt(a, text.data()); });
    h.be.on_present = nullptr;
    r.counter = h.text(1, 25, 12);
    r.bells = h.be.bells();
    r.pauses = h.be.pauses();
    return r;
}

TEST(KeyWord, SearchesFromTheTopLineForwards) {
    struct Case {
        std::string name;
        std::vector<uint8_t> before;
        std::string typed;
        std::vector<std::string> answers;
        int top;
        std::vector<int> flashed;
    };
    const std::vector<uint8_t> down5(5, kDown);
    const Case cases[] = {
        {"lower case finds Alpha", {}, "alpha\r", {"\x1b"}, 5, {2}},
        {"upper case finds about", {}, "ABOUT\r", {"\x1b"}, 6, {2}},
        {"in the top line: no move", down5, "ALPHA\r", {"\x1b"}, 5, {2}},
        {"in the last screenful", {}, "omega\r", {"\x1b"}, 38, {14}},
        {"Enter finds the very next line", {}, "alpha\r", {"\r", "\x1b"}, 6, {2, 2}},
        {"Enter into the last screenful", {}, "alpha\r", {"\r", "\r", "\x1b"}, 38, {2, 2, 23}},
        {"Enter past the last match keeps it", {}, "alpha\r", {"\r", "\r", "\r"}, 38, {2, 2, 23}},
        {"an extended key continues twice",
         {},
         "alpha\r",
         {std::string("\0P", 2), "\x1b"},
         38,
         {2, 2, 23}},
        {"not found", {}, "zebra\r", {}, 0, {}},
        {"not found keeps the page", {kPgDn}, "zebra\r", {}, 23, {}},
        {"never wraps to line 0", {kEnd}, "about\r", {}, 38, {}},
        {"from the end finds the last line", {kEnd}, "Alpha\r", {"\x1b"}, 38, {23}},
        {"line number", {}, "20\r", {"\x1b"}, 20, {2}},
        {"line number in four digits", {}, "0020\r", {"\x1b"}, 20, {2}},
        {"line number in the last screenful", {}, "45\r", {"\x1b"}, 38, {9}},
        {"the end line by its number", {}, "60\r", {"\x1b"}, 38, {24}},
        {"line number above the top line", {kPgDn}, "10\r", {}, 23, {}},
        {"number larger than end", {}, "999\r", {}, 0, {}},
        {"number beyond 16 bits", {}, "99999999\r", {}, 0, {}},
        {"number then text", {}, "0005 a\r", {}, 0, {}},
        {"Esc at the entry", {kDown}, "\x1b", {}, 1, {}},
        {"Enter on an empty entry", {}, "\r", {}, 0, {}},
        {"Esc after typing", {}, "alp\x1b", {}, 0, {}},
        {"Backspace", {}, "alpx\bha\r", {"\x1b"}, 5, {2}},
    };
    for (const auto& c : cases) {
        Harness h;
        SearchRun r = search(c.before, c.typed, c.answers, h);
        char want[16];
        std::snprintf(want, sizeof want, "LC:%04d/0060", c.top);
        EXPECT_EQ(r.counter, want) << c.name;
        EXPECT_EQ(r.flashed, c.flashed) << c.name;
        // Opening: two bells; the way out of the search: one, whatever the way.
        EXPECT_EQ(r.bells, 3) << c.name;
        // Each flash is one blocking pause of 150 ms, after which the row is normal.
        EXPECT_EQ(r.pauses, std::vector<int>(c.flashed.size(), 150)) << c.name;
        for (int y = 2; y <= 24; ++y) EXPECT_TRUE(h.run_attr(1, y, 80, kNormal)) << c.name << y;
        // Row 25 is the legend again, with the counter.
        EXPECT_EQ(h.text(13, 25, 8), "\xB1PRESS:\xB1") << c.name;
        EXPECT_EQ(h.attr(79, 25), kBlinkReverse) << c.name;
        // The text area shows the top line on row 2.
        EXPECT_EQ(h.row(2), row80(fixture_lines()[c.top])) << c.name;
    }
}

TEST(KeyWord, PromptAndContinuePromptPositions) {
    struct Case {
        std::string typed;  // what is typed (the entry keeps at most 20)
        int prompt_col;     // 1-based column of the continue prompt
        int extra_bells;
    };
    const Case cases[] = {
        {"omega", 32, 0},
        // 20 characters: the prompt still fits, in columns 47 to 69.
        {"abcdefghijklmnopqrst", 47, 0},
        // A 21st character beeps and is not taken.
        {"abcdefghijklmnopqrstu", 47, 1},
        // Backspace works at the limit.
        {"abcdefghijklmnopqrst\bt", 47, 0},
    };
    for (const auto& c : cases) {
        Harness h;
        static const std::string text = fixture();
        h.be.ext(kAltK);
        h.be.then([&] {
            EXPECT_EQ(h.text(1, 25, 22), "LC:0000/0060\xB1Key Word:");
            EXPECT_TRUE(h.run_attr(14, 25, 9, kReverse));
            EXPECT_EQ(h.text(23, 25, 58), std::string(58, ' '));
            EXPECT_TRUE(h.run_attr(23, 25, 58, kNormal));
            EXPECT_EQ(h.con.wherex(), 24);
        });
        h.be.type(c.typed).type("\r");
        bool prompted = false;
        h.be.then([&] {
            prompted = true;
            std::string word = c.typed.substr(0, 20);
            if (c.typed.find('\b') != std::string::npos) word = "abcdefghijklmnopqrst";
            int n = static_cast<int>(word.size());
            EXPECT_EQ(h.text(24, 25, n), word) << c.typed;
            EXPECT_EQ(h.text(24 + n, 25, 3), "   ") << c.typed;
            EXPECT_EQ(c.prompt_col, 24 + n + 3);
            EXPECT_EQ(h.text(c.prompt_col, 25, 23),
                      "PRESS:\xB1"
                      "Enter\xB1or\xB1"
                      "Esc\xB1<\xB1>")
                << c.typed;
            for (int i = 0; i < 23; ++i) {
                bool blank = std::string(info::kContinuePrompt)[i] == ' ';
                EXPECT_EQ(h.attr(c.prompt_col + i, 25), blank ? kNormal : kReverse) << i;
            }
            EXPECT_EQ(h.con.wherex(), c.prompt_col + 21);  // the shade cell inside "< >"
        });
        h.be.type("\x1b");
        h.run_routine([&](App& a) { info_txt(a, text.data()); });
        EXPECT_TRUE(prompted) << c.typed;
        EXPECT_EQ(h.be.bells(), 3 + c.extra_bells) << c.typed;
    }
}

TEST(KeyWord, ArrowKeysAreDroppedBelowTheLimitAndBeepTwiceAtIt) {
    static const std::string text = fixture();
    struct Case {
        std::string name;
        std::vector<std::string> bursts;  // typed one after the other
        int top;
        int bells;
    };
    const std::string arrow("\0K", 2);  // Left arrow: its code 75 is a 'K'
    const Case cases[] = {
        {"below the limit: silent, not stored", {"al", arrow, "pha\r", "\x1b"}, 5, 3},
        // At the limit the zero byte beeps, then its code beeps as a key of its own.
        {"at the limit: two bells", {"abcdefghijklmnopqrst", arrow, "\r", "\x1b"}, 30, 5},
    };
    for (const auto& c : cases) {
        Harness h;
        h.be.ext(kAltK);
        for (const auto& b : c.bursts) h.be.burst(b);
        h.run_routine([&](App& a) { info_txt(a, text.data()); });
        char want[16];
        std::snprintf(want, sizeof want, "LC:%04d/0060", c.top);
        EXPECT_EQ(h.text(1, 25, 12), want) << c.name;
        EXPECT_EQ(h.be.bells(), c.bells) << c.name;
    }
}

TEST(GetString, BufferHoldsTheTextThenNulUpToTheLimit) {
    struct Case {
        std::string keys;
        std::string result;
        std::string echoed;  // columns 1 to 6 of row 25 afterwards
    };
    const Case cases[] = {
        {"ab\r", "ab", "ab    "},
        {"abc\x1b", "", "abc   "},  // Esc empties the result but leaves the echo
        {"ab\b\bx\r", "x", "x     "},
        {"\b\r", "", "      "},
        {std::string("a\x01\x7f\xe9"
                     "b\r"),
         "a\x7f"
         "b",
         "a\x7f"
         "b   "},
        {"abcdefg\r", "abcde", "abcde "},  // limit 5
    };
    for (const auto& c : cases) {
        Harness h;
        char buf[8];
        std::memset(buf, 'Z', sizeof buf);
        h.be.burst(c.keys);
        h.run_routine([&](App& a) {
            a.con.gotoxy(1, 25);
            info::get_string(a.con, buf, 5);
        });
        EXPECT_EQ(std::string(buf), c.result) << c.keys;
        for (size_t i = c.result.size(); i <= 5; ++i) EXPECT_EQ(buf[i], '\0') << c.keys << i;
        EXPECT_EQ(buf[6], 'Z') << "nothing beyond index limit is touched";
        EXPECT_EQ(h.text(1, 25, 6), c.echoed) << c.keys;
    }
}

}  // namespace
}  // namespace darock
