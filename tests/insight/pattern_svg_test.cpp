#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "insight/pattern.h"
#include "insight/pattern_test_sum.h"
#include "model/licence.h"

namespace darock {
namespace {

using testing::make_array;

// A small well-formedness check of XML 1.0, enough for what an SVG writer can get wrong:
// one root element, every tag closed in order, attribute values quoted, '&' only in the
// five named references or a character reference, no '<' in text or values, valid UTF-8
// and no control characters. Returns "" when well formed, else what is wrong.
std::string xml_problem(const std::string& doc) {
    // UTF-8 and control characters.
    for (size_t i = 0; i < doc.size();) {
        auto c = static_cast<unsigned char>(doc[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return "control byte";
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > doc.size()) return "bad UTF-8 lead";
        for (int k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(doc[i + k]) >> 6) != 2) return "bad UTF-8";
        i += len;
    }
    auto ref_ok = [&](size_t& i) {  // at '&'
        size_t semi = doc.find(';', i);
        if (semi == std::string::npos) return false;
        std::string r = doc.substr(i + 1, semi - i - 1);
        bool ok = r == "amp" || r == "lt" || r == "gt" || r == "quot" || r == "apos" ||
                  (r.size() > 1 && r[0] == '#' &&
                   r.find_first_not_of("0123456789", 1) == std::string::npos);
        i = semi + 1;
        return ok;
    };
    auto name_char = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ':' ||
               c == '.';
    };
    std::vector<std::string> open;
    bool root_seen = false;
    size_t i = 0;
    if (doc.compare(0, 5, "<?xml") == 0) {
        i = doc.find("?>");
        if (i == std::string::npos) return "prolog";
        i += 2;
    }
    while (i < doc.size()) {
        if (doc[i] != '<') {
            if (doc[i] == '&') {
                if (!ref_ok(i)) return "bad reference in text";
                continue;
            }
            if (open.empty() && !std::isspace(static_cast<unsigned char>(doc[i])))
                return "text outside the root";
            ++i;
            continue;
        }
        if (doc.compare(i, 4, "<!--") == 0) {
            size_t e = doc.find("-->", i);
            if (e == std::string::npos) return "comment";
            i = e + 3;
            continue;
        }
        bool closing = doc[i + 1] == '/';
        size_t j = i + (closing ? 2 : 1);
        size_t n0 = j;
        while (j < doc.size() && name_char(doc[j])) ++j;
        std::string name = doc.substr(n0, j - n0);
        if (name.empty()) return "tag without a name";
        if (closing) {
            while (j < doc.size() && std::isspace(static_cast<unsigned char>(doc[j]))) ++j;
            if (j >= doc.size() || doc[j] != '>') return "closing tag";
            if (open.empty() || open.back() != name) return "mismatched </" + name + ">";
            open.pop_back();
            i = j + 1;
            continue;
        }
        if (open.empty() && root_seen) return "second root";
        // Attributes.
        for (;;) {
            while (j < doc.size() && std::isspace(static_cast<unsigned char>(doc[j]))) ++j;
            if (j >= doc.size()) return "unterminated tag";
            if (doc[j] == '>' || doc.compare(j, 2, "/>") == 0) break;
            size_t a0 = j;
            while (j < doc.size() && name_char(doc[j])) ++j;
            if (j == a0) return "attribute name in <" + name + ">";
            if (j >= doc.size() || doc[j] != '=') return "attribute without =";
            ++j;
            if (j >= doc.size() || (doc[j] != '"' && doc[j] != '\'')) return "unquoted value";
            char q = doc[j++];
            while (j < doc.size() && doc[j] != q) {
                if (doc[j] == '<') return "< in a value";
                if (doc[j] == '&') {
                    if (!ref_ok(j)) return "bad reference in a value";
                    continue;
                }
                ++j;
            }
            if (j >= doc.size()) return "unterminated value";
            ++j;
        }
        root_seen = true;
        if (doc[j] == '/') {
            i = j + 2;
        } else {
            open.push_back(name);
            i = j + 1;
        }
    }
    if (!open.empty()) return "<" + open.back() + "> not closed";
    if (!root_seen) return "no root";
    return "";
}

// xmllint, where the machine has it, as a second opinion. -1 when it is not there.
int xmllint_status(const std::string& doc) {
    const char* tool = "/usr/bin/xmllint";
    if (access(tool, X_OK) != 0) return -1;
    char path[] = "/tmp/darock_svg_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return -1;
    if (write(fd, doc.data(), doc.size()) != static_cast<ssize_t>(doc.size())) {
        close(fd);
        return -1;
    }
    close(fd);
    pid_t pid = fork();
    if (pid == 0) {
        int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) dup2(devnull, 2);
        execl(tool, tool, "--noout", path, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    unlink(path);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 126;
}

TEST(PatternSvg, TheCheckerRefusesBrokenDocuments) {
    const char* broken[] = {
        "<svg><g></svg></g>", "<svg a=1/>",        "<svg>A & B</svg>",
        "<svg t=\"a<b\"/>",   "<svg></svg><svg/>", "<svg><text>x</svg>",
        "<svg>\x01</svg>",    "<svg>\xE9</svg>",   "<svg>&nbsp;</svg>",
    };
    for (const char* d : broken) EXPECT_NE(xml_problem(d), "") << d;
    EXPECT_EQ(
        xml_problem("<?xml version=\"1.0\"?>\n<svg a='1' b=\"&amp;&#176;\"><g/>t&lt;</svg>\n"), "");
}

std::string svg_of(const ArrayState& st) {
    std::ostringstream o;
    write_pattern_svg(st, o);
    return o.str();
}

// The numbers of the points attribute of the polygon with this id.
std::vector<std::pair<double, double>> polygon(const std::string& doc, const std::string& id) {
    std::vector<std::pair<double, double>> pts;
    size_t p = doc.find("id=\"" + id + "\"");
    if (p == std::string::npos) return pts;
    size_t a = doc.find("points=\"", p);
    size_t e = doc.find('"', a + 8);
    std::istringstream in(doc.substr(a + 8, e - a - 8));
    double x, y;
    char comma;
    while (in >> x >> comma >> y) pts.push_back({x, y});
    return pts;
}

TEST(PatternSvg, WellFormedWithCompassMpsAndBothPatterns) {
    // A cardioid toward north; tower 2 adjusted so the two patterns differ.
    ArrayState st = make_array({{1, 0, 0, 0}, {1, -90, 0, 90}}, {0.0, 90.0, 200.0});
    st.mp_dat[3] = kMissMpFld;  // field missing, bearing known: still marked
    st.mps = 4;
    st.mp_dat[4] = kMpAllMissing;  // no bearing: not marked
    st.delta_ph[2] = -10.0;
    const char loc[] = "KXYZ & Sons <1230 kHz> \"night\" 'DA-2' \x01\xE9";
    std::memset(st.location, ' ', kLocationLen);
    std::memcpy(st.location, loc, sizeof loc - 1);
    st.location[kLocationLen] = '\0';
    std::string doc = svg_of(st);

    EXPECT_EQ(xml_problem(doc), "");
    int lint = xmllint_status(doc);
    if (lint >= 0) {
        EXPECT_EQ(lint, 0) << "xmllint refuses the document";
    }
    EXPECT_NE(doc.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);

    // The location escaped, its odd bytes as their code page 437 glyphs in UTF-8: 0x01
    // is U+263A, 0xE9 is U+0398.
    EXPECT_NE(doc.find("KXYZ &amp; Sons &lt;1230 kHz&gt; &quot;night&quot; &apos;DA-2&apos; "
                       "\xE2\x98\xBA\xCE\x98"),
              std::string::npos);
    for (const char* label : {">N<", ">E<", ">S<", ">W<", ">MP 1<", ">MP 2<", ">MP 3<"})
        EXPECT_NE(doc.find(label), std::string::npos) << label;
    EXPECT_EQ(doc.find(">MP 4<"), std::string::npos);

    // The reference cardioid: 2 toward north at the full radius, 240 above the centre
    // (330, 350); the null toward south (sample 360 of 720) at the centre.
    auto ref = polygon(doc, "reference");
    auto adj = polygon(doc, "adjusted");
    ASSERT_EQ(ref.size(), static_cast<size_t>(kPatternSamples));
    ASSERT_EQ(adj.size(), static_cast<size_t>(kPatternSamples));
    EXPECT_NEAR(ref[0].first, 330.0, 0.01);
    EXPECT_NEAR(ref[0].second, 110.0, 0.01);
    EXPECT_NEAR(ref[360].first, 330.0, 0.01);
    EXPECT_NEAR(ref[360].second, 350.0, 0.01);
    // Adjusted by -10 degrees, tower 2 is at -100: toward north |1 + e^{-j10}| =
    // 2 cos 5 = 1.99239 (the largest value of the two patterns, so the full radius is
    // 2 still): 240 * 1.99239 / 2 = 239.09 above the centre.
    EXPECT_NEAR(adj[0].second, 350.0 - 240.0 * 2.0 * std::cos(5.0 * M_PI / 180.0) / 2.0, 0.01);
    // Toward south |1 + e^{-j190}| = 2 |cos 95| = 0.17431: 20.92 below the centre.
    EXPECT_NEAR(adj[360].second, 350.0 + 240.0 * 2.0 * std::fabs(std::cos(95 * M_PI / 180)) / 2.0,
                0.01);
    EXPECT_NE(doc.find("RMS 1.4142"), std::string::npos);  // sqrt(2), the reference's RMS
}

TEST(PatternSvg, NoTowersStillGivesAWellFormedPictureWithoutNumbersGoneWrong) {
    ArrayState st;
    std::string doc = svg_of(st);
    EXPECT_EQ(xml_problem(doc), "");
    int lint = xmllint_status(doc);
    if (lint >= 0) {
        EXPECT_EQ(lint, 0);
    }
    EXPECT_NE(doc.find("No tower data"), std::string::npos);
    for (const char* bad : {"nan", "inf", "NaN", "-0.00"})
        EXPECT_EQ(doc.find(bad), std::string::npos) << bad;
}

// Where each <text> of the document would end, judged at 0.55 em a character (wide for a
// sans-serif face) from its x, its anchor and its font size: "" when all lie within the
// 920-unit canvas, else the first text that runs off it.
std::string text_off_canvas(const std::string& doc) {
    auto attr = [](const std::string& tag, const std::string& name, const std::string& dflt) {
        size_t p = tag.find(" " + name + "=\"");
        if (p == std::string::npos) return dflt;
        p += name.size() + 3;
        return tag.substr(p, tag.find('"', p) - p);
    };
    // The font size and anchor a text inherits from its group.
    std::string group_size = "12", group_anchor = "start";
    for (size_t i = 0; (i = doc.find('<', i)) != std::string::npos; ++i) {
        size_t e = doc.find('>', i);
        std::string tag = doc.substr(i, e - i);
        if (tag.rfind("<g", 0) == 0) {
            group_size = attr(tag, "font-size", "12");
            group_anchor = attr(tag, "text-anchor", "start");
        }
        if (tag.rfind("<text", 0) != 0) continue;
        std::string body = doc.substr(e + 1, doc.find("</text>", e) - e - 1);
        size_t chars = 0;  // characters, entities and UTF-8 sequences counted once
        for (size_t k = 0; k < body.size(); ++k) {
            if (body[k] == '&') k = body.find(';', k);
            if ((static_cast<unsigned char>(body[k]) & 0xC0) != 0x80) ++chars;
        }
        double x = std::stod(attr(tag, "x", "0"));
        double w = 0.55 * std::stod(attr(tag, "font-size", group_size)) * chars;
        std::string anchor = attr(tag, "text-anchor", group_anchor);
        double x0 = anchor == "end" ? x - w : anchor == "middle" ? x - w / 2 : x;
        if (x0 < 0.0 || x0 + w > 920.0) return body;
    }
    return "";
}

TEST(PatternSvg, ALocationOfFiftySevenCharactersStaysOnTheCanvas) {
    ArrayState st = make_array({{1, 0, 0, 0}, {1, -90, 0, 90}}, {0.0, 90.0});
    const char loc[] = "WXYZ NIGHT PATTERN 1230 KHZ SOUTH HILLTOP ROAD SITE NO. 2";
    static_assert(sizeof loc - 1 == kLocationLen);
    std::memcpy(st.location, loc, sizeof loc);
    std::memcpy(st.fname, "a-rather-long-array-file-name-1.dat", 35);
    std::string doc = svg_of(st);
    EXPECT_EQ(xml_problem(doc), "");
    EXPECT_NE(doc.find(loc), std::string::npos);
    EXPECT_EQ(text_off_canvas(doc), "");
}

// The licensed picture of the rules' three towers with ten points, the widest figures a
// point can have (bearings near 360, fields and limits of 4 digits, over its limit) and a
// 57-character location: well formed, every curve there, every text on the canvas.
TEST(PatternSvg, LicensedPictureHasItsCurvesLimitsAndFitsTheCanvas) {
    ArrayState st = make_array({{1.0, -128.5, 0, 0}, {1.89, 0, 285, 110}, {1.0, 128.5, 285, 220}},
                               {105, 359.9, 10, 45, 90, 135, 180, 235, 247, 300}, 9999.9);
    std::memcpy(st.location, "WXYZ NIGHT PATTERN 1230 KHZ SOUTH HILLTOP ROAD SITE NO. 2",
                kLocationLen + 1);
    st.delta_ph[2] = 3.0;  // tower 2 adjusted: the points see more or less than 9999.9
    Licence lic;
    lic.height[1] = {TowerForm::Plain, 120, 0, 0, 0};
    lic.height[2] = {TowerForm::TopLoaded, 120, 20, 0, 0};
    lic.height[3] = {TowerForm::Sectionalized, 120, 20, 220, 15};
    lic.power_kw = 5.0;
    lic.rms_mv_m = 685.0;
    lic.augs = {{110, 40, 1300}};
    for (int m = 1; m <= 10; ++m) lic.mp_limit[m] = 9999.0;
    for (double el : {0.0, 30.0})
        for (bool db : {false, true}) {
            std::ostringstream o;
            EXPECT_EQ(write_pattern_svg(st, o, SvgLicence{&lic, el, db}), "");
            std::string doc = o.str();
            EXPECT_EQ(xml_problem(doc), "") << el << db;
            EXPECT_EQ(text_off_canvas(doc), "") << el << db;
            for (const char* id : {"reference", "adjusted", "standard", "augmented", "limits"})
                EXPECT_NE(doc.find(std::string("id=\"") + id + "\""), std::string::npos) << id;
            EXPECT_NE(doc.find("OVER"), std::string::npos);
            for (const char* bad : {"nan", "inf"}) EXPECT_EQ(doc.find(bad), std::string::npos);
        }
}

}  // namespace
}  // namespace darock
