#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/keys.h"
#include "console/scripted_backend.h"

namespace darock {
namespace {

struct Entry {
    bool entered;        // get_kybrd's result: false after Esc
    std::string buffer;  // inputs[0 .. limit-1]
    bool terminated;     // inputs[limit] == 0
    int bells;
    std::string echo;  // row 25 from the entry's first column, `limit` + 2 wide
};

// Types `keys` (each byte its own key press; "\0H" is the Up arrow) into an entry of
// `limit` characters echoed from column 5 of row 25.
Entry enter(const std::string& keys, int limit, EntryChars chars = EntryChars::Ascii) {
    ScriptedBackend be;
    Console con(be);
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == '\0') {
            be.ext(static_cast<uint8_t>(keys[++i]));
        } else {
            be.type(std::string(1, keys[i]));
        }
    }
    std::string buf(100, 'Z');
    con.gotoxy(5, 25);
    bool entered = get_kybrd(con, buf.data(), limit, chars);
    return {entered, buf.substr(0, limit), buf[limit] == '\0', be.bells(),
            con.screen().row_text(25).substr(4, limit + 2)};
}

TEST(GetKybrd, EntriesAndTheirEcho) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string keys;
        int limit;
        std::string buffer;
        int bells;
        std::string echo;
    };
    const Case cases[] = {
        {"enter at once", "\r", 10, "          ", 0, "            "},
        {"typed and padded", "45.5\r", 10, "45.5      ", 0, "45.5        "},
        {"backspace edits", "12\b3\r", 10, "13        ", 0, "13          "},
        {"backspace at 0 is silent", "\b\b7\r", 4, "7   ", 0, "7     "},
        {"exactly the limit", "abcd\r", 4, "abcd", 0, "abcd  "},
        {"bell past the limit", "abcdef\r", 4, "abcd", 2, "abcd  "},
        {"backspace at the limit", "abcdX\bY\r", 4, "abcY", 1, "abcY  "},
        {"controls silent with room",
         "a\t\x01\x02"
         "b\r",
         4, "ab  ", 0, "ab    "},
        {"controls bell at limit", "abcd\t\x01\r", 4, "abcd", 2, "abcd  "},
        {"high bytes silent with room",
         "a\xe9\xff"
         "b\r",
         4, "ab  ", 0, "ab    "},
        {"arrow ignored with room", "a\0Hb\r"s, 4, "ab  ", 0, "ab    "},
        {"arrow bells twice at limit", "abcd\0H\r"s, 4, "abcd", 2, "abcd  "},
        {"leading blank kept", " 12\r", 10, " 12       ", 0, " 12         "},
    };
    for (const auto& c : cases) {
        Entry e = enter(c.keys, c.limit);
        EXPECT_TRUE(e.entered) << c.name;
        EXPECT_EQ(e.buffer, c.buffer) << c.name;
        EXPECT_TRUE(e.terminated) << c.name;
        EXPECT_EQ(e.bells, c.bells) << c.name;
        EXPECT_EQ(e.echo, c.echo) << c.name;
    }
}

TEST(GetKybrd, EchoKeepsCellAttributesAndCursorFollows) {
    ScriptedBackend be;
    Console con(be);
    be.type("ab\r");
    con.gotoxy(1, 25);
    con.rev_printf("P:");
    con.puts(" ");
    con.do_revers(4, 25, 1);
    char buf[11];
    ASSERT_TRUE(get_kybrd(con, buf, 10));
    EXPECT_EQ(con.screen().attr_at(4, 25), kReverse);  // plain echo keeps the cell's look
    EXPECT_EQ(con.screen().attr_at(5, 25), kNormal);
    EXPECT_EQ(con.wherex(), 6);
}

// Esc abandons the entry wherever it comes: the result is false and the buffer keeps
// what it held before, even when the limit was reached or everything was erased.
TEST(GetKybrd, EscAbandonsTheEntryAndLeavesTheBuffer) {
    for (const char* keys : {"\x1b", "12\x1b", "abcd\x1b", "abcdef\x1b", "ab\b\b\x1b"}) {
        Entry e = enter(keys, 4);
        EXPECT_FALSE(e.entered) << keys;
        EXPECT_EQ(e.buffer, "ZZZZ") << keys;
        EXPECT_EQ(e.terminated, false) << keys;
    }
}

// The location takes the letters of code page 437: the byte for a typed u with diaeresis
// (0x81) and for e acute (0x82) are kept and echoed; other entries drop them.
TEST(GetKybrd, Cp437LettersOnlyWhereAsked) {
    Entry loc = enter("Z\x81rich \x82\xe1\r", 10, EntryChars::Cp437);
    EXPECT_TRUE(loc.entered);
    EXPECT_EQ(loc.buffer, "Z\x81rich \x82\xe1 ");
    EXPECT_EQ(loc.echo.substr(0, 9), "Z\x81rich \x82\xe1");
    Entry num = enter(
        "1\x81\x82"
        "2\r",
        4);
    EXPECT_EQ(num.buffer, "12  ");
}

}  // namespace
}  // namespace darock
