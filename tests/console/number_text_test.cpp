/*
 * Table-driven checks of the text-to-number readers. The two leading readers accept a number at
 * the front of a text and ignore what follows, while the two entry readers demand that nothing but
 * blanks surround it. Each loop streams the input text into its failure messages, so a failing row
 * can be told from the others.
 */
#include "console/number_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace darock {
namespace {

// `end` is the offset just past the number, leading blanks included: "  -1.5  " gives 2 + 4 = 6.
// An exponent without digits is left unread, so "1e+" ends at 1. Overflow still counts as found,
// with an infinite value.
TEST(NumberText, LeadingNumberAndWhereItEnds) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* text;
        bool found;
        double value;
        size_t end;
    };
    const Case cases[] = {
        {"45", true, 45.0, 2},   {"  -1.5  ", true, -1.5, 6}, {"+90", true, 90.0, 3},
        {"\t2", true, 2.0, 2},   {"1.", true, 1.0, 2},        {".5", true, 0.5, 2},
        {"1e2", true, 100.0, 3}, {"1E-2x", true, 0.01, 4},    {"1e", true, 1.0, 1},
        {"1e+", true, 1.0, 1},   {"1.5.5", true, 1.5, 3},     {"1,5", true, 1.0, 1},
        {"1e999", true, inf, 5}, {"-1e999", true, -inf, 6},   {"1e-999", true, 0.0, 6},
        {"", false, 0.0, 0},     {"  ", false, 0.0, 0},       {"abc", false, 0.0, 0},
        {".", false, 0.0, 0},    {"-", false, 0.0, 0},        {"--5", false, 0.0, 0},
        {"+-5", false, 0.0, 0},  {"e5", false, 0.0, 0},       {"nan", false, 0.0, 0},
        {"inf", false, 0.0, 0},
    };
    for (const auto& c : cases) {
        NumberText n = leading_number(c.text);
        EXPECT_EQ(n.found, c.found) << c.text;
        EXPECT_EQ(n.value, c.value) << c.text;
        EXPECT_EQ(n.end, c.end) << c.text;
    }
}

TEST(NumberText, WholeNumbersPinToTheLongRange) {
    struct Case {
        const char* text;
        bool found;
        long value;
    };
    const Case cases[] = {
        {"7", true, 7},
        {" -12x", true, -12},
        {"+3", true, 3},
        {"99999999999999999999", true, LONG_MAX},
        {"-99999999999999999999", true, LONG_MIN},
        {"9223372036854775807", true, LONG_MAX},
        {"x", false, 0},
        {"-", false, 0},
    };
    for (const auto& c : cases) {
        WholeText n = leading_whole(c.text);
        EXPECT_EQ(n.found, c.found) << c.text;
        EXPECT_EQ(n.value, c.value) << c.text;
    }
}

// An entry is a number and blanks, nothing else; a refusal leaves the value alone.
TEST(NumberText, EntriesTakeANumberAlone) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"1.5", true, 1.5},    {" 2   ", true, 2.0}, {"-0", true, -0.0},     {"1,5", false, -7},
        {"1.2abc", false, -7}, {"1.5.5", false, -7}, {"45x", false, -7},     {"", false, -7},
        {"abc", false, -7},    {"1 2", false, -7},   {"1e3 ", true, 1000.0},
    };
    for (const auto& c : cases) {
        // The refused rows also list -7, so the comparison after the call shows that a refusal did
        // not write to v.
        double v = -7;
        EXPECT_EQ(entry_double(c.text, v), c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
        long n = -7;
        bool whole = entry_long(c.text, n);
        // A whole entry is refused for its spelling as well as its value: "1e3 " is 1000 as a
        // double, yet the 'e' rules it out here.
        EXPECT_EQ(whole, c.ok && c.value == std::floor(c.value) &&
                             std::string_view(c.text).find_first_of(".e") == std::string_view::npos)
            << c.text;
    }
}

}  // namespace
}  // namespace darock
