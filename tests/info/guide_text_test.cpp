// The guide must be true of the program: what it quotes is what the program shows, its
// picture is the screen the program draws, and its worked example gives the numbers the
// program computes.
//
// Writing rule of the guide, relied on here: double quotes enclose only texts that the
// program itself shows (prompts, messages, labels), each on one row.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/increment.h"
#include "analysis/vector_calc.h"
#include "console/keys.h"
#include "entry/mp_entry.h"
#include "entry/tower_entry.h"
#include "files/files_menu.h"
#include "files/screen_dump.h"
#include "info/info_view.h"
#include "insight/pattern_view.h"
#include "model/layout.h"
#include "shell/main_loop.h"
#include "station/licence_view.h"
#include "station/reading_form.h"
#include "station/station_session.h"
#include "support/harness.h"

namespace darock {
namespace {

using testing::Harness;

std::vector<std::string> guide_rows() {
    std::vector<std::string> rows;
    for (int r = 0; r < info::kGuideRows - 1; ++r) rows.emplace_back(info::text[r]);
    return rows;
}

std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Every form in which the program shows a text: a format with a number is shown for the
// numbers 1 to 11 (tower and point numbers, counts plus one), one with a string with the
// string left out; trailing blanks and the backspaces that place the cursor dropped.
std::vector<std::string> shown_forms(const char* fmt) {
    std::vector<std::string> out;
    std::string f = fmt;
    while (!f.empty() && f.back() == '\b') f.pop_back();
    char buf[200];
    if (f.find("%s") != std::string::npos) {
        std::snprintf(buf, sizeof buf, f.c_str(), "");
        out.push_back(rtrim(buf));
    } else if (f.find('%') != std::string::npos) {
        for (int n = 1; n <= 11; ++n) {
            std::snprintf(buf, sizeof buf, f.c_str(), n);
            out.push_back(rtrim(buf));
        }
    } else {
        out.push_back(rtrim(f));
    }
    return out;
}

// The prompts and messages of the dialogues the guide describes.
const std::vector<const char*>& program_texts() {
    static const std::vector<const char*> texts = {
        kMainPrompt,          kQuitQuestion,         kClearQuestion,    kLocationPrompt,
        kTowerNoPrompt,       kTowerMenuPrompt,      kTowerFieldPrompt, kTowerPhasePrompt,
        kTowerAzimuthPrompt,  kTowerSpacingPrompt,   kMpNoPrompt,       kMpMenuPrompt,
        kMpAzimuthPrompt,     kMpFieldPrompt,        kIncrPrompt,       kFilesMenuPrompt,
        kSavePrompt,          kLoadPrompt,           kCannotOpenMsg,    kCannotSaveMsg,
        kNotValidMsg,         kDumpPrompt,           kTowerMissingMsg,  kMpMissingMsg,
        info::kKeyWordLabel,  info::kContinuePrompt, kPatternPrompt,    kFormSaveQuestion,
        kFormDiscardQuestion, kStationWaitMsg,       kUnsavedMsg,       kLicenceSaveQuestion,
    };
    return texts;
}

// Labels of the analysis screen the guide may quote; each is checked to be on it.
const std::vector<std::string> kLabels = {
    "File Name :", "<L>OCATION:", "<D>A TWR #", "<M>P #", "FIELD RAT.", "PHASE DEG.",
    "AZMTH DEG.",  "SPACE DEG.",  "MP AZ",      "MP FLD", "Vector",
};

// The analysis screen as the program draws it at start, main prompt on row 25.
Screen start_screen() {
    Harness h;
    h.be.then([] {});
    h.run();
    return h.screen();
}

TEST(GuideText, EveryQuotedTextIsOneTheProgramShows) {
    std::set<std::string> known;
    for (const char* t : program_texts())
        for (const auto& f : shown_forms(t)) known.insert(f);
    Screen s = start_screen();
    for (const auto& label : kLabels) {
        bool on_screen = false;
        for (int y = 1; y <= 24; ++y)
            on_screen = on_screen || s.row_text(y).find(label) != std::string::npos;
        EXPECT_TRUE(on_screen) << "label not on the analysis screen: " << label;
        known.insert(label);
    }
    auto rows = guide_rows();
    int quoted = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        const std::string& row = rows[r];
        size_t pos = 0;
        for (;;) {
            size_t open = row.find('"', pos);
            if (open == std::string::npos) break;
            size_t close = row.find('"', open + 1);
            ASSERT_NE(close, std::string::npos)
                << "unclosed quote in guide row " << r << ": " << row;
            std::string q = row.substr(open + 1, close - open - 1);
            EXPECT_TRUE(known.count(q))
                << "guide row " << r << " quotes \"" << q << "\", which the program never shows";
            ++quoted;
            pos = close + 1;
        }
    }
    EXPECT_GT(quoted, 20);
}

TEST(GuideText, EveryPromptOfTheProgramIsInTheGuide) {
    auto rows = guide_rows();
    for (const char* t : program_texts()) {
        bool found = false;
        for (const auto& f : shown_forms(t))
            for (const auto& row : rows) found = found || row.find(f) != std::string::npos;
        EXPECT_TRUE(found) << "the guide does not show: " << t;
    }
}

TEST(GuideText, PictureIsTheScreenTheProgramDraws) {
    auto rows = guide_rows();
    size_t top = 0;
    while (top < rows.size() && rows[top] != std::string(kTitleLine)) ++top;
    ASSERT_LT(top + 24, rows.size()) << "the picture's title row is missing";
    Screen s = start_screen();
    for (int y = 1; y <= 25; ++y) {
        std::string want = s.row_text(y);
        // The picture stands for any day: the date's columns hold its form.
        if (y == 2) want.replace(69, 10, "mm/dd/yyyy");
        EXPECT_EQ(rows[top + y - 1], want) << "picture row " << y;
    }
}

// The three "MP FLD ... Vector ..." rows of the worked example, as the guide prints them.
std::vector<std::string> example_rows() {
    std::vector<std::string> out;
    for (const auto& row : guide_rows())
        if (row.rfind("        MP FLD", 0) == 0) out.push_back(row);
    return out;
}

// "MP FLD  a b c  Vector  d e f" as the six cell texts of rows 21 and 23.
std::vector<std::string> cells_of(const std::string& row) {
    std::istringstream in(row);
    std::vector<std::string> words, cells;
    std::string w;
    while (in >> w) words.push_back(w);
    for (const auto& x : words)
        if (x != "MP" && x != "FLD" && x != "Vector") cells.push_back(x);
    return cells;
}

TEST(GuideText, WorkedExampleKeysGiveTheNumbersItShows) {
    auto shown = example_rows();
    ASSERT_EQ(shown.size(), 3u);
    // Worked out apart from the program (python3, rad = 57.295779520316): tower 1 is
    // 1.0 at 0 deg; tower 2 0.9 at -90 deg, azimuth 45, spacing 90. At MP azimuth a the
    // terms are 1 at 0 deg and 0.9 at 90 cos(45 - a) - 90 + step deg; the references
    // |E| are 1.9, 0.222962 and 0.837214 for 45, 195 and 290 deg.
    //   phase +2: 1.9 -> 0.9998; 0.222962 -> 1.1338; 0.837214 -> 1.0352
    //   phase -2: 0.9998, 0.8704, 0.9646
    //   field x 1.02: 1.0095, 0.9747, 1.0075
    // and each MP FLD is the base field (120, 15, 40) times its ratio, one decimal.
    const std::vector<std::vector<std::string>> independent = {
        {"120.0", "17.0", "41.4", "0.9998", "1.1338", "1.0352"},
        {"120.0", "13.1", "38.6", "0.9998", "0.8704", "0.9646"},
        {"121.1", "14.6", "40.3", "1.0095", "0.9747", "1.0075"},
    };
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(cells_of(shown[i]), independent[i]) << shown[i];

    // The keys of the example, as the guide tells them, through the whole program.
    Harness h;
    std::vector<std::vector<std::string>> seen;
    auto look = [&] {
        std::vector<std::string> c;
        for (int row : {kMpFldRow, kVectorRow})
            for (int m = 1; m <= 3; ++m) {
                std::string t = h.text(mp_x(m), row, 6);
                t.erase(0, t.find_first_not_of(' '));
                c.push_back(t);
            }
        // Reorder to fields then ratios, as the guide's rows read.
        seen.push_back(c);
    };
    h.be.type("L").type("KDAR 1230 kHz  Two tower DA").type("\r");
    h.be.type("D1\rF1\rP0\rA0\rS0\rT2\rF0.9\rP-90\rA45\rS90\r\r");
    h.be.type("M1\rA45\rF120\rM2\rA195\rF15\rM3\rA290\rF40\r\r");
    h.be.then(look);
    h.be.type("I").ext(kRight).type("P").ext(kUp).ext(kUp);
    h.be.then(look);
    h.be.ext(kDown).ext(kDown).ext(kDown).ext(kDown);
    h.be.then(look);
    h.be.type("\rRIF").ext(kUp).ext(kUp);
    h.be.then(look);
    h.run();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0],
              (std::vector<std::string>{"120.0", "15.0", "40.0", "1.0000", "1.0000", "1.0000"}));
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(seen[i + 1], cells_of(shown[i])) << "example step " << i + 4;
    EXPECT_EQ(h.text(tower_x(2), kFldRow, 8), "   0.918");
}

