#include "analysis/cell_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace darock {
namespace {

// What a cell shows, by printf itself: the text, "*over*" right-aligned when it is longer
// than the cell or the value is not finite, and no minus sign on a text of zeros.
std::string printf_cell(const char* fmt, double value, int width) {
    std::string over = std::string(static_cast<size_t>(width > 6 ? width - 6 : 0), ' ') + "*over*";
    if (!std::isfinite(value)) return over;
    char buf[512];
    int n = std::snprintf(buf, sizeof buf, fmt, value);
    if (n <= 0 || n > width) return over;
    std::string s(buf, static_cast<size_t>(n));
    bool nonzero = false;
    for (char c : s) nonzero = nonzero || (c >= '1' && c <= '9');
    if (!nonzero)
        for (char& c : s)
            if (c == '-') c = ' ';
    return s;
}

// Values of every kind a cell meets: every magnitude from the smallest to far past any
// cell, both signs, halves that printf must round (exact binary ties and the nearest
// doubles to decimal ties), and the edges of each cell's width.
std::vector<double> sample_values() {
    std::vector<double> v = {0.0,
                             -0.0,
                             std::numeric_limits<double>::denorm_min(),
                             -std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::min(),
                             std::numeric_limits<double>::max(),
                             -std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::epsilon(),
                             1e300,
                             -1e22,
                             1e17};
    std::mt19937_64 rng(19);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::uniform_int_distribution<int> exponent(-9, 6);
    for (int i = 0; i < 60000; ++i) {
        double x = mantissa(rng) * std::pow(10.0, exponent(rng));
        v.push_back(i % 2 ? -x : x);
    }
    // Exact binary ties: k/1024 has at most ten binary places, so at precision 1 to 4
    // many are exactly halfway.
    for (int k = -40000; k <= 40000; ++k) v.push_back(k / 1024.0);
    // Decimal ties, which no double is exactly: each precision's halves, and the doubles
    // either side of them.
    for (double scale : {10.0, 1000.0, 10000.0}) {
        for (int k = -120000; k <= 120000; k += 19) {
            double t = (k + 0.5) / scale;
            v.push_back(t);
            v.push_back(std::nextafter(t, 1e9));
            v.push_back(std::nextafter(t, -1e9));
        }
    }
    // The last value that fits each cell and the first that does not.
    for (double edge : {9.99995, 99.9995, 999.95, 9999.95, 99999.5, 999999.5, 99.99995}) {
        for (double e : {edge, -edge, edge / 10, -edge / 10}) {
            double x = e;
            for (int i = 0; i < 50; ++i) x = std::nextafter(x, 1e9);
            for (int i = 0; i < 100; ++i) {
                v.push_back(x);
                x = std::nextafter(x, -1e9);
            }
        }
    }
    return v;
}

// The program's seven cell formats, each at its cell's width and one column either side.
TEST(CellText, SameTextAsPrintfInEveryCellFormat) {
    struct Format {
        const char* fmt;
        int width;
    };
    const Format formats[] = {
        {"%6.1f", 6},
        {"%6.4f", 6},
        {"  %6.3f", 8},
        {"  %6.1f", 8},
        {" %6.3f", 7},
        {" %6.1f", 7},
        {"%8.1f", 8},
        // Not a cell format: any other printf conversion is still printf's text.
        {"%+7.2f", 7},
    };
    const std::vector<double> values = sample_values();
    for (const auto& f : formats) {
        for (int width = f.width - 1; width <= f.width + 1; ++width) {
            int wrong = 0;
            for (double v : values) {
                const std::string expected = printf_cell(f.fmt, v, width);
                const std::string got = cell_text(f.fmt, v, width);
                if (got == expected) continue;
                if (++wrong <= 5)
                    ADD_FAILURE() << f.fmt << " width " << width << " value " << std::to_string(v)
                                  << " (" << std::hexfloat << v << std::defaultfloat << "): got \""
                                  << got << "\", printf \"" << expected << "\"";
            }
            EXPECT_EQ(wrong, 0) << f.fmt << " width " << width << " of " << values.size();
        }
    }
}

TEST(CellText, FormatsAtTheirBoundaries) {
    struct Case {
        const char* fmt;
        double v;
        int width;
        const char* text;
    };
    const Case cases[] = {
        {"  %6.3f", 10.0, 8, "  10.000"},       {"  %6.3f", 99.9994, 8, "  99.999"},
        {"  %6.3f", 99.9996, 8, "  *over*"},  // rounds to 100.000: nine columns
        {"  %6.3f", -9.999, 8, "  -9.999"},     {"  %6.3f", -10.0, 8, "  *over*"},
        {"  %6.3f", -1e-16, 8, "   0.000"},     {"  %6.3f", -0.0004, 8, "   0.000"},
        {"  %6.3f", -0.0005001, 8, "  -0.001"}, {"  %6.1f", 9999.9, 8, "  9999.9"},
        {"  %6.1f", -999.9, 8, "  -999.9"},     {"  %6.1f", -1000.0, 8, "  *over*"},
        {"  %6.1f", -0.0, 8, "     0.0"},       {"%8.1f", -180.0, 8, "  -180.0"},
        {"%8.1f", 720.0, 8, "   720.0"},        {"%8.1f", -0.04, 8, "     0.0"},
        {" %6.3f", 10.0, 7, " 10.000"},         {" %6.1f", -1000.0, 7, " *over*"},
        {"%6.1f", 9999.9, 6, "9999.9"},         {"%6.1f", 10000.0, 6, "*over*"},
        {"%6.1f", 0.04, 6, "   0.0"},           {"%6.1f", 12.5, 6, "  12.5"},
        {"%6.4f", 9.9999, 6, "9.9999"},         {"%6.4f", 0.0, 6, "0.0000"},
        {"%6.1f", 0.25, 6, "   0.2"},  // an exact half rounds to the even digit
        {"%6.1f", 0.35, 6, "   0.3"},  // 0.35 is a little under its half
        {"%6.1f", 1e300, 6, "*over*"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cell_text(c.fmt, c.v, c.width), c.text) << c.fmt << " " << c.v;
}

// A value that is not finite has no digits: "*over*" in its cell, never "nan" or "inf".
TEST(CellText, NotFiniteIsOver) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double v : {inf, -inf, nan, -nan}) {
        EXPECT_EQ(cell_text("%6.4f", v, 6), "*over*") << v;
        EXPECT_EQ(cell_text("  %6.3f", v, 8), "  *over*") << v;
    }
}

}  // namespace
}  // namespace darock
