// The monitoring report in a real browser: headless Chromium prints it to PDF on Letter and on
// A4, and the PDF's text shows every section on a page of its own, the running header and page
// numbers on every page, every set's time beside its verdict, table rows whole, long texts
// wrapped inside the page, and the sign-off block; page 1 is kept as a PNG for the README.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "records/monitoring_report.h"
#include "report_fixture.h"
#include "support/temp_files.h"

namespace darock {
namespace {

using testing::run_program;
using testing::TempDir;

bool have(const char* program) {
    return run_program({"sh", "-c", std::string("command -v ") + program}).status == 0;
}

// Chromium printing `html` to a PDF; its text by page (pdftotext -layout), "" on failure
// with the reason in `why`.
std::vector<std::string> print_pages(const TempDir& dir, const std::string& name,
                                     const std::string& html, std::string& why) {
    std::string page = dir / (name + ".html"), pdf = dir / (name + ".pdf");
    testing::spit(page, html);
    std::vector<std::string> args = {"chromium",
                                     "--headless",
                                     "--disable-gpu",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--user-data-dir=" + dir / (name + "-profile"),
                                     "--no-pdf-header-footer",
                                     "--print-to-pdf=" + pdf};
    if (geteuid() == 0) args.push_back("--no-sandbox");
    args.push_back("file://" + page);
    testing::ProgramRun r = run_program(args);
    if (r.status != 0 || !std::filesystem::exists(pdf)) {
        why = "chromium: " + r.out;
        return {};
    }
    testing::ProgramRun t = run_program({"pdftotext", "-layout", pdf, dir / (name + ".txt")});
    if (t.status != 0) {
        why = "pdftotext: " + t.out;
        return {};
    }
    std::string text = testing::slurp(dir / (name + ".txt"));
    std::vector<std::string> pages;
    std::stringstream ss(text);
    std::string p;
    while (std::getline(ss, p, '\f')) pages.push_back(p);
    if (!pages.empty() && pages.back().find_first_not_of(" \n") == std::string::npos)
        pages.pop_back();
    return pages;
}

// The page (from 0) holding `s`, or -1.
int page_of(const std::vector<std::string>& pages, const std::string& s) {
    for (size_t i = 0; i < pages.size(); ++i)
        if (pages[i].find(s) != std::string::npos) return static_cast<int>(i);
    return -1;
}

std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> w;
    std::stringstream ss(s);
    std::string x;
    while (ss >> x) w.push_back(x);
    return w;
}

const std::string kLocation57 = "Transmitter site, 4400 County Road 12 north of Millbrook";
const std::string kDesc120 =
    "North side of Old Mill Road, 30 m east of the gate of the grain elevator, beside the "
    "third utility pole from the bridge abutment";

ReportInput browser_input() {
    ReportInput in = testing::report_input();
    in.station.location = kLocation57;
    in.patterns[0].pattern.mps[1].description = kDesc120;
    // A month of daily sets, so that the sets table runs over a page.
    Pattern& p = in.patterns[0].pattern;
    in.patterns[0].sets.clear();
    for (int d = 1; d <= 31; ++d) {
        double ph = d == 5 ? 132.5 : d == 8 ? 140.5 : 128.5 + 0.05 * d;
        char t[32];
        std::snprintf(t, sizeof t, "2026-12-%02dT08:00", d);
        in.patterns[0].sets.push_back(testing::report_set(p, t, 8.2 + 0.01 * d, ph));
        std::snprintf(t, sizeof t, "2026-12-%02dT20:00", d);
        in.patterns[0].sets.push_back(testing::report_set(p, t, 8.1, 128.6));
    }
    return in;
}

class ReportBrowser : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!have("chromium")) GTEST_SKIP() << "chromium is not installed (scripts/setup.sh)";
        ASSERT_TRUE(have("pdftotext") && have("pdftoppm")) << "poppler-utils is missing";
    }
    TempDir dir;
};

