// The model on the program's screens: the licence screen's model columns (or why there are
// none), and the model view, from which Y stores the model's monitor values.
#include "station/model_view.h"

#include <gtest/gtest.h>

#include "mom/mom_support.h"
#include "source/array_source.h"
#include "station/licence_view.h"
#include "station/station_fixture.h"
#include "station/station_session.h"
#include "support/harness.h"

namespace darock {
namespace {

using testing::TempDir;

struct ModelHarness : testing::Harness {
    std::unique_ptr<StationSession> session;
    bool open(const std::string& f) {
        empty_screen();
        bool done = run_routine([&](App& a) {
            SourceRequest req;
            req.keep_open = true;
            ArraySource src;
            std::string why;
            if (load_array_source(f, req, src, why) == SourceStatus::kLoaded)
                session = open_station(a, std::move(src.db), src.pattern);
        });
        return done && session != nullptr;
    }
};

// Every tower of the example's DAY pattern a plain 90-degree tower of radius 0.5 m.
void give_heights_and_radii(const std::string& f) {
    StationDb::Status st;
    std::string why;
    auto db = StationDb::open(f, st, why);
    ASSERT_TRUE(db) << why;
    Pattern p;
    ASSERT_TRUE(db->load_pattern("DAY", p));
    for (StationTower& t : p.towers) {
        t.height_deg = 90.0;
        t.kind = TowerKind::Plain;
        t.radius_m = 0.5;
    }
    ASSERT_TRUE(db->store_pattern(p));
}

TEST(ModelScreens, TheLicenceScreenSaysWhyThereIsNoModel) {
    TempDir dir;
    std::string f = testing::example_station(dir);
    ModelHarness h;
    ASSERT_TRUE(h.open(f));
    std::string row14, head;
    h.be.then([&] {
        row14 = h.row(14);
        head = h.row(kLicenceTowerHead);
    });
    h.be.type("\x1b");
    ASSERT_TRUE(h.run_routine(licence_view));
    EXPECT_EQ(row14.rfind(" MODEL: none - tower 1 has no height", 0), 0u) << row14;
    EXPECT_NE(head.find("MODEL RATIO"), std::string::npos) << head;
    EXPECT_NE(head.find("RADIUS"), std::string::npos) << head;
}

TEST(ModelScreens, WithoutNec2cTheLicenceScreenSaysHowToInstallIt) {
    TempDir dir;
    std::string f = testing::example_station(dir);
    give_heights_and_radii(f);
    ModelHarness h;
    ASSERT_TRUE(h.open(f));
    std::string row14;
    h.be.then([&] { row14 = h.row(14); });
    h.be.type("\x1b");
    {
        TempDir empty;
        testing::ScopedPath path(empty.path.string());
        ASSERT_TRUE(h.run_routine(licence_view));
    }
    EXPECT_EQ(row14.rfind(std::string(" MODEL: none - ") + kNoEngineWords, 0), 0u) << row14;
}

TEST(ModelScreens, TheLicenceScreenShowsTheModelBesideTheLicence) {
    SKIP_WITHOUT_NEC2C();
    TempDir dir;
    std::string f = testing::example_station(dir);
    give_heights_and_radii(f);
    ModelHarness h;
    ASSERT_TRUE(h.open(f));
    SessionModel m = model_of(h.session->station, h.session->pattern);
    ASSERT_TRUE(m.ok) << m.why;
    std::vector<std::string> rows;
    h.be.then([&] {
        for (int r = 0; r < 3; ++r) rows.push_back(h.row(kLicenceTowerRow0 + r));
        rows.push_back(h.row(14));
    });
    h.be.type("\x1b");
    ASSERT_TRUE(h.run_routine(licence_view));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[3].rfind(" MODEL: moment-method", 0), 0u) << rows[3];
    // Tower 2: licensed 1.890 at 128.5, the model's values beside them, radius 0.500.
    std::string want = strprintf(" %-3d  %13s  %6s  %11.3f  %6.1f", 2, "1.890", "128.5",
                                 m.r.towers[1].monitor_ratio, m.r.towers[1].monitor_phase_deg);
    EXPECT_EQ(rows[1].rfind(want, 0), 0u) << rows[1] << "\n" << want;
    EXPECT_NE(rows[1].find("plain          0.500"), std::string::npos) << rows[1];
    // Tower 1 is the reference: 1 at 0.
    EXPECT_NE(rows[0].find("        1.000     0.0"), std::string::npos) << rows[0];
}

TEST(ModelScreens, TheModelViewStoresTheModelsMonitorValuesOnYes) {
    SKIP_WITHOUT_NEC2C();
    TempDir dir;
    std::string f = testing::example_station(dir);
    give_heights_and_radii(f);
    // A set read under the licence as it stands, which must keep being judged by it.
    ASSERT_NE(testing::log({"add", f, "--time", "2026-11-30T07:13", "--mp", "1=8"}).status, 1);
    ModelHarness h;
    ASSERT_TRUE(h.open(f));
    SessionModel m = model_of(h.session->station, h.session->pattern);
    ASSERT_TRUE(m.ok) << m.why;
    std::string head, table, question;
    h.be.then([&] {
        head = h.row(1);
        for (int r = 2; r <= 24; ++r) table += h.row(r) + "\n";
    });
    h.be.type("n");  // N: a beep, nothing stored
    h.be.type("y");
    h.be.then([&] { question = h.row(25); });
    h.be.type("n");  // not now
    h.be.type("y");
    h.be.type("y");   // yes
    h.be.type("\r");  // the message's wait
    h.be.type("\x1b");
    h.be.reset_bells();
    ASSERT_TRUE(h.run_routine(model_view));
    EXPECT_TRUE(h.be.script_done());
    EXPECT_EQ(head.rfind("MODEL VIEW  KDAR  PATTERN DAY", 0), 0u) << head;
    EXPECT_NE(table.find("Open self, ohm"), std::string::npos) << table;
    EXPECT_NE(table.find("perfect ground"), std::string::npos) << table;
    EXPECT_EQ(question.rfind(kModelSetQuestion, 0), 0u) << question;
    StationDb::Status st;
    std::string why;
    auto db = StationDb::open(f, st, why);
    ASSERT_TRUE(db);
    Pattern p;
    ASSERT_TRUE(db->load_pattern("DAY", p));
    ASSERT_EQ(p.towers.size(), 3u);
    EXPECT_EQ(p.towers[0].monitor_ratio, 1.0);
    EXPECT_EQ(p.towers[0].monitor_phase, 0.0);
    for (int i = 1; i < 3; ++i) {
        EXPECT_NEAR(*p.towers[i].monitor_ratio, m.r.towers[i].monitor_ratio, 0.0005);
        EXPECT_NEAR(*p.towers[i].monitor_phase, m.r.towers[i].monitor_phase_deg, 0.05);
    }
    // The session holds what the file holds.
    EXPECT_EQ(h.session->pattern.towers[1].monitor_ratio, p.towers[1].monitor_ratio);
    // A revision: the example's sets keep the licence they were judged by, the old monitor
    // values, in the revision before the new one.
    std::vector<Pattern> revs;
    ASSERT_TRUE(db->load_revisions("DAY", revs));
    ASSERT_GE(revs.size(), 2u);
    const Pattern& before = revs[revs.size() - 2];
    ASSERT_EQ(before.towers.size(), 3u);
    EXPECT_NEAR(*before.towers[1].monitor_ratio, 1.890, 1e-9);
    EXPECT_NEAR(*before.towers[1].monitor_phase, 128.5, 1e-9);
}

}  // namespace
}  // namespace darock
