#include "records/rules_actions.h"

#include <gtest/gtest.h>

#include "report_fixture.h"

namespace darock {
namespace {

using testing::report_pattern;
using testing::report_set;

std::vector<std::string> deadlines(const std::vector<RuleAction>& a) {
    std::vector<std::string> d;
    for (const RuleAction& x : a) d.push_back(x.rule + " " + x.deadline);
    return d;
}

TEST(RuleActions, DeadlinesCountFromTheSetsTime) {
    Pattern p = report_pattern();
    EXPECT_TRUE(rule_actions(report_set(p, "2026-12-01T08:00", 8.2, 128.5)).empty());

    // Tower 2 4 deg out: a minor variation. Every MP within 24 hours, an STA within 30 days.
    ReadingSet out = report_set(p, "2026-12-31T22:15", 8.2, 132.5);
    ASSERT_EQ(out.verdict, "out_of_tolerance");
    EXPECT_EQ(deadlines(rule_actions(out)),
              (std::vector<std::string>{"73.62(c) ", "73.62(c) 2027-01-01T22:15",
                                        "73.62(c), 73.1635 2027-01-30T22:15"}));

    // 12 deg out: substantially at variance, 3 minutes.
    ReadingSet var = report_set(p, "2026-12-31T23:58", 8.2, 140.5);
    ASSERT_EQ(var.verdict, "at_variance");
    std::vector<RuleAction> a = rule_actions(var);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a[0].rule, "73.62(b)");
    EXPECT_EQ(a[0].deadline, "2027-01-01T00:01");

    // MP 1 above its 9.5 mV/m limit (not above 125 %) with the towers in tolerance: 3 hours.
    ReadingSet over = report_set(p, "2026-12-10T08:00", 10.0, 128.5);
    ASSERT_EQ(over.verdict, "out_of_tolerance");
    EXPECT_EQ(deadlines(rule_actions(over)),
              (std::vector<std::string>{"73.62(c), 73.1350(d) 2026-12-10T11:00"}));
}

}  // namespace
}  // namespace darock