TEST_F(ReportBrowser, PrintsWholeOnLetterAndA4) {
    ReportInput in = browser_input();
    std::string html = monitoring_report_html(in);
    ASSERT_EQ(testing::html5_errors([&] {
                  std::string f = dir / "check.html";
                  testing::spit(f, html);
                  return f;
              }()),
              "");
    for (const char* paper : {"letter", "A4"}) {
        SCOPED_TRACE(paper);
        std::string sized = html;
        sized.insert(sized.find("</head>"),
                     std::string("<style>@page { size: ") + paper + "; }</style>\n");
        std::string why;
        std::vector<std::string> pages = print_pages(dir, paper, sized, why);
        ASSERT_FALSE(pages.empty()) << why;
        // Kept beside the test binary for a person to look at.
        std::filesystem::copy_file(dir / (std::string(paper) + ".pdf"),
                                   std::filesystem::path(DAROCK_BINARY).parent_path() /
                                       ("report-" + std::string(paper) + ".pdf"),
                                   std::filesystem::copy_options::overwrite_existing);
        const int n = static_cast<int>(pages.size());
        // Every section on a page of its own, in order.
        int last = -1;
        for (const char* h :
             {"Monitoring report", "Reading sets of the period", "Latest set in full", "Trends",
              "Licensed pattern", "What the rules ask", "Latest partial proof of performance",
              "Sign-off"}) {
            int at = page_of(pages, h);
            EXPECT_GT(at, last) << h;
            last = at;
        }
        // The running header and the page number on every page.
        for (int i = 0; i < n; ++i) {
            EXPECT_NE(pages[static_cast<size_t>(i)].find("KDAR \xC2\xB7 DAY \xC2\xB7 2026-12-01 "
                                                         "to 2026-12-31"),
                      std::string::npos)
                << "page " << i + 1;
            EXPECT_NE(pages[static_cast<size_t>(i)].find("Page " + std::to_string(i + 1) + " of " +
                                                         std::to_string(n)),
                      std::string::npos)
                << "page " << i + 1;
        }
        // Every set: its time and its verdict on one line of one page.
        int sets_page = page_of(pages, "Reading sets of the period");
        for (const ReadingSet& r : in.patterns[0].sets) {
            std::string verdict = r.verdict == "in_tolerance"       ? "In tolerance"
                                  : r.verdict == "out_of_tolerance" ? "OUT OF TOLERANCE"
                                                                    : "AT VARIANCE";
            bool found = false;
            for (int i = sets_page; i < n && i < sets_page + 4 && !found; ++i) {
                std::stringstream ss(pages[static_cast<size_t>(i)]);
                for (std::string line; std::getline(ss, line) && !found;)
                    found = line.find(r.time) != std::string::npos &&
                            line.find(verdict) != std::string::npos;
            }
            EXPECT_TRUE(found) << r.time << " " << verdict;
        }
        EXPECT_GT(page_of(pages, "2026-12-31T20:00"), sets_page) << "the sets fill one page";
        // The long texts wrap inside the page: every word there, all on one page.
        for (const std::string* text : {&kLocation57, &kDesc120}) {
            int at = page_of(pages, words(*text).front());
            for (const std::string& w : words(*text))
                EXPECT_NE(pages[static_cast<size_t>(at)].find(w), std::string::npos) << w;
        }
        // The rules' steps and the proof's figures.
        EXPECT_GT(page_of(pages, "2026-12-08T08:03"), page_of(pages, "What the rules ask") - 1);
        EXPECT_NE(page_of(pages, "30.60"), -1);
        int sign = page_of(pages, "Sign-off");
        for (const char* s : {"Reviewed by", "Title", "Date", "Signature"})
            EXPECT_EQ(page_of(pages, s) >= 0 &&
                          pages[static_cast<size_t>(sign)].find(s) != std::string::npos,
                      true)
                << s;
    }
}

// The example station the build makes, as the README shows it: its report of the last 31
// days printed whole, page 1 kept as a PNG beside the test binary.
TEST_F(ReportBrowser, TheExampleStationsReport) {
    std::filesystem::path build = std::filesystem::path(DAROCK_BINARY).parent_path();
    std::string example = (build / "KDAR-example.darock").string();
    ASSERT_TRUE(std::filesystem::exists(example));
    std::string html = dir / "example.html";
    testing::ProgramRun r =
        run_program({DAROCK_BINARY, "report", example, "--format", "html", "-o", html});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(testing::html5_errors(html), "");
    std::string why;
    std::vector<std::string> pages = print_pages(dir, "example", testing::slurp(html), why);
    ASSERT_FALSE(pages.empty()) << why;
    EXPECT_NE(page_of(pages, "KDAR \xC2\xB7 DAY \xC2\xB7 2026-11-30 to 2026-12-30"), -1);
    // Its 30 sets, each time beside its verdict; the partial proof of 2026-12-20.
    int sets_page = page_of(pages, "Reading sets of the period");
    for (int d = 1; d <= 30; ++d) {
        char t[32];
        std::snprintf(t, sizeof t, "2026-12-%02dT08:00", d);
        bool found = false;
        for (size_t i = static_cast<size_t>(sets_page); i < pages.size() && !found; ++i) {
            std::stringstream ss(pages[i]);
            for (std::string line; std::getline(ss, line) && !found;)
                found = line.find(t) != std::string::npos &&
                        (line.find("In tolerance") != std::string::npos ||
                         line.find("OUT OF TOLERANCE") != std::string::npos ||
                         line.find("AT VARIANCE") != std::string::npos);
        }
        EXPECT_TRUE(found) << t;
    }
    EXPECT_NE(page_of(pages, "Measured 2026-12-20T10:00"), -1);
    EXPECT_NE(page_of(pages, "Reviewed by"), -1);
    std::string png = dir / "page1";
    ASSERT_EQ(run_program({"pdftoppm", "-png", "-r", "70", "-f", "1", "-l", "1", "-singlefile",
                           dir / "example.pdf", png})
                  .status,
              0);
    std::string bytes = testing::slurp(png + ".png");
    ASSERT_GT(bytes.size(), 10000u);
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    std::filesystem::copy_file(png + ".png", build / "report-page1.png",
                               std::filesystem::copy_options::overwrite_existing);
}

TEST_F(ReportBrowser, EmptyPeriodAndTwoPatternsPrint) {
    ReportInput in = testing::report_input();
    in.patterns[0].sets.clear();
    ReportPattern night;
    night.pattern = testing::report_pattern("NIGHT");
    for (StationMp& m : night.pattern.mps) m.limit.reset();
    in.patterns.push_back(night);
    std::string why;
    std::vector<std::string> pages = print_pages(dir, "empty", monitoring_report_html(in), why);
    ASSERT_FALSE(pages.empty()) << why;
    EXPECT_NE(page_of(pages, "No reading sets in the period."), -1);
    EXPECT_NE(page_of(pages, "KDAR \xC2\xB7 DAY, NIGHT"), -1);
    EXPECT_NE(page_of(pages, "Pattern NIGHT"), -1);
    EXPECT_NE(page_of(pages, "Reviewed by"), -1);
}

}  // namespace
}  // namespace darock
