/*
 * Runs a hand-computed two-tower array through the parser and state_from_file, formats the
 * resulting state as text, JSON and CSV, and searches the output for exact substrings. Since the
 * formats start from the same input, a number that differs between them points at the formatter.
 * JSON output also goes through a small recursive checker defined here, which shares one read
 * position among its methods. The last part calls run_report on real files in a temporary
 * directory and captures both of its streams in memory.
 */
#include "shell/report.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "files/array_file.h"

namespace darock {
namespace {

namespace fs = std::filesystem;

// Two equal towers a quarter wave apart on the north line, fed 90 degrees apart: a
// cardioid. Tower 2's term toward bearing b has phase 90 cos(0 - b) + 90 degrees:
//   MP 1 at 180 deg: 90 * -1 + 90 = 0    -> |1 + 1|  = 2.0000
//   MP 2 at  90 deg: 90 * 0 + 90  = 90   -> |1 + j|  = sqrt(2) = 1.4142
//   MP 3 at   0 deg: 90 * 1 + 90  = 180  -> |1 - 1|  = 0 (the null; 180 / rad is not
//                    exactly pi, so the sum keeps about 1e-10 and shows as 0.0000)
// The pattern's square is |1 + e^{j phi}|^2 = 2 + 2 cos phi with phi = 90 cos b + 90 deg, and
// cos phi = -sin(90 cos b deg), whose mean over the circle is 0 (b and 180 - b cancel), so
// the mean square is 2 and the RMS sqrt(2) = 1.4142.
const char* const kCardioid =
    "Cardioid test site\r\n 2\r\n 3\r\n"
    " 1.000\r\n 1.000\r\n"
    "   0.0\r\n  90.0\r\n"
    "   0.0\r\n   0.0\r\n"
    "   0.0\r\n  90.0\r\n"
    " 0\r\n 0\r\n"
    " 180.0\r\n  90.0\r\n   0.0\r\n"
    " 100.00\r\n 100.00\r\n 100.00\r\n"
    " 0\r\n 0\r\n 0\r\n";

ArrayState cardioid() {
    ArrayFileParse p = parse_array_file(kCardioid);
    EXPECT_TRUE(p.data.has_value());
    return state_from_file(*p.data);
}

TEST(Report, StateAfterLoadHasNeutralAdjustmentsAndReferences) {
    ArrayState st = cardioid();
    EXPECT_EQ(st.towers, 2);
    EXPECT_EQ(st.mps, 3);
    // Towers and points are counted from 1, so index 2 is tower 2. A field factor of 1 and a phase
    // offset of 0 leave the base values unchanged.
    EXPECT_EQ(st.delta_fld[2], 1.0);
    EXPECT_EQ(st.delta_ph[2], 0.0);
    EXPECT_NEAR(st.e_fld[1], 2.0, 1e-9);
    EXPECT_NEAR(st.e_fld[2], std::sqrt(2.0), 1e-6);
    EXPECT_NEAR(st.e_fld[3], 0.0, 1e-9);
    // The null must stay above zero, not merely close to it: a ratio to this reference can be
    // formed only while it is nonzero.
    EXPECT_GT(st.e_fld[3], 0.0);
}

TEST(Report, TextShowsTowersPointsReferencesAndPattern) {
    std::string r = format_report(cardioid(), "card.dat", ReportFormat::Text);
    EXPECT_NE(r.find("Location: Cardioid test site\n"), std::string::npos) << r;
    EXPECT_NE(r.find("   1       1.000         0.0         0.0         0.0  -"), std::string::npos)
        << r;
    // The file lists all fields, then all phases, azimuths and spacings; the report turns them
    // into one row per tower. Tower 2 therefore reads 1.000, 90.0, 0.0, 90.0.
    EXPECT_NE(r.find("   2       1.000        90.0         0.0        90.0  -"), std::string::npos)
        << r;
    EXPECT_NE(r.find("   1     180.0      100.00      2.0000"), std::string::npos) << r;
    EXPECT_NE(r.find("   2      90.0      100.00      1.4142"), std::string::npos) << r;
    EXPECT_NE(r.find("   3       0.0      100.00      0.0000"), std::string::npos) << r;
    EXPECT_NE(r.find("RMS 1.4142"), std::string::npos) << r;
    // The square 2 + 2 cos phi peaks at phi = 0, which is bearing 180, so the maximum coincides
    // with MP 1.
    EXPECT_NE(r.find("maximum 2.0000 at 180.0 deg"), std::string::npos) << r;
    EXPECT_NE(r.find("Sensitivity"), std::string::npos);
    EXPECT_NE(r.find("Tolerance envelope"), std::string::npos);
}

// A small well-formedness check of JSON: values, objects, arrays, strings, numbers.
struct JsonCheck {
    // Held by reference, so the text must outlive the checker.
    const std::string& s;
    // Read position shared by all methods. Success leaves it just past what was read; failure does
    // not rewind it, so an instance serves for one document.
    size_t i = 0;
    void ws() {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    }
    bool lit(const char* w) {
        size_t n = std::char_traits<char>::length(w);
        // compare clips at the end of the text, so a cut-off "tru" is unequal to "true" and
        // nothing beyond the end is read.
        if (s.compare(i, n, w) != 0) return false;
        i += n;
        return true;
    }
    bool str() {
        if (s[i] != '"') return false;
        for (++i; i < s.size(); ++i) {
            // The character after a backslash is skipped whatever it is, so an escaped quote does
            // not end the string.
            if (s[i] == '\\') {
                ++i;
            } else if (s[i] == '"') {
                ++i;
                return true;
            } else if (static_cast<unsigned char>(s[i]) < 32) {
                // JSON forbids raw control characters in strings. The unsigned cast keeps UTF-8
                // bytes of 128 and up from turning negative and landing here.
                return false;
            }
        }
        return false;
    }
    // Takes a run of number characters without checking their grammar. A word such as "inf"
    // consumes nothing and fails.
    bool number() {
        size_t start = i;
        if (s[i] == '-') ++i;
        while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.' ||
                                s[i] == 'e' || s[i] == 'E' || s[i] == '+' || s[i] == '-'))
            ++i;
        return i > start;
    }
    bool value() {
        ws();
        if (i >= s.size()) return false;
        char c = s[i];
        bool ok;
        if (c == '{') {
            ++i;
            ws();
            // The empty object needs its own exit because the loop below demands a key first.
            if (s[i] == '}') {
                ++i;
                return true;
            }
            do {
                ws();
                if (!str()) return false;
                ws();
                // At the end of the text s[i] is the string's terminating null, so truncated input
                // fails this comparison.
                if (s[i++] != ':') return false;
                if (!value()) return false;
                ws();
            } while (s[i] == ',' && ++i);
            ok = s[i++] == '}';
        } else if (c == '[') {
            ++i;
            ws();
            if (s[i] == ']') {
                ++i;
                return true;
            }
            // The loop condition steps over the comma, and another value must follow. In "[1,]"
            // value() meets the bracket, number() consumes nothing, and the trailing comma is
            // rejected.
            do {
                if (!value()) return false;
                ws();
            } while (s[i] == ',' && ++i);
            ok = s[i++] == ']';
        } else if (c == '"') {
            ok = str();
        } else if (c == 't') {
            ok = lit("true");
        } else if (c == 'f') {
            ok = lit("false");
        } else if (c == 'n') {
            ok = lit("null");
        } else {
            ok = number();
        }
        return ok;
    }
    bool document() {
        bool ok = value();
        ws();
        // Requiring the end of the text rejects anything left after the first value, as in "{} x".
        return ok && i == s.size();
    }
};