// The S screen that the guide shows for the readings of the worked example's step 4
// (120, 17.0, 41.4): tower 2's phase drifted 2 degrees. The guide's rows, from their
// first word, are the program's rows 5, 6 (the table) and 15 (the verdict).
TEST(GuideText, SolverScreenOfTheWorkedExampleIsWhatSShows) {
    auto rows = guide_rows();
    auto guide_row = [&](const std::string& start) {
        for (const auto& row : rows)
            if (size_t at = row.find(start); at != std::string::npos && at < 10)
                return rtrim(row.substr(at));
        return std::string();
    };
    const std::string head = guide_row("TOWER  FIELD DRIFT"), tower = guide_row("TWR 2  "),
                      verdict = guide_row("ONE CONTROL: TWR 2");
    ASSERT_EQ(verdict,
              "ONE CONTROL: TWR 2 PHASE +2.0 DEG \xF1"
              "0.3 DRIFTED - CORRECT BY -2.0 DEG");
    Harness h;
    std::vector<std::string> shown;
    h.be.type("D1\rF1\rP0\rA0\rS0\rT2\rF0.9\rP-90\rA45\rS90\r\r");
    h.be.type("M1\rA45\rF120\rM2\rA195\rF15\rM3\rA290\rF40\r\r");
    h.be.type("S\r120\r17.0\r41.4\r");
    h.be.then([&] {
        for (int y : {5, 6, kMessageRow}) shown.push_back(rtrim(h.row(y)));
    });
    h.run();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], head);
    EXPECT_EQ(shown[1], tower);
    EXPECT_EQ(shown[2], verdict);
}

}  // namespace
}  // namespace darock
