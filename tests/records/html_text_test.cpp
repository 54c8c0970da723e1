/*
 * Checks the helpers that put outside text and times into a report: escaping for HTML, escaping
 * for a CSS string, and turning a day number into a date and minute.
 */
#include "records/html_text.h"

#include <gtest/gtest.h>

namespace darock {
namespace {

TEST(HtmlText, EscapesMarkupAndMendsBytes) {
    struct Case {
        // std::string rather than a char pointer, because one input holds a NUL and needs its
        // explicit length of 3.
        std::string in, out;
    } cases[] = {
        {"<script>alert('x')</script>", "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
        {"A & B \"C\"", "A &amp; B &quot;C&quot;"},
        {"caf\xC3\xA9 \xC2\xB1 \xE2\x82\xAC \xF0\x9F\x93\xBB",
         "caf\xC3\xA9 \xC2\xB1 \xE2\x82\xAC \xF0\x9F\x93\xBB"},
        {"tab\tand\nline", "tab\tand\nline"},
        // A lone continuation byte, a cut sequence, an overlong '/', a surrogate, a NUL, a
        // C1 control: each bad byte one U+FFFD.
        {"a\x80z", "a\xEF\xBF\xBDz"},
        {"a\xC3", "a\xEF\xBF\xBD"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {std::string("a\0b", 3),
         "a\xEF\xBF\xBD"
         "b"},
        {"\x1B[2J\xC2\x85", "\xEF\xBF\xBD[2J\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) EXPECT_EQ(html_escape(c.in), c.out) << c.in;
}

TEST(HtmlText, CssStringCannotLeaveTheStyleElement) {
    std::string s = css_string("K\"X</style><script>\\");
    EXPECT_EQ(s.find('"'), std::string::npos);
    EXPECT_EQ(s.find('<'), std::string::npos);
    EXPECT_EQ(s.find('>'), std::string::npos);
    // The space after each hex code ends the CSS escape; without it, a following hex digit would
    // be read as part of the code.
    EXPECT_EQ(s, "K\\22 X\\3c /style\\3e \\3c script\\3e \\5c ");
    EXPECT_EQ(css_string("DAY \xC2\xB7 2026"), "DAY \xC2\xB7 2026");
    EXPECT_EQ(css_string("a\nb"), "a b");
}

TEST(HtmlText, MinuteText) {
    // 2026-12-31T23:58 plus 3 minutes crosses the year.
    EXPECT_EQ(minute_text(20818.0 + (23 * 60 + 58 + 3) / 1440.0), "2027-01-01T00:01");
    EXPECT_EQ(minute_text(20818.0), "2026-12-31T00:00");
}

}  // namespace
}  // namespace darock
