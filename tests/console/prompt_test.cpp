// The prompt toolkit on the scripted backend: what each kind of entry makes of the keys typed,
// the bells it rings and what it leaves on the command line.
#include "console/prompt.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/scripted_backend.h"

namespace darock {
namespace {

using namespace std::string_literals;

struct Keys {
    ScriptedBackend be;
    Console con{be};
    explicit Keys(const std::string& keys) {
        for (size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] == '\0')
                be.ext(static_cast<uint8_t>(keys[++i]));
            else
                be.type(std::string(1, keys[i]));
        }
    }
    std::string row25() const { return con.screen().row_text(25); }
};

// What the line editor gives back for each character set: the code page's letters kept as
// their bytes, as UTF-8 or dropped; DEL takes back as Backspace does; the limit counts the
// characters typed, and each key past it rings the bell.
TEST(Prompt, TheLineEditorsCharacterSets) {
    struct Case {
        std::string keys;
        int limit;
        EntryChars chars;
        std::optional<std::string> want;
        int bells;
    };
    const Case cases[] = {
        {"Caf\x82\r", 10, EntryChars::Cp437, "Caf\x82", 0},
        {"Caf\x82\r", 10, EntryChars::Cp437Utf8, "Caf\xc3\xa9", 0},
        {"Caf\x82\r", 10, EntryChars::Ascii, "Caf", 0},
        {"abc\x7f\x7f\x7f\x7f"
         "d\r",
         10, EntryChars::Ascii, "d", 0},
        {"\x82\x81x\x82\r", 3, EntryChars::Cp437Utf8, "\xc3\xa9\xc3\xbcx", 1},
        {"\x82\0Hz\x1b"s, 3, EntryChars::Cp437Utf8, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        Keys r(c.keys);
        EXPECT_EQ(read_line(r.con, c.limit, c.chars), c.want) << c.keys;
        EXPECT_EQ(r.be.bells(), c.bells) << c.keys;
        EXPECT_TRUE(r.be.script_done()) << c.keys;
    }
}

TEST(Prompt, WholeNumbersWithinTheRange) {
    struct Case {
        std::string keys;
        bool beep_blank;
        Typed want;
        long n;  // what n holds afterwards (it starts at -7)
        int bells;
    };
    const Case cases[] = {
        {"3\r", false, Typed::kNumber, 3, 0},
        {"4 \r", false, Typed::kNumber, 4, 0},      // a blank after a number
        {" 4\r", false, Typed::kBlank, -7, 0},      // one that starts with a blank is blank
        {"1\r", false, Typed::kNumber, 1, 0},       // the low end
        {"6\r", false, Typed::kNumber, 6, 0},       // the high end
        {"0\r", false, Typed::kOutOfRange, -7, 1},  // just below
        {"7\r", false, Typed::kOutOfRange, -7, 1},  // just above
        {"-2\r", false, Typed::kOutOfRange, -7, 1},
        {"2.5\r", false, Typed::kNotANumber, -7, 1},
        {"2x\r", false, Typed::kNotANumber, -7, 1},
        {"x\r", false, Typed::kNotANumber, -7, 1},
        {"\r", false, Typed::kBlank, -7, 0},
        {"   \r", false, Typed::kBlank, -7, 0},
        {"\r", true, Typed::kBlank, -7, 1},
        {"5\x1b", true, Typed::kAbandoned, -7, 0},
        {"9\b2\r", false, Typed::kNumber, 2, 0},                        // Backspace edits
        {"99999999999999999999\r", false, Typed::kOutOfRange, -7, 11},  // 10 typed, 10 bells
    };
    for (const Case& c : cases) {
        Keys r(c.keys);
        long n = -7;
        EXPECT_EQ(ask_whole(r.con, 1, 6, n, c.beep_blank), c.want) << c.keys;
        EXPECT_EQ(n, c.n) << c.keys;
        EXPECT_EQ(r.be.bells(), c.bells) << c.keys;
    }
}

TEST(Prompt, DecimalValuesAreNumbersAlone) {
    struct Case {
        std::string keys;
        Typed want;
        double v;  // starts at 42
        int bells;
    };
    const Case cases[] = {
        {"1.5\r", Typed::kNumber, 1.5, 0},      {"-180\r", Typed::kNumber, -180.0, 0},
        {"2e1 \r", Typed::kNumber, 20.0, 0},    {" 2\r", Typed::kBlank, 42.0, 1},
        {"1,5\r", Typed::kNotANumber, 42.0, 1}, {"1.5.5\r", Typed::kNotANumber, 42.0, 1},
        {"nan\r", Typed::kNotANumber, 42.0, 1}, {"\r", Typed::kBlank, 42.0, 1},
        {"3\x1b", Typed::kAbandoned, 42.0, 0},
    };
    for (const Case& c : cases) {
        Keys r(c.keys);
        double v = 42.0;
        EXPECT_EQ(ask_decimal(r.con, v), c.want) << c.keys;
        EXPECT_EQ(v, c.v) << c.keys;
        EXPECT_EQ(r.be.bells(), c.bells) << c.keys;
    }
}

TEST(Prompt, YesOrNoTakesOneKeyAndEchoesIt) {
    struct Case {
        std::string keys;
        YesNo want;
        char echo;  // between the brackets
    };
    const Case cases[] = {
        {"y", YesNo::kYes, 'y'},   {"Y", YesNo::kYes, 'Y'}, {"n", YesNo::kNo, 'n'},
        {"x", YesNo::kNo, 'x'},    {"\r", YesNo::kNo, ' '}, {"\x1b", YesNo::kEscape, ' '},
        {"\0H"s, YesNo::kNo, ' '},  // an arrow is read whole: no stray 'H' waits after it
    };
    const std::string q = "DO IT <Y>es or <N>o? < >";
    for (const Case& c : cases) {
        Keys r(c.keys);
        bool warned = false;
        EXPECT_EQ(yes_or_no(r.con, q, [&] { warned = r.row25().rfind(q, 0) == 0; }), c.want)
            << c.keys;
        EXPECT_TRUE(warned) << "the question stands before the key is read";
        EXPECT_EQ(r.row25()[q.size() - 2], c.echo) << c.keys;
        EXPECT_EQ(r.be.bells(), 1);
        EXPECT_TRUE(r.be.script_done()) << c.keys;
    }
}

TEST(Prompt, ErrorMessagesFitTheLineAndPause) {
    const std::string long_marked = "!!! " + std::string(90, 'a') + " !!!";
    const std::string long_plain(90, 'b');
    struct Case {
        std::string text, shown;
    };
    const Case cases[] = {
        {"!!! CANNOT OPEN FILE !!!", "!!! CANNOT OPEN FILE !!!"},
        {long_marked, "!!! " + std::string(71, 'a') + " !!!"},
        {long_plain, std::string(79, 'b')},
    };
    for (const Case& c : cases) {
        Keys r("");
        r.con.gotoxy(1, 25);
        r.con.puts("old text");
        error_pause(r.con, c.text);
        std::string want = c.shown;
        want.resize(80, ' ');
        EXPECT_EQ(r.row25(), want);
        EXPECT_EQ(r.be.bells(), 1);
        EXPECT_EQ(r.be.pauses(), std::vector<int>{kMessagePauseMs});
    }
}

TEST(Prompt, PromptLineRunsInReverse) {
    Keys r("");
    r.con.gotoxy(1, 25);
    r.con.puts(std::string(79, 'z'));
    prompt_line(r.con, "TOWER # (1 to 3):", 24);
    EXPECT_EQ(r.row25().substr(0, 25), "TOWER # (1 to 3):        ");
    EXPECT_EQ(r.con.screen().attr_at(24, 25), kReverse);
    EXPECT_EQ(r.con.screen().attr_at(25, 25), kNormal);
    EXPECT_EQ(r.con.wherex(), 18);
}

}  // namespace
}  // namespace darock
