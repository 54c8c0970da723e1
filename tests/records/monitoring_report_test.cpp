#include "records/monitoring_report.h"

#include <gtest/gtest.h>

#include "report_fixture.h"
#include "support/temp_files.h"

namespace darock {
namespace {

using testing::report_input;
using testing::TempDir;

std::string parse_errors(const std::string& html) {
    TempDir dir;
    testing::spit(dir / "r.html", html);
    return testing::html5_errors(dir / "r.html");
}

size_t count(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

TEST(MonitoringReport, SelfContainedValidHtmlWithEverySection) {
    std::string h = monitoring_report_html(report_input());
    EXPECT_EQ(parse_errors(h), "");
    // Nothing that runs or that a browser would fetch.
    for (const char* bad : {"<script", "<link", "<img", "<iframe", "src=", "href=", "url(",
                            "@import", "@font-face", "https:"})
        EXPECT_EQ(h.find(bad), std::string::npos) << bad;
    // The note holding a script tag prints as text.
    EXPECT_NE(h.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"), std::string::npos);
    size_t at = 0;
    for (const char* id :
         {"station", "sets", "latest", "trends", "pattern", "actions", "proof", "signoff"}) {
        size_t here = h.find(std::string("<section id=\"") + id + "\"");
        ASSERT_NE(here, std::string::npos) << id;
        EXPECT_GT(here, at) << id << " out of order";
        at = here;
    }
    EXPECT_NE(h.find("<meta charset=\"utf-8\">"), std::string::npos);
    // Page breaks before each section but the first, and the print page's running header.
    EXPECT_NE(h.find("section + section { break-before: page"), std::string::npos);
    EXPECT_NE(
        h.find("@top-left { content: \"KDAR \xC2\xB7 DAY \xC2\xB7 2026-12-01 to 2026-12-31\""),
        std::string::npos);
    EXPECT_NE(h.find("counter(page)"), std::string::npos);
}

TEST(MonitoringReport, SetsMarkedAndTheRulesStepsWithDeadlines) {
    std::string h = monitoring_report_html(report_input());
    EXPECT_NE(h.find("<tr class=\"out\"><td class=\"time\">2026-12-05T08:00</td><td "
                     "class=\"verdict\">OUT OF "
                     "TOLERANCE</td>"),
              std::string::npos);
    EXPECT_NE(h.find("<tr class=\"variance\"><td class=\"time\">2026-12-08T08:00</td><td "
                     "class=\"verdict\">AT "
                     "VARIANCE</td>"),
              std::string::npos);
    EXPECT_NE(
        h.find(
            "<tr><td class=\"time\">2026-12-01T08:00</td><td class=\"verdict\">In tolerance</td>"),
        std::string::npos);
    // The worst tower of the 5th: tower 2, 132.5 - 128.5 = +4.0 deg.
    EXPECT_NE(h.find("Tower 2 phase +4.0\xC2\xB0"), std::string::npos);
    // The highest MP of the 10th: MP 1, 8.3 / 9.5 = 87.4 %.
    EXPECT_NE(h.find("MP 1: 87.4 %"), std::string::npos);
    // 24 hours and 30 days after the 5th at 08:00; 3 minutes after the 8th.
    EXPECT_NE(h.find("<td class=\"time\">2026-12-06T08:00</td>"), std::string::npos);
    EXPECT_NE(h.find("<td class=\"time\">2027-01-04T08:00</td>"), std::string::npos);
    EXPECT_NE(h.find("<td class=\"time\">2026-12-08T08:03</td>"), std::string::npos);
    // The latest set in full is the 10th.
    EXPECT_NE(h.find("Pattern DAY: 2026-12-10T08:00"), std::string::npos);
    // One chart per MP and per tower quantity: 3 MPs, 3 towers x 2.
    EXPECT_EQ(count(h, "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"chart\""), 9u);
    EXPECT_EQ(count(h, "Pattern in mV/m at 1 km"), 1u);
}

TEST(MonitoringReport, ThePartialProofAsAnalysed) {
    std::string h = monitoring_report_html(report_input());
    // Every point at 1.02 of the full proof: both averages 1.0200, 5 deg radial 30 x 1.02.
    EXPECT_NE(h.find("<td class=\"num\">5.0&#176; (MP)</td><td class=\"num\">8</td><td "
                     "class=\"num\">1.0200 *</td><td class=\"num\">1.0200</td><td "
                     "class=\"num\">30.60</td>"),
              std::string::npos);
    EXPECT_NE(h.find("against the full proof imported 2025-06-01T09:00"), std::string::npos);
    EXPECT_EQ(h.find("Not a partial proof as measured"), std::string::npos);
    ReportInput in = report_input();
    in.patterns[0].partial->points.resize(20);  // 5 and 225 deg whole, 350 deg with 4 of its 8
    h = monitoring_report_html(in);
    EXPECT_NE(h.find("Not a partial proof as measured: 73.154(a): radial 350.0 deg: 4 points"),
              std::string::npos);
    in.patterns[0].partial.reset();
    EXPECT_NE(monitoring_report_html(in).find("No partial proof on record."), std::string::npos);
}

TEST(MonitoringReport, EmptyPeriodTwoPatternsAndNoLimits) {
    ReportInput in = report_input();
    in.patterns[0].sets.clear();
    std::string h = monitoring_report_html(in);
    EXPECT_EQ(parse_errors(h), "");
    EXPECT_NE(h.find("0 reading sets, 0 out of tolerance, 0 at variance"), std::string::npos);
    EXPECT_NE(h.find("Every set of the period was in tolerance"), std::string::npos);
    EXPECT_NE(h.find("No readings in the period"), std::string::npos);

    in = report_input();
    ReportPattern night;
    night.pattern = testing::report_pattern("NIGHT");
    for (StationMp& m : night.pattern.mps) m.limit.reset();
    for (StationTower& t : night.pattern.towers) t.monitor_ratio = t.monitor_phase = std::nullopt;
    night.sets = {testing::report_set(night.pattern, "2026-12-04T20:00", 3.0, 128.5)};
    in.patterns.push_back(night);
    h = monitoring_report_html(in);
    EXPECT_EQ(parse_errors(h), "");
    EXPECT_NE(h.find("KDAR \xC2\xB7 DAY, NIGHT \xC2\xB7"), std::string::npos);
    EXPECT_NE(h.find("<th style=\"width:9%\">Pattern</th>"), std::string::npos);
    // The NIGHT set sorts among the DAY sets by time.
    EXPECT_LT(h.find("<td class=\"time\">2026-12-04T08:00</td>"),
              h.find("<td class=\"time\">2026-12-04T20:00</td><td>NIGHT"));
    EXPECT_LT(h.find("<td class=\"time\">2026-12-04T20:00</td><td>NIGHT"),
              h.find("<td class=\"time\">2026-12-05T08:00</td>"));
    EXPECT_NE(h.find("nothing to trend"), std::string::npos);
    EXPECT_EQ(count(h, "no limit</td><td>"), 3u);
}

TEST(MonitoringReport, DamagedStoredVerdictsReadAsNothing) {
    // The station file is outside input: a set's stored JSON of the wrong shape or types.
    ReportInput in = report_input();
    std::vector<ReadingSet>& sets = in.patterns[0].sets;
    sets[7].verdict_json = R"({"mps": [{"mp": "one", "verdict": 5, "pct_of_limit": "high"}, 7],
                              "towers": {"tower": 2}})";
    // A solver verdict that did not read back, as the station file leaves it.
    sets[7].solve.reset();
    sets[7].solve_unreadable = true;
    sets[8].verdict_json = "not json";
    sets[9].verdict_json = R"([1, 2, 3])";
    sets[9].solve.reset();
    sets[9].solve_unreadable = true;
    std::string h = monitoring_report_html(in);
    EXPECT_EQ(parse_errors(h), "");
    // Still listed with their stored verdicts; the rules' steps of the damaged variance set.
    EXPECT_NE(h.find("<td class=\"time\">2026-12-08T08:00</td><td class=\"verdict\">AT "
                     "VARIANCE</td><td>-</td><td>-</td><td>-</td>"),
              std::string::npos);
    EXPECT_NE(h.find("<td class=\"time\">2026-12-08T08:03</td>"), std::string::npos);
    EXPECT_NE(h.find("Pattern DAY: 2026-12-10T08:00"), std::string::npos);
}

TEST(MonitoringReport, DefaultPeriodIsTheLast31DaysToTheLastSet) {
    std::string since, until;
    default_period("2026-12-10T08:00", "2027-02-01T00:00", since, until);
    EXPECT_EQ(since, "2026-11-10");
    EXPECT_EQ(until, "2026-12-10");
    default_period("2026-11-30", "2027-02-01T00:00", since, until);
    EXPECT_EQ(since, "2026-10-31");
    EXPECT_EQ(until, "2026-11-30");
    default_period("", "2027-03-01T10:00", since, until);
    EXPECT_EQ(since, "2027-01-30");
    EXPECT_EQ(until, "2027-03-01");
}

}  // namespace
}  // namespace darock