TEST(Report, JsonAndCsvCarryTheSameNumbers) {
    ArrayState st = cardioid();
    // The name holds a quote and a backslash, both of which JSON must escape.
    std::string json = format_report(st, "c\"a\\rd.dat", ReportFormat::Json);
    EXPECT_TRUE(JsonCheck{json}.document()) << json;
    EXPECT_NE(json.find("\"file\": \"c\\\"a\\\\rd.dat\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"reference_vector\": 2.0000"), std::string::npos) << json;
    EXPECT_NE(json.find("\"reference_vector\": 1.4142"), std::string::npos) << json;
    EXPECT_NE(json.find("\"reference_vector\": 0.0000"), std::string::npos) << json;
    EXPECT_NE(json.find("\"rms\": 1.4142"), std::string::npos) << json;

    // The comma in the name would split the CSV field, so the expected name is quoted.
    std::string csv = format_report(st, "a,b.dat", ReportFormat::Csv);
    EXPECT_NE(csv.find("file,name,\"a,b.dat\"\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find("\n1,180.0,100.00,2.0000,0\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find("\n3,0.0,100.00,0.0000,0\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find("reference,1.4142,2.0000,180.0"), std::string::npos) << csv;
}

// With no towers and no points there is no pattern to describe, so its key stays present with null
// as the value.
TEST(Report, JsonOfAnEmptyArrayIsStillValid) {
    ArrayFileParse p = parse_array_file("\r\n 0\r\n 0\r\n");
    ASSERT_TRUE(p.data);
    std::string json = format_report(state_from_file(*p.data), "e.dat", ReportFormat::Json);
    EXPECT_TRUE(JsonCheck{json}.document()) << json;
    EXPECT_NE(json.find("\"pattern\": null"), std::string::npos) << json;
}

struct ReportFiles : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array.
        char tmpl[] = "/tmp/darock-report-XXXXXX";
        dir = mkdtemp(tmpl);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string write(const char* name, const std::string& bytes) {
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before the path is returned. Binary mode keeps the CR LF pairs unchanged.
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    }
    struct Out {
        int status;
        std::string out, err;
    };
    Out report(const std::string& file, ReportFormat f = ReportFormat::Text) {
        CliResult cli;
        cli.mode = CliMode::Report;
        cli.file = file;
        cli.format = f;
        char *ob = nullptr, *eb = nullptr;
        size_t on = 0, en = 0;
        FILE* o = open_memstream(&ob, &on);
        FILE* e = open_memstream(&eb, &en);
        int status = run_report(cli, o, e);
        // The memory streams set their buffer pointers on flush or close, so both are closed
        // before ob and eb are read. Out copies the text, after which the buffers can be freed.
        std::fclose(o);
        std::fclose(e);
        Out r{status, ob, eb};
        std::free(ob);
        std::free(eb);
        return r;
    }
};

TEST_F(ReportFiles, ExitStatusAndMessages) {
    std::string good = write("good.dat", kCardioid);
    // Nine towers exceed the limit of 6, so the file opens but does not parse.
    std::string bad = write("bad.dat", "Site\r\n 9\r\n 0\r\n");
    struct Case {
        std::string file;
        int status;
        std::string err_has;
    };
    const Case cases[] = {
        {good, 0, ""},
        {bad, 1, "not a valid array data file"},
        {(dir / "missing.dat").string(), 1, "cannot open"},
        {dir.string(), 1, "not a valid array data file"},
    };
    for (const auto& c : cases) {
        Out r = report(c.file);
        EXPECT_EQ(r.status, c.status) << c.file;
        if (c.status == 0) {
            EXPECT_TRUE(r.err.empty()) << r.err;
            EXPECT_NE(r.out.find("Cardioid test site"), std::string::npos);
        } else {
            // A failed run must leave the output stream empty, with the message and the file's
            // path on the error stream.
            EXPECT_TRUE(r.out.empty()) << c.file;
            EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(c.file), std::string::npos) << r.err;
        }
    }
}

}  // namespace
}  // namespace darock
