// The guide viewer: the line table over the byte stream, the drawing of its four parts,
// the scrolling bounds, and the way back to the analysis screen.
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

// A text as the viewer reads it: each line ends in a NUL, then the end marker.
std::string stream_of(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) {
        s += l;
        s += '\0';
    }
    s += '\x03';
    return s;
}

// Lines named by their index, so a row shows which line stands on it.
std::vector<std::string> numbered(int n) {
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i) v.push_back("text line " + std::to_string(i));
    return v;
}

// The legend of row 25 as the user sees it: shade characters for its blanks.
std::string legend_shown(const std::string& counter) {
    std::string s = counter;
    const std::string rest =
        " PRESS:  Home  End  PgUp  PgDn  \x18  \x19  Alt_K=Key_Word  Esc=Quit   < >";
    for (char c : rest) s += (c == ' ') ? '\xB1' : c;
    return s;
}

TEST(LineTable, RealGuideGives273StartsWithTheShortRowsExtraLine) {
    // Exactly one row of the table is 79 characters; all others 80.
    int short_row = -1;
    for (int r = 0; r < info::kGuideRows - 1; ++r) {
        size_t n = std::strlen(info::text[r]);
        if (n == 79) {
            EXPECT_EQ(short_row, -1) << "a second 79-character row: " << r;
            short_row = r;
        } else {
            EXPECT_EQ(n, 80u) << "row " << r;
        }
    }
    ASSERT_GT(short_row, 0);
    EXPECT_EQ(info::text[info::kGuideRows - 1][0], '\x03');

    ScriptedBackend be;
    Console con(be);
    info::InfoView v(con);
    v.buf_ptr = &info::text[0][0];
    info::build_line_table(v);
    EXPECT_EQ(v.line_starts, info::kGuideRows + 1);
    EXPECT_EQ(v.no_bytes, 81 * (info::kGuideRows - 1));  // the rows of 81 bytes before the marker
    // Row r starts at 81 r. Up to the short row each row is one line; the short row's
    // second NUL (its 81st byte) starts an empty line, and every later row is one line
    // further on.
    for (int i = 0; i <= short_row; ++i) EXPECT_EQ(v.line_ptr[i], 81 * i) << i;
    EXPECT_EQ(v.line_ptr[short_row + 1], 81 * short_row + 80);
    for (int i = short_row + 2; i < info::kGuideRows; ++i)
        EXPECT_EQ(v.line_ptr[i], 81 * (i - 1)) << i;
    EXPECT_EQ(v.line_ptr[info::kGuideRows], 81 * (info::kGuideRows - 1));
}

TEST(LineTable, StopsAtTheMarkerAndAtAFullTable) {
    ScriptedBackend be;
    Console con(be);
    // Bytes after the marker are never scanned.
    std::string s = stream_of({"ab", "", "c"}) + std::string("de\0f\0", 5);
    info::InfoView v(con);
    v.buf_ptr = s.data();
    info::build_line_table(v);
    EXPECT_EQ(v.line_starts, 4);
    EXPECT_EQ(v.no_bytes, 6);  // "ab\0" "\0" "c\0" then the marker at 6
    EXPECT_EQ(v.line_ptr[1], 3);
    EXPECT_EQ(v.line_ptr[2], 4);
    EXPECT_EQ(v.line_ptr[3], 6);

    // 2500 lines: the table keeps 2000 starts and the last one becomes the end line.
    std::string big = stream_of(numbered(2500));
    info::InfoView w(con);
    w.buf_ptr = big.data();
    info::build_line_table(w);
    EXPECT_EQ(w.line_starts, info::kMaxLines);
    EXPECT_EQ(w.no_bytes, w.line_ptr[1999]);
}

TEST(Viewer, OpeningShowsTitleTopScreenfulLegendAndCounter) {
    Harness h;
    h.be.then([] {});
    h.run_routine([](App& a) { info_txt(a); });
    EXPECT_EQ(h.be.bells(), 2);
    // Row 1: shade everywhere, the 49-character title in columns 16 to 64 in blue.
    std::string title = info::title;
    ASSERT_EQ(title.size(), 49u);
    EXPECT_EQ(h.row(1), std::string(15, '\xB1') + title + std::string(16, '\xB1'));
    EXPECT_TRUE(h.run_attr(16, 1, 49, 1));
    EXPECT_TRUE(h.run_attr(1, 1, 15, kNormal));
    EXPECT_TRUE(h.run_attr(65, 1, 16, kNormal));
    // Rows 2 to 24: lines 0 to 22, which are rows 0 to 22 of the table.
    for (int y = 2; y <= 24; ++y) {
        EXPECT_EQ(h.row(y), std::string(info::text[y - 2])) << y;
        EXPECT_TRUE(h.run_attr(1, y, 80, kNormal)) << y;
    }
    // Row 25: the legend with the counter; letters reverse, blanks shaded in 7, the
    // waiting cell a blinking reverse block with the cursor on it.
    EXPECT_EQ(h.row(25), legend_shown(strprintf("LC:0000/%04d", info::kGuideRows)));
    const std::string legend = info::kLegend;
    for (int x = 1; x <= 80; ++x) {
        uint8_t want = legend[x - 1] == ' ' ? kNormal : kReverse;
        if (x == 79) want = kBlinkReverse;
        EXPECT_EQ(h.attr(x, 25), want) << "column " << x;
    }
    EXPECT_EQ(h.con.wherex(), 79);
    EXPECT_EQ(h.con.wherey(), 25);
}

