#include "commands/report.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "commands/command_table.h"
#include "files/array_file.h"
#include "insight/pattern.h"
#include "source/array_source.h"
#include "support/temp_files.h"

namespace darock {
namespace {

namespace fs = std::filesystem;

// Two equal towers a quarter wave apart on the north line, fed 90 degrees apart: a
// cardioid. Tower 2's term toward bearing b has phase 90 cos(0 - b) + 90 degrees:
//   MP 1 at 180 deg: 90 * -1 + 90 = 0    -> |1 + 1|  = 2.0000
//   MP 2 at  90 deg: 90 * 0 + 90  = 90   -> |1 + j|  = sqrt(2) = 1.4142
//   MP 3 at   0 deg: 90 * 1 + 90  = 180  -> |1 - 1|  = 0 (the null; 180 / rad is not
//                    exactly pi, so the sum keeps about 1e-10: below 1e-9 of the maximum
//                    2, so it counts as zero, a point without a reference)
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
    EXPECT_EQ(st.delta_fld[2], 1.0);
    EXPECT_EQ(st.delta_ph[2], 0.0);
    EXPECT_NEAR(st.e_fld[1], 2.0, 1e-9);
    EXPECT_NEAR(st.e_fld[2], std::sqrt(2.0), 1e-6);
    EXPECT_EQ(st.e_fld[3], 0.0);
}

TEST(Report, TextShowsTowersPointsReferencesAndPattern) {
    std::string r = format_report(cardioid(), "card.dat", ReportFormat::Text);
    EXPECT_NE(r.find("Location: Cardioid test site\n"), std::string::npos) << r;
    EXPECT_NE(r.find("   1       1.000         0.0         0.0         0.0  -"), std::string::npos)
        << r;
    EXPECT_NE(r.find("   2       1.000        90.0         0.0        90.0  -"), std::string::npos)
        << r;
    EXPECT_NE(r.find("   1     180.0      100.00      2.0000"), std::string::npos) << r;
    EXPECT_NE(r.find("   2      90.0      100.00      1.4142"), std::string::npos) << r;
    EXPECT_NE(r.find("   3       0.0      100.00        null  -\n"), std::string::npos) << r;
    EXPECT_NE(r.find("RMS 1.4142"), std::string::npos) << r;
    EXPECT_NE(r.find("maximum 2.0000 at 180.0 deg"), std::string::npos) << r;
    EXPECT_NE(r.find("Sensitivity"), std::string::npos);
    EXPECT_NE(r.find("Tolerance envelope"), std::string::npos);
}

// A small well-formedness check of JSON: values, objects, arrays, strings, numbers.
struct JsonCheck {
    const std::string& s;
    size_t i = 0;
    void ws() {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    }
    bool lit(const char* w) {
        size_t n = std::char_traits<char>::length(w);
        if (s.compare(i, n, w) != 0) return false;
        i += n;
        return true;
    }
    bool str() {
        if (s[i] != '"') return false;
        for (++i; i < s.size(); ++i) {
            if (s[i] == '\\') {
                ++i;
            } else if (s[i] == '"') {
                ++i;
                return true;
            } else if (static_cast<unsigned char>(s[i]) < 32) {
                return false;
            }
        }
        return false;
    }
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
            if (s[i] == '}') {
                ++i;
                return true;
            }
            do {
                ws();
                if (!str()) return false;
                ws();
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
        return ok && i == s.size();
    }
};

TEST(Report, JsonAndCsvCarryTheSameNumbers) {
    ArrayState st = cardioid();
    std::string json = format_report(st, "c\"a\\rd.dat", ReportFormat::Json);
    EXPECT_TRUE(JsonCheck{json}.document()) << json;
    nlohmann::json doc = nlohmann::json::parse(json);
    EXPECT_EQ(doc["file"], "c\"a\\rd.dat");
    const auto& mps = doc["monitoring_points"];
    ASSERT_EQ(mps.size(), 3u) << json;
    // The JSON numbers are the digits the text report prints.
    EXPECT_EQ(mps[0]["reference_vector"].get<double>(), 2.0) << json;
    EXPECT_EQ(mps[1]["reference_vector"].get<double>(), 1.4142) << json;
    EXPECT_TRUE(mps[2]["reference_vector"].is_null()) << json;
    EXPECT_EQ(doc["pattern"]["rms"].get<double>(), 1.4142) << json;
    EXPECT_EQ(doc["towers"][1]["phase_deg"].get<double>(), 90.0) << json;

    std::string csv = format_report(st, "a,b.dat", ReportFormat::Csv);
    EXPECT_NE(csv.find("file,name,\"a,b.dat\"\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find("\n1,180.0,100.00,2.0000,0\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find("\n3,0.0,100.00,,0\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find("reference,1.4142,2.0000,180.0"), std::string::npos) << csv;
}

// A location may hold any byte: typed code page 437 letters, or a control byte from an old
// file. Every output carries it as the glyphs the screen shows, in UTF-8, and each stays
// valid for an ordinary reader: Python's json, csv and XML parsers read all three back.
TEST(Report, AnyLocationBytesGiveValidJsonCsvAndSvg) {
    ArrayState st = cardioid();
    // '"', '\\', 0x81 (u with diaeresis), 0x01 (a smiling face) and 0x1B (a left arrow).
    const char loc[] = "Q\"B\\Z\x81rich\x01\x1b";
    std::snprintf(st.location, sizeof st.location, "%-57s", loc);
    std::snprintf(st.fname, sizeof st.fname, "%-35s", loc);
    const std::string want = "Q\"B\\Z\u00fcrich\u263a\u2190";

    std::string json = format_report(st, "site.dat", ReportFormat::Json);
    EXPECT_EQ(nlohmann::json::parse(json)["location"], want) << json;
    std::string csv = format_report(st, "site.dat", ReportFormat::Csv);
    EXPECT_NE(csv.find("file,location,\"Q\"\"B\\Z\u00fcrich\u263a\u2190\"\n"), std::string::npos)
        << csv;
    std::ostringstream svg;
    write_pattern_svg(st, svg);
    EXPECT_NE(svg.str().find("Q&quot;B\\Z\u00fcrich\u263a\u2190"), std::string::npos) << svg.str();

    testing::TempDir dir;
    testing::spit(dir / "r.json", json);
    testing::spit(dir / "r.csv", csv);
    testing::spit(dir / "p.svg", svg.str());
    // Prints the location as each parser read it, one line each.
    const std::string script =
        "import csv, json, sys, xml.etree.ElementTree as ET\n"
        "d = sys.argv[1]\n"
        "out = [json.load(open(d + '/r.json', encoding='utf-8'))['location']]\n"
        "rows = list(csv.reader(open(d + '/r.csv', encoding='utf-8', newline='')))\n"
        "out += [r[2] for r in rows if r[:2] == ['file', 'location']]\n"
        "ET.parse(d + '/p.svg')\n"
        "out.append('svg ok')\n"
        "sys.stdout.buffer.write('\\n'.join(out).encode('utf-8'))\n";
    testing::spit(dir / "check.py", script);
    std::string cmd = "python3 " + (dir / "check.py") + " " + dir.path.string() + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string got;
    char buf[512];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) got.append(buf, n);
    EXPECT_EQ(pclose(p), 0) << got;
    EXPECT_EQ(got, want + "\n" + want + "\nsvg ok");
}

// The file name comes from the command line and need not be UTF-8: the JSON stays valid.
TEST(Report, JsonStaysValidForAFileNameThatIsNotUtf8) {
    std::string json = format_report(cardioid(), "caf\xe9.dat", ReportFormat::Json);
    EXPECT_EQ(nlohmann::json::parse(json)["file"], "caf\ufffd.dat") << json;
}

// The cardioid's MP 3 stands on its null: about 1e-10 there once gave a reference of
// 0.0000 and one step changes of 2.5e9 %. It has no reference now, so no percentages, in
// every format.
TEST(Report, PointOnANullHasNoPercentagesInAnyFormat) {
    ArrayState st = cardioid();
    std::string text = format_report(st, "c.dat", ReportFormat::Text);
    EXPECT_NE(text.find("  TWR 1 FLD +1%     +0.50 *  +0.50     ----  \n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\n   3       -        -\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("e+"), std::string::npos) << text;

    nlohmann::json doc = nlohmann::json::parse(format_report(st, "c.dat", ReportFormat::Json));
    for (const auto& row : doc["sensitivity"]) {
        EXPECT_TRUE(row["pct"]["3"].is_null()) << row;
        EXPECT_FALSE(row["pct"]["1"].is_null()) << row;
    }
    const auto& env = doc["envelope"]["points"];
    ASSERT_EQ(env.size(), 3u);
    EXPECT_TRUE(env[2]["low_pct"].is_null()) << env;
    EXPECT_TRUE(env[2]["high_pct"].is_null()) << env;

    std::string csv = format_report(st, "c.dat", ReportFormat::Csv);
    // Tower 1 at 1.01: MP 1 |1.01 + 1| / 2 = 1.005; MP 2 |1.01 + j| / |1 + j| =
    // sqrt(2.0201 / 2) = 1.005012.
    EXPECT_NE(csv.find("\nTWR 1 FLD +1%,0.5000,0.5012,\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find("\n3,,\n"), std::string::npos) << csv;
}

// Two equal and opposite towers: 1e-4 everywhere, and one step of tower 1's field or of
// either phase changes it by more than 9999 % (see the T view's test of the same array).
// Each "*over*" keeps a blank on both sides, its mark included.
TEST(Report, OverAndItsMarkKeepApartFromTheNextCell) {
    ArrayFileParse p = parse_array_file(
        "Opposed\r\n 2\r\n 2\r\n 1.000\r\n 0.9999\r\n 0.0\r\n 180.0\r\n 0.0\r\n 0.0\r\n"
        " 0.0\r\n 0.0\r\n 0\r\n 0\r\n 0.0\r\n 90.0\r\n 100.00\r\n 100.00\r\n 0\r\n 0\r\n");
    ASSERT_TRUE(p.data);
    std::string text = format_report(state_from_file(*p.data), "o.dat", ReportFormat::Text);
    EXPECT_NE(text.find("\n                      MP1      MP2  \n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n  TWR 1 FLD +1%    *over*   *over*  \n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n  TWR 1 PH +1 DEG  *over* * *over* *\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("**"), std::string::npos) << text;
    EXPECT_EQ(text.find("*over*+"), std::string::npos) << text;
}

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
        char tmpl[] = "/tmp/darock-report-XXXXXX";
        dir = mkdtemp(tmpl);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string write(const char* name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    }
    struct Out {
        int status;
        std::string out, err;
    };
    Out report(const std::string& file, ReportFormat f = ReportFormat::Text) {
        const char* fmt = f == ReportFormat::Csv    ? "csv"
                          : f == ReportFormat::Json ? "json"
                                                    : "text";
        char *ob = nullptr, *eb = nullptr;
        size_t on = 0, en = 0;
        FILE* o = open_memstream(&ob, &on);
        FILE* e = open_memstream(&eb, &en);
        int status = run_command({"report", file, "--format", fmt}, o, e);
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
            EXPECT_TRUE(r.out.empty()) << c.file;
            EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(c.file), std::string::npos) << r.err;
        }
    }
}

}  // namespace
}  // namespace darock

namespace darock {
namespace {

// The same array read from an array data file and from a station file made of it: one
// state, so the point on the null has no reference either way, and every other figure of
// the report is the same.
TEST_F(ReportFiles, AStationFileAndItsArrayFileReportTheSameReferences) {
    std::string dat = write("card.dat", kCardioid);
    std::string station = (dir / "card.darock").string();
    std::FILE* sink = std::tmpfile();
    ASSERT_EQ(run_command({"station", "new", station, "--array", dat}, sink, sink), 0);
    std::fclose(sink);
    for (const std::string& file : {dat, station}) {
        Out text = report(file);
        EXPECT_EQ(text.status, 0) << file << text.err;
        EXPECT_NE(text.out.find("   3       0.0      100.00        null  -\n"), std::string::npos)
            << file << "\n"
            << text.out;
        nlohmann::json j = nlohmann::json::parse(report(file, ReportFormat::Json).out);
        const auto& mps = j["monitoring_points"];
        ASSERT_EQ(mps.size(), 3u) << file;
        EXPECT_EQ(mps[0]["reference_vector"].get<double>(), 2.0) << file;
        EXPECT_TRUE(mps[2]["reference_vector"].is_null()) << file << " " << mps[2];
    }
}

}  // namespace
}  // namespace darock
