// The array data file as bytes: exact output of a save, what a load accepts and what it
// refuses. Expected texts were worked out by hand or with python3's %-formatting, which
// rounds the exact binary value as C's printf does.
#include "files/array_file.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace darock {
namespace {

std::string join_crlf(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

// n lines that each hold the number 0.
std::string zeros(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "0\n";
    return s;
}

std::string padded57(const std::string& s) {
    return s + std::string(57 - s.size(), ' ');
}

void set_location(ArrayState& st, const std::string& s) {
    std::memset(st.location, 0, sizeof st.location);
    std::memcpy(st.location, s.data(), s.size());
}

TEST(ArrayFileFormat, EmptyArrayIsThreeLines) {
    ArrayState st;  // a location never entered: an empty first line
    EXPECT_EQ(format_array_file(st), "\r\n 0\r\n 0\r\n");
    set_location(st, padded57("Hill Top"));
    EXPECT_EQ(format_array_file(st), padded57("Hill Top") + "\r\n 0\r\n 0\r\n");
}

TEST(ArrayFileFormat, TwoTowersOneMpIsSixteenLinesInTableOrder) {
    ArrayState st;
    set_location(st, padded57("KDAR Test Site"));
    st.towers = 2;
    st.mps = 1;
    st.fld[1] = 1.0, st.fld[2] = 0.456;
    st.ph[1] = -180.0, st.ph[2] = 23.45;  // 23.45 is 23.4499... in binary: "  23.4"
    st.az[1] = 0.0, st.az[2] = 120.0;
    st.sp[1] = 90.0, st.sp[2] = -720.0;
    st.da_dat[1] = 0, st.da_dat[2] = 15;
    st.mp_az[1] = 45.0;
    st.mp_fld[1] = 12.5;
    st.mp_dat[1] = 0;
    // Adjustments are not stored: the base values are written.
    st.delta_fld[1] = 1.37;
    st.delta_ph[2] = -9.0;
    const std::vector<std::string> expected = {
        padded57("KDAR Test Site"),
        " 2",
        " 1",
        " 1.000",
        " 0.456",  // field ratios, %6.3f: a blank and then 1.000
        "-180.0",
        "  23.4",  // phases, %6.1f
        "   0.0",
        " 120.0",  // azimuths
        "  90.0",
        "-720.0",  // spacings
        " 0",
        "15",      // tower flags, %2u
        "  45.0",  // MP azimuth
        " 12.50",  // MP field, %6.2f
        " 0",      // MP flag
    };
    ASSERT_EQ(expected.size(), 16u);
    EXPECT_EQ(format_array_file(st), join_crlf(expected));
}

TEST(ArrayFileFormat, WidthsAreMinimaAndRoundingIsPrintfs) {
    struct Case {
        double fld, mp_fld;
        std::string fld_line, mp_fld_line;
    };
    const Case cases[] = {
        {123.4567, 9999.9, "123.457", "9999.90"},  // longer numbers grow past 6
        {1.23456, 87.654, " 1.235", " 87.65"},
        {0.0005, 0.0, " 0.001", "  0.00"},  // 0.0005 is 0.000500000000000000010... up
        {-0.0004, -3.0, "-0.000", " -3.00"},
    };
    for (const auto& c : cases) {
        ArrayState st;
        st.towers = 1;
        st.mps = 1;
        st.fld[1] = c.fld;
        st.mp_fld[1] = c.mp_fld;
        std::string bytes = format_array_file(st);
        EXPECT_NE(bytes.find("\r\n" + c.fld_line + "\r\n"), std::string::npos) << c.fld << "\n"
                                                                               << bytes;
        EXPECT_NE(bytes.find("\r\n" + c.mp_fld_line + "\r\n"), std::string::npos)
            << c.mp_fld << "\n"
            << bytes;
    }
}

// A locale with a decimal comma: an installed one, or one built for the test with
// localedef into a private directory (LOCPATH), which glibc reads at each setlocale.
bool use_comma_locale(const std::string& dir) {
    for (const char* l : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
        if (std::setlocale(LC_ALL, l)) return true;
    std::string cmd = "localedef -i de_DE -f UTF-8 " + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return false;
    setenv("LOCPATH", dir.c_str(), 1);
    return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

TEST(ArrayFileFormat, DecimalPointWhateverTheLocale) {
    // The terminal backend sets the user's locale; a decimal comma would make a file that
    // no other machine reads back, and would read "2.5" as 2.
    char tmpl[] = "/tmp/darock-locale-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string old = std::setlocale(LC_ALL, nullptr);
    bool have = use_comma_locale(tmpl);
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 2.5);
    std::string shown = probe;
    ArrayState st;
    st.towers = 1;
    st.fld[1] = 0.5;
    std::string bytes = format_array_file(st);
    auto p = parse_array_file("\n1\n0\n2.5\n0\n0\n0\n0\n");
    std::setlocale(LC_ALL, old.c_str());
    unsetenv("LOCPATH");
    std::system((std::string("rm -rf ") + tmpl).c_str());
    if (!have) GTEST_SKIP() << "no locale with a decimal comma could be set or built";
    ASSERT_EQ(shown, "2,5") << "the locale in force does not use a decimal comma";
    EXPECT_EQ(bytes, "\r\n 1\r\n 0\r\n 0.500\r\n   0.0\r\n   0.0\r\n   0.0\r\n 0\r\n");
    ASSERT_TRUE(p.data);
    EXPECT_EQ(p.data->fld[1], 2.5);
}

// The 16-line file above, LF only, as a base for the load cases.
const std::vector<std::string> kTwoByOne = {
    "KDAR Test Site", " 2",     " 1",     " 1.000", " 0.456", "-180.0", "  23.4", "   0.0",
    " 120.0",         "  90.0", "-720.0", " 0",     "15",     "  45.0", " 12.50", " 0"};

std::string join(const std::vector<std::string>& lines, const char* end) {
    std::string s;
    for (const auto& l : lines) s += l + end;
    return s;
}

TEST(ArrayFileParse, ReadsLfCrLfMixedAndAMissingLastLineEnd) {
    std::string lf = join(kTwoByOne, "\n");
    std::string crlf = join(kTwoByOne, "\r\n");
    std::string mixed;
    for (std::size_t i = 0; i < kTwoByOne.size(); ++i)
        mixed += kTwoByOne[i] + (i % 2 ? "\r\n" : "\n");
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"LF", lf},
        {"CR LF", crlf},
        {"mixed", mixed},
        {"no final LF", lf.substr(0, lf.size() - 1)},
        {"no final CR LF", crlf.substr(0, crlf.size() - 2)},
        {"CR LF cut after the CR", crlf.substr(0, crlf.size() - 1)},
        {"DOS end-of-file byte", crlf + "\x1a"},
        {"extra lines after the data", lf + "notes: rocked 2026-12-01\n3\n"},
    };
    for (const auto& c : cases) {
        ArrayFileParse p = parse_array_file(c.bytes);
        ASSERT_TRUE(p.data) << c.name << ": " << describe(p.error);
        const ArrayFileData& d = *p.data;
        EXPECT_EQ(d.location, "KDAR Test Site") << c.name;
        EXPECT_EQ(d.towers, 2) << c.name;
        EXPECT_EQ(d.mps, 1) << c.name;
        EXPECT_EQ(d.fld[1], 1.0) << c.name;
        EXPECT_EQ(d.fld[2], 0.456) << c.name;
        EXPECT_EQ(d.ph[1], -180.0) << c.name;
        EXPECT_EQ(d.ph[2], 23.4) << c.name;
        EXPECT_EQ(d.az[2], 120.0) << c.name;
        EXPECT_EQ(d.sp[1], 90.0) << c.name;
        EXPECT_EQ(d.sp[2], -720.0) << c.name;
        EXPECT_EQ(d.da_dat[1], 0) << c.name;
        EXPECT_EQ(d.da_dat[2], 15) << c.name;
        EXPECT_EQ(d.mp_az[1], 45.0) << c.name;
        EXPECT_EQ(d.mp_fld[1], 12.5) << c.name;
        EXPECT_EQ(d.mp_dat[1], 0) << c.name;
    }
}

// One tower, one MP: a numeric line is replaced and the value it gives is checked.
TEST(ArrayFileParse, LenientReadingOfNumbersAndFlags) {
    // Lines: 0 location, 1 T, 2 M, 3 fld, 4 ph, 5 az, 6 sp, 7 da_dat, 8 mp_az, 9 mp_fld,
    // 10 mp_dat.
    const std::vector<std::string> base = {"Site", "1", "1",    "1.0",  "10.0", "20.0",
                                           "30.0", "0", "40.0", "50.0", "0"};
    struct Case {
        int line;
        std::string text;
        double value;  // the value or flag the line gives
    };
    const Case cases[] = {
        {3, "\t  2.5", 2.5},    // leading blanks and tabs skipped
        {3, "2.5 volts", 2.5},  // read by its leading number
        {3, "+.5", 0.5},
        {3, "5.", 5.0},
        {3, "1e1", 10.0},
        {3, "1e", 1.0},  // an exponent letter without digits ends it
        {3, "2.5e-1x", 0.25},
        {3, "99.999", 99.999},  // no range tests of data entry (up to 10): the bounds
        {3, "100", 100.0},      // are far outside them
        {3, "-100", -100.0},
        {3, "-3", -3.0},
        {3, "0x10", 0.0},                            // no hex: the number is the 0 before the x
        {3, std::string(5000, ' ') + "7.25", 7.25},  // a numeric line of any length
        {3, "0." + std::string(300, '0') + "1", 1e-301},
        {4, "-3600", -3600.0},
        {6, "3600.0", 3600.0},
        {8, "-3600", -3600.0},
        {9, "1e6", 1e6},
        {9, "-1000000", -1e6},
        {9, "1e-400", 0.0},  // underflows to 0
        {7, "15", 15},
        {7, "256", 0},  // flags: the low 8 bits of the number
        {7, "271", 15},
        {7, "-1", 255},
        {7, "+3", 3},
        {7, "3.9", 3},
        {7, "100000000000000000000000000000001", 1},  // 10^32 + 1: 10^32 is a multiple of 256
        {10, "4294967298", 2},                        // 2^32 + 2
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines = base;
        lines[static_cast<std::size_t>(c.line)] = c.text;
        ArrayFileParse p = parse_array_file(join(lines, "\r\n"));
        ASSERT_TRUE(p.data) << "line " << c.line << " '" << c.text.substr(0, 40)
                            << "': " << describe(p.error);
        const ArrayFileData& d = *p.data;
        const double got[] = {0,
                              0,
                              0,
                              d.fld[1],
                              d.ph[1],
                              d.az[1],
                              d.sp[1],
                              double(d.da_dat[1]),
                              d.mp_az[1],
                              d.mp_fld[1],
                              double(d.mp_dat[1])};
        EXPECT_EQ(got[c.line], c.value) << "line " << c.line << " '" << c.text.substr(0, 40) << "'";
        // The neighbours are untouched.
        if (c.line != 4) {
            EXPECT_EQ(d.ph[1], 10.0);
        }
        if (c.line != 8) {
            EXPECT_EQ(d.mp_az[1], 40.0);
        }
    }
}

TEST(ArrayFileParse, CountsAndLocationLine) {
    struct Case {
        std::string bytes;
        std::string location;
        int towers, mps;
    };
    const std::string s57(57, 'L');
    const Case cases[] = {
        {"\n0\n0\n", "", 0, 0},                    // empty location
        {"  Hill  \n 0\n 0\n", "  Hill  ", 0, 0},  // blanks kept
        {s57 + "XYZ\n0\n0\n", s57, 0, 0},          // over 57: first 57, next line is T
        {s57 + std::string(1000, 'Q') + "\n0\n0\n", s57, 0, 0},
        {"Caf\xe9\n0\n0\n", "Caf\xe9", 0, 0},  // bytes above 127 are text
        {"x\n 6 towers\n10\n" + zeros(30 + 30), "x", 6, 10},
        {"x\n\t1 tower\n0 MPs\n1\n2\n3\n4\n5\n", "x", 1, 0},
        {"x\n+0\n-0\n", "x", 0, 0},
    };
    for (const auto& c : cases) {
        ArrayFileParse p = parse_array_file(c.bytes);
        ASSERT_TRUE(p.data) << c.bytes.substr(0, 30) << ": " << describe(p.error);
        EXPECT_EQ(p.data->location, c.location);
        EXPECT_EQ(p.data->towers, c.towers);
        EXPECT_EQ(p.data->mps, c.mps);
    }
}

TEST(ArrayFileParse, RefusesWhatIsNoArrayDataFile) {
    std::string good = join(kTwoByOne, "\r\n");
    std::string binary;
    for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
    struct Case {
        const char* name;
        std::string bytes;
        ArrayFileError error;
    };
    const Case cases[] = {
        {"empty file", "", ArrayFileError::kTooShort},
        {"location only", "Site\r\n", ArrayFileError::kTooShort},
        {"no MP count", "Site\r\n 0\r\n", ArrayFileError::kTooShort},
        // 16 lines needed; every shorter cut of the good file is refused.
        {"last flag missing", good.substr(0, good.rfind(" 0\r\n")), ArrayFileError::kTooShort},
        {"MP lines missing", join({kTwoByOne.begin(), kTwoByOne.begin() + 13}, "\r\n"),
         ArrayFileError::kTooShort},
        {"tower flags missing", join({kTwoByOne.begin(), kTwoByOne.begin() + 11}, "\r\n"),
         ArrayFileError::kTooShort},
        {"7 towers", "x\n7\n0\n" + zeros(35), ArrayFileError::kBadTowerCount},
        {"-1 towers", "x\n-1\n0\n", ArrayFileError::kBadTowerCount},
        {"huge tower count", "x\n99999999999999999999\n0\n", ArrayFileError::kBadTowerCount},
        {"11 MPs", "x\n0\n11\n" + zeros(33), ArrayFileError::kBadMpCount},
        {"-3 MPs", "x\n0\n-3\n", ArrayFileError::kBadMpCount},
        {"NUL in a value", std::string("x\n1\n0\n1.0\0\n0\n0\n0\n0\n", 19),
         ArrayFileError::kNotText},
        {"NUL after the data", good + std::string(1, '\0'), ArrayFileError::kNotText},
        {"every byte value", binary, ArrayFileError::kNotText},
        {"a lone CR inside a line", "Si\rte\n0\n0\n", ArrayFileError::kNotText},
        {"CR-only line ends", "Site\r 0\r 0\r", ArrayFileError::kNotText},
        {"escape sequence in the location", "\x1b[2JSite\n0\n0\n", ArrayFileError::kNotText},
        {"tab in the location", "Hill\tTop\n0\n0\n", ArrayFileError::kNotText},
        {"bell in a flag", "x\n1\n0\n1\n1\n1\n1\n\a\n", ArrayFileError::kNotText},
        {"Ctrl-Z not at the end", "x\n0\n\x1a\n0\n", ArrayFileError::kNotText},
        {"number beyond a double", "x\n1\n0\n1e400\n0\n0\n0\n0\n", ArrayFileError::kOutOfBounds},
        {"a text file", "# darock\n\nA full-screen program.\n", ArrayFileError::kNoNumber},
        {"a password file",
         "root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n"
         "bin:x:2:2:bin:/bin:/usr/sbin/nologin\n",
         ArrayFileError::kNoNumber},
        {"over the size limit", "x\n0\n0\n" + std::string(kMaxArrayFileBytes, ' '),
         ArrayFileError::kTooLarge},
    };
    for (const auto& c : cases) {
        ArrayFileParse p = parse_array_file(c.bytes);
        EXPECT_FALSE(p.data) << c.name;
        EXPECT_EQ(p.error, c.error) << c.name << ": got " << describe(p.error);
    }
}

// One tower, one MP, one line replaced: each line where the layout has a number refuses a
// line without one, and each value refuses what lies beyond its bound; the reason names
// the line and what belongs there.
TEST(ArrayFileParse, EveryNumberLineNeedsANumberWithinItsBounds) {
    // Lines (1-based): 1 location, 2 T, 3 M, 4 fld, 5 ph, 6 az, 7 sp, 8 tower flags,
    // 9 MP azimuth, 10 MP field, 11 MP flags.
    const std::vector<std::string> base = {"Site", "1", "1",    "1.0",  "10.0", "20.0",
                                           "30.0", "0", "40.0", "50.0", "0"};
    struct Case {
        int line;
        std::string text;
        ArrayFileError error;
        const char* reason;
    };
    const Case cases[] = {
        {2, "", ArrayFileError::kNoNumber, "line 2, tower count: no number"},
        {3, "ten", ArrayFileError::kNoNumber, "line 3, monitoring point count: no number"},
        {3, "-", ArrayFileError::kNoNumber, "line 3, monitoring point count: no number"},
        {4, "", ArrayFileError::kNoNumber, "line 4, field ratio of tower 1: no number"},
        {4, "   ", ArrayFileError::kNoNumber, "line 4, field ratio of tower 1: no number"},
        {4, "abc", ArrayFileError::kNoNumber, "line 4, field ratio of tower 1: no number"},
        {4, "inf", ArrayFileError::kNoNumber, "line 4, field ratio of tower 1: no number"},
        {4, "nan", ArrayFileError::kNoNumber, "line 4, field ratio of tower 1: no number"},
        {4, ".", ArrayFileError::kNoNumber, "line 4, field ratio of tower 1: no number"},
        {4, "100.001", ArrayFileError::kOutOfBounds,
         "line 4, field ratio of tower 1: outside -100 to 100"},
        {4, "-1e300", ArrayFileError::kOutOfBounds,
         "line 4, field ratio of tower 1: outside -100 to 100"},
        {4, "1" + std::string(400, '0'), ArrayFileError::kOutOfBounds,
         "line 4, field ratio of tower 1: outside -100 to 100"},
        {5, "3600.1", ArrayFileError::kOutOfBounds,
         "line 5, phase of tower 1: outside -3600 to 3600"},
        {6, "x", ArrayFileError::kNoNumber, "line 6, azimuth of tower 1: no number"},
        {7, "-1e4", ArrayFileError::kOutOfBounds,
         "line 7, spacing of tower 1: outside -3600 to 3600"},
        {8, "", ArrayFileError::kNoNumber, "line 8, flags of tower 1: no number"},
        {9, "1e300", ArrayFileError::kOutOfBounds,
         "line 9, azimuth of MP 1: outside -3600 to 3600"},
        {10, "1000000.1", ArrayFileError::kOutOfBounds,
         "line 10, field of MP 1: outside -1000000 to 1000000"},
        {10, "mV/m", ArrayFileError::kNoNumber, "line 10, field of MP 1: no number"},
        {11, "none", ArrayFileError::kNoNumber, "line 11, flags of MP 1: no number"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines = base;
        lines[static_cast<std::size_t>(c.line - 1)] = c.text;
        ArrayFileParse p = parse_array_file(join(lines, "\r\n"));
        EXPECT_FALSE(p.data) << "line " << c.line << " '" << c.text.substr(0, 20) << "'";
        EXPECT_EQ(p.error, c.error) << "line " << c.line << " '" << c.text.substr(0, 20) << "'";
        EXPECT_EQ(p.line, c.line) << c.text.substr(0, 20);
        EXPECT_EQ(describe(p), c.reason) << "line " << c.line;
    }
    // Faults of the whole file, and a control byte on its line.
    EXPECT_EQ(describe(parse_array_file("x\n2\n0\n1\n")),
              "4 of 13 lines: ends before the lines its counts call for");
    EXPECT_EQ(describe(parse_array_file("x\n0\n19\n")),
              "line 3: monitoring point count not 0 to 10");
    EXPECT_EQ(describe(parse_array_file(std::string("x\n1\n0\n1\0\n", 10))),
              "line 4: not a text file");
}

// Every file the program writes loads again: values at the edges of the entry ranges and
// a missing value's 0.0, flags of any byte, a location of 57 characters. The load gives
// the same data, and a second save the same bytes.
TEST(ArrayFileRoundTrip, EveryFileThatSaveWritesLoadsToTheSameBytes) {
    ArrayState st;
    set_location(st, std::string(57, '~'));
    st.towers = 6;
    st.mps = 10;
    const double fld[] = {0, 10.0, 0.001, 0.0, 9.9999, 5.5, 1.0};
    const double ph[] = {0, -180.0, 180.0, 0.0, -0.04, 179.96, 12.3};
    const double az[] = {0, 0.0, 360.0, 359.99, 0.0, 180.0, 90.0};
    const double sp[] = {0, -720.0, 720.0, 0.0, 719.96, -0.04, 90.0};
    for (int t = 1; t <= 6; ++t) {
        st.fld[t] = fld[t], st.ph[t] = ph[t], st.az[t] = az[t], st.sp[t] = sp[t];
        st.da_dat[t] = static_cast<uint8_t>(t * 51);  // 51 .. 255 after 255 wraps: any byte
    }
    for (int m = 1; m <= 10; ++m) {
        st.mp_az[m] = m == 10 ? 360.0 : 36.0 * m - 0.05;
        st.mp_fld[m] = m == 1 ? 9999.9 : (m == 2 ? 0.0 : 0.1 * m + 0.005);
        st.mp_dat[m] = static_cast<uint8_t>(m % 4);
    }
    std::string once = format_array_file(st);
    ArrayFileParse p = parse_array_file(once);
    ASSERT_TRUE(p.data) << describe(p);
    ArrayState back;
    apply_array_file(back, *p.data);
    EXPECT_EQ(format_array_file(back), once);
    ArrayFileParse again = parse_array_file(format_array_file(back));
    ASSERT_TRUE(again.data);
    EXPECT_EQ(*again.data, *p.data);
}

TEST(ArrayFileRoundTrip, SaveThenLoadGivesBackTheDataAtTheWrittenPrecision) {
    ArrayState st;
    set_location(st, padded57("WXYZ 1230 kHz, night pattern"));
    st.towers = 3;
    st.mps = 4;
    const double fld[] = {0, 1.0, 1.23456, 0.0};
    const double ph[] = {0, 0.0, -123.456, 180.0};
    const double az[] = {0, 0.0, 271.83, 359.95};
    const double sp[] = {0, 0.0, 90.04, -719.96};
    const uint8_t flags[] = {0, 0, 1, 15};
    const double mp_az[] = {0, 12.5, 100.0, 359.9, 0.04};
    const double mp_fld[] = {0, 87.654, 9999.9, 0.15, 250.0};
    const uint8_t mp_flags[] = {0, 0, 2, 3, 0};
    for (int t = 1; t <= 3; ++t) {
        st.fld[t] = fld[t], st.ph[t] = ph[t], st.az[t] = az[t], st.sp[t] = sp[t];
        st.da_dat[t] = flags[t];
    }
    for (int m = 1; m <= 4; ++m)
        st.mp_az[m] = mp_az[m], st.mp_fld[m] = mp_fld[m], st.mp_dat[m] = mp_flags[m];

    ArrayFileParse p = parse_array_file(format_array_file(st));
    ASSERT_TRUE(p.data) << describe(p.error);
    ArrayState back;
    back.fld[5] = 7.0;  // beyond the counts: kept
    back.da_dat[5] = 9;
    back.e_fld[1] = 3.5;
    apply_array_file(back, *p.data);
    EXPECT_EQ(std::string(back.location), padded57("WXYZ 1230 kHz, night pattern"));
    EXPECT_EQ(back.towers, 3);
    EXPECT_EQ(back.mps, 4);
    // The written precision, from python3 ('%6.3f' % 1.23456 and so on):
    const double fld_back[] = {0, 1.0, 1.235, 0.0};
    const double ph_back[] = {0, 0.0, -123.5, 180.0};
    const double az_back[] = {0, 0.0, 271.8, 359.9};  // 359.95 is 359.9499... in binary
    const double sp_back[] = {0, 0.0, 90.0, -720.0};
    const double mp_az_back[] = {0, 12.5, 100.0, 359.9, 0.0};
    const double mp_fld_back[] = {0, 87.65, 9999.9, 0.15, 250.0};
    for (int t = 1; t <= 3; ++t) {
        EXPECT_EQ(back.fld[t], fld_back[t]) << t;
        EXPECT_EQ(back.ph[t], ph_back[t]) << t;
        EXPECT_EQ(back.az[t], az_back[t]) << t;
        EXPECT_EQ(back.sp[t], sp_back[t]) << t;
        EXPECT_EQ(back.da_dat[t], flags[t]) << t;
    }
    for (int m = 1; m <= 4; ++m) {
        EXPECT_EQ(back.mp_az[m], mp_az_back[m]) << m;
        EXPECT_EQ(back.mp_fld[m], mp_fld_back[m]) << m;
        EXPECT_EQ(back.mp_dat[m], mp_flags[m]) << m;
    }
    EXPECT_EQ(back.fld[5], 7.0);
    EXPECT_EQ(back.da_dat[5], 9);
    EXPECT_EQ(back.e_fld[1], 3.5);
    // A second round changes nothing more.
    ArrayFileParse again = parse_array_file(format_array_file(back));
    ASSERT_TRUE(again.data);
    EXPECT_EQ(*again.data, *p.data);
}

}  // namespace
}  // namespace darock