// One key of the viewer: an extended code, or a plain byte.
struct Key {
    bool ext;
    uint8_t code;
};
Key X(uint8_t c) {
    return {true, c};
}
Key P(char c) {
    return {false, static_cast<uint8_t>(c)};
}

TEST(Viewer, ScrollingKeysKeepTheTopLineWithinItsBounds) {
    // 60 lines: end = 60, the last screenful starts at 38.
    const std::string text = stream_of(numbered(60));
    struct Case {
        std::string name;
        std::vector<Key> keys;
        int top;
        int extra_bells;  // beyond the two of the opening
    };
    std::vector<Key> down14(14, X(kDown));
    std::vector<Key> down37(37, X(kDown));
    auto plus = [](std::vector<Key> v, std::vector<Key> more) {
        v.insert(v.end(), more.begin(), more.end());
        return v;
    };
    const Case cases[] = {
        {"nothing", {}, 0, 0},
        {"Home at the top", {X(kHome)}, 0, 0},
        {"Up at the top", {X(kUp)}, 0, 0},
        {"End", {X(kEnd)}, 38, 0},
        {"End then Home", {X(kEnd), X(kHome)}, 0, 0},
        {"Down", {X(kDown)}, 1, 0},
        {"Down at the last screenful", {X(kEnd), X(kDown)}, 38, 0},
        {"Down onto the last screenful", plus(down37, {X(kDown)}), 38, 0},
        {"PgDn", {X(kPgDn)}, 23, 0},
        {"PgDn twice: 23 + 46 > 60", {X(kPgDn), X(kPgDn)}, 38, 0},
        {"PgDn from end - 46", plus(down14, {X(kPgDn)}), 37, 0},
        {"PgDn at the end", {X(kEnd), X(kPgDn)}, 38, 0},
        {"PgUp from 23", {X(kPgDn), X(kPgUp)}, 0, 0},
        {"PgUp from 24", {X(kPgDn), X(kDown), X(kPgUp)}, 1, 0},
        {"Up from the end", {X(kEnd), X(kUp)}, 37, 0},
        {"F1 beeps and redraws", {X(kDown), X(kF1)}, 1, 1},
        {"Ins beeps", {X(kIns)}, 0, 1},
        {"a letter beeps", {X(kDown), P('x'), P('\r')}, 1, 2},
    };
    for (const auto& c : cases) {
        Harness h;
        for (const Key& k : c.keys) {
            if (k.ext)
                h.be.ext(k.code);
            else
                h.be.type(std::string(1, static_cast<char>(k.code)));
        }
        h.run_routine([&](App& a) { info_txt(a, text.data()); });
        char counter[16];
        std::snprintf(counter, sizeof counter, "LC:%04d/0060", c.top);
        EXPECT_EQ(h.text(1, 25, 12), counter) << c.name;
        EXPECT_EQ(h.row(2), row80("text line " + std::to_string(c.top))) << c.name;
        // The rows below follow line by line; the marker line and below are blank.
        for (int y = 3; y <= 24; ++y) {
            int line = c.top + y - 2;
            std::string want = line < 60 ? row80("text line " + std::to_string(line)) : row80("");
            EXPECT_EQ(h.row(y), want) << c.name << " row " << y;
        }
        EXPECT_EQ(h.be.bells(), 2 + c.extra_bells) << c.name;
    }
}

TEST(Viewer, SixtyLinesEndOnTheBlankMarkerRow) {
    // A PgUp from 10 goes to 0 (and not below): reach 10 with ten Downs.
    const std::string text = stream_of(numbered(60));
    Harness h;
    for (int i = 0; i < 10; ++i) h.be.ext(kDown);
    h.be.then([&] { EXPECT_EQ(h.text(1, 25, 12), "LC:0010/0060"); });
    h.be.ext(kPgUp);
    h.be.then([&] { EXPECT_EQ(h.text(1, 25, 12), "LC:0000/0060"); });
    h.be.ext(kEnd);
    h.run_routine([&](App& a) { info_txt(a, text.data()); });
    EXPECT_EQ(h.row(23), row80("text line 59"));
    EXPECT_EQ(h.row(24), row80(""));  // the end line shows nothing
}

