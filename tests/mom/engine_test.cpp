// Running nec2c: a deck it takes, a deck it rejects, no nec2c on PATH, a program that does
// not finish in time, and the deck and output kept where asked.
#include "mom/engine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "mom/mom_support.h"
#include "support/temp_files.h"

namespace darock::mom {
namespace {

using darock::testing::ScopedPath;
using darock::testing::slurp;
using darock::testing::spit;
using darock::testing::TempDir;

const char* kQuarterWave =
    "CM one quarter-wave monopole\nCE\nGW 1 9 0 0 0 0 0 74.9481145 0.1\nGE 1\nGN 1\n"
    "FR 0 1 0 0 1.0 0\nEX 0 1 1 0 1 0\nXQ\nEN\n";

TEST(MomEngine, RunsADeckAndKeepsItWhereAsked) {
    SKIP_WITHOUT_NEC2C();
    TempDir keep;
    EngineOptions o;
    o.keep_dir = keep / "kept/here";
    o.keep_stem = "one";
    EngineResult r = run_engine(kQuarterWave, o);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_NE(r.output.find("ANTENNA INPUT PARAMETERS"), std::string::npos);
    EXPECT_EQ(slurp(keep / "kept/here/one.nec"), kQuarterWave);
    EXPECT_EQ(slurp(keep / "kept/here/one.out"), r.output);
}

TEST(MomEngine, TheTemporaryDirectoryGoesAway) {
    SKIP_WITHOUT_NEC2C();
    TempDir tmp;
    std::string saved = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    setenv("TMPDIR", tmp.path.c_str(), 1);
    EngineResult r = run_engine(kQuarterWave, {});
    if (saved.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", saved.c_str(), 1);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(tmp.entries(), 0);
}

TEST(MomEngine, ADeckNec2cRejectsIsAnEngineFailure) {
    SKIP_WITHOUT_NEC2C();
    struct Case {
        const char* deck;
        const char* words;
    } cases[] = {
        // An unknown geometry card: nec2c prints GEOMETRY DATA CARD ERROR and exits.
        {"CM x\nCE\nZZ 1 9 0 0 0 0 0 75 0.1\nGE 1\nEN\n", "ERROR"},
        // No segments at all: nec2c stops on a floating point exception.
        {"CM x\nCE\nGW 1 0 0 0 0 0 0 75 0.1\nGE 1\nGN 1\nFR 0 1 0 0 1 0\nEX 0 1 1 0 1 0\nXQ\nEN\n",
         "nec2c failed"},
    };
    for (const Case& c : cases) {
        EngineResult r = run_engine(c.deck, {});
        EXPECT_FALSE(r.ok) << c.deck;
        EXPECT_FALSE(r.missing);
        EXPECT_NE(r.error.find(c.words), std::string::npos) << r.error;
    }
}

TEST(MomEngine, WithoutNec2cOnPathItSaysHowToInstallIt) {
    TempDir empty;
    ScopedPath path(empty.path.string());
    EngineResult r = run_engine(kQuarterWave, {});
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.missing);
    EXPECT_NE(r.error.find("apt install nec2c"), std::string::npos) << r.error;
}

TEST(MomEngine, AProgramThatRunsPastTheLimitIsStopped) {
    // A stand-in for an engine that never finishes: it ignores its arguments and sleeps.
    TempDir dir;
    std::string prog = dir / "slow-engine";
    spit(prog, "#!/bin/sh\nexec sleep 60\n");
    chmod(prog.c_str(), 0700);
    EngineOptions o;
    o.program = prog;
    o.time_limit_s = 0.3;
    EngineResult r = run_engine("EN\n", o);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.missing);
    EXPECT_NE(r.error.find("did not finish within 0.3 s"), std::string::npos) << r.error;
}

TEST(MomEngine, AProgramKilledByASignalIsNamed) {
    TempDir dir;
    std::string prog = dir / "crashing-engine";
    spit(prog, "#!/bin/sh\nkill -SEGV $$\n");
    chmod(prog.c_str(), 0700);
    EngineOptions o;
    o.program = prog;
    EngineResult r = run_engine("EN\n", o);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("signal 11"), std::string::npos) << r.error;
}

}  // namespace
}  // namespace darock::mom