TEST(Viewer, ShortTextStaysAtTheTopAndBlanksBelowItsEnd) {
    // Five lines: End and PgDn must not scroll above line 0.
    const std::string text = stream_of(numbered(5));
    for (uint8_t key : {kEnd, kPgDn, kDown}) {
        Harness h;
        h.be.ext(key);
        h.run_routine([&](App& a) { info_txt(a, text.data()); });
        EXPECT_EQ(h.text(1, 25, 12), "LC:0000/0005") << int(key);
        EXPECT_EQ(h.row(6), row80("text line 4"));
        for (int y = 7; y <= 24; ++y) EXPECT_EQ(h.row(y), row80("")) << y;
    }
}

TEST(Viewer, TabsLongLinesAndStoredBytes) {
    const std::string long_line(90, 'L');
    std::string tab_at_end = std::string(77, '-') + "\tZ";
    // A byte above 127 is stored as it is.
    const std::string text = stream_of({"a\tb\t\tc", long_line, tab_at_end, "x\xC8y"});
    Harness h;
    h.run_routine([&](App& a) { info_txt(a, text.data()); });
    EXPECT_EQ(h.row(2), row80("a     b          c"));
    EXPECT_EQ(h.row(3), std::string(80, 'L'));          // cut at column 80
    EXPECT_EQ(h.row(4), std::string(77, '-') + "   ");  // the tab stops at column 80
    EXPECT_EQ(h.row(5), row80("x\xC8y"));
    EXPECT_EQ(h.row(6), row80(""));
}

TEST(Viewer, OpenedFromTheMainLoopAndLeftWithEscRestoresEveryCell) {
    for (char key : {'?', '/'}) {
        Harness h;
        Screen before;
        // Mark some cells the way data entry and increment mode do, then open the guide.
        h.be.then([&] {
            h.con.do_revers(16, 7, 8);
            h.con.do_blink(16, 7, 8);
            h.con.do_revers(11, 21, 6);
            before = h.screen();
        });
        h.be.type(std::string(1, key));
        bool in_viewer = false;
        h.be.then(
            [&] { in_viewer = h.text(1, 25, 12) == strprintf("LC:0000/%04d", info::kGuideRows); });
        h.be.ext(kPgDn).ext(kPgDn).type("x");
        h.be.type("\x1b");
        bool restored = false;
        h.be.then([&] {
            // Back at the main prompt: rows 1 to 24 exactly as before, attributes too.
            restored = true;
            for (int y = 1; y <= 24; ++y)
                for (int x = 1; x <= 80; ++x)
                    if (!(h.screen().at(x, y) == before.at(x, y))) {
                        ADD_FAILURE() << key << ": cell " << x << "," << y << " differs";
                        restored = false;
                        return;
                    }
        });
        h.run();
        EXPECT_TRUE(in_viewer) << key;
        EXPECT_TRUE(restored) << key;
        EXPECT_EQ(h.screen().attr_at(16, 7), kBlinkReverse);
        EXPECT_EQ(h.row(25).substr(0, 15), "<L>OC <D>A <M>P");
    }
}

TEST(Viewer, EscClearsTheScreenBeforeReturning) {
    Harness h;
    h.be.ext(kEnd).type("\x1b");
    EXPECT_TRUE(h.run_routine([](App& a) { EXPECT_EQ(info_txt(a), 0); }));
    for (int y = 1; y <= 25; ++y) {
        EXPECT_EQ(h.row(y), row80("")) << y;
        EXPECT_TRUE(h.run_attr(1, y, 80, kNormal)) << y;
    }
}

TEST(Viewer, RealGuideEndAndPageDownSteps) {
    // With the guide's info::kGuideRows lines End goes to info::kGuideRows - 22 (the last
    // screenful) and PgDn steps 23 lines at a time until the next step would pass it, then stops
    // there.
    const int end = info::kGuideRows - 22;
    const int steps = (end - 1) / 23;
    Harness h;
    std::vector<std::string> seen;
    for (int i = 0; i < steps + 2; ++i) {
        h.be.ext(kPgDn);
        h.be.then([&] { seen.push_back(h.text(1, 25, 12)); });
    }
    h.run_routine([](App& a) { info_txt(a); });
    ASSERT_EQ(seen.size(), static_cast<size_t>(steps + 2));
    for (int i = 0; i < steps; ++i)
        EXPECT_EQ(seen[static_cast<size_t>(i)],
                  strprintf("LC:%04d/%04d", 23 * (i + 1), info::kGuideRows))
            << i;
    EXPECT_EQ(seen[static_cast<size_t>(steps)], strprintf("LC:%04d/%04d", end, info::kGuideRows));
    EXPECT_EQ(seen[static_cast<size_t>(steps + 1)],
              strprintf("LC:%04d/%04d", end, info::kGuideRows));
    EXPECT_EQ(h.row(24), row80(""));  // the marker line on the last row
}

}  // namespace
}  // namespace darock
