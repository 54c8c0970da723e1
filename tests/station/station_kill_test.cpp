// The real program killed with SIGKILL in the middle of `log add`, again and again: the file
// stays sound and every set whose add was reported is there.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>

#include "station_fixture.h"

namespace darock {
namespace {

using testing::sqlite3_tool;
using testing::TempDir;

// The i-th minute of 2026-12-01 on, "YYYY-MM-DDTHH:MM".
std::string strprintf_time(int i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "2026-12-%02dT08:%02d", 1 + i / 60, i % 60);
    return buf;
}

struct Child {
    pid_t pid = -1;
    int out = -1;
};

// darock with `args`, its standard output on a pipe.
Child spawn(const std::vector<std::string>& args) {
    int p[2];
    if (pipe(p) != 0) return {};
    Child c;
    c.pid = fork();
    if (c.pid == 0) {
        dup2(p[1], 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        close(p[0]);
        std::vector<char*> argv;
        std::string bin = DAROCK_BINARY;
        argv.push_back(bin.data());
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(bin.c_str(), argv.data());
        _exit(127);
    }
    close(p[1]);
    c.out = p[0];
    return c;
}

std::string drain(int fd) {
    std::string s;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
    close(fd);
    return s;
}

TEST(StationKill, KilledDuringLogAddLosesNothingReported) {
    TempDir dir;
    std::string f = testing::example_station(dir);
    std::set<std::string> reported;
    // How long one add takes here, to spread the kills over it (not a test of speed).
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) {
        Child c = spawn({"log", "add", f, "--time", "2026-01-0" + std::to_string(i + 1) + "T08:00",
                         "--mp", "1=8.5"});
        drain(c.out);
        waitpid(c.pid, nullptr, 0);
    }
    double add_us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() /
        3;
    int kills = 0, tries = 0;
    // The kill lands anywhere from before the file is opened to after the commit: the delay
    // steps through the few milliseconds one add takes.
    while (kills < 100 && tries < 600) {
        ++tries;
        char time[32];
        std::snprintf(time, sizeof time, "2025-%02d-%02dT%02d:%02d", 1 + tries / 280,
                      1 + (tries / 24) % 28, tries % 24, tries % 60);
        Child c = spawn({"log", "add", f, "--time", time, "--mp", "1=8.5", "--mp", "2=4.6",
                         "--monitor", "2=1.9/129", "--note", "kill test"});
        ASSERT_GT(c.pid, 0);
        usleep(static_cast<useconds_t>(add_us * 1.2 * ((tries * 7919) % 1000) / 1000.0));
        kill(c.pid, SIGKILL);
        std::string out = drain(c.out);
        int st = 0;
        waitpid(c.pid, &st, 0);
        if (WIFSIGNALED(st)) {
            ++kills;
        } else if (WIFEXITED(st) && (WEXITSTATUS(st) == 0 || WEXITSTATUS(st) == 3) &&
                   out.find(time) != std::string::npos) {
            // The add printed its verdict: the set is in the file for good.
            reported.insert(time);
        }
        ASSERT_EQ(sqlite3_tool(f, "PRAGMA integrity_check;"), "ok\n") << "after try " << tries;
    }
    EXPECT_GE(kills, 100) << tries << " tries";
    std::string times = sqlite3_tool(f, "SELECT time FROM reading_set;");
    for (const std::string& t : reported) EXPECT_NE(times.find(t), std::string::npos) << t;
    // No half set: every stored set has both its MP readings and its tower reading.
    EXPECT_EQ(sqlite3_tool(f,
                           "SELECT count(*) FROM reading_set r WHERE r.note = 'kill test' AND "
                           "((SELECT count(*) FROM "
                           "mp_reading WHERE set_id = r.id) != 2 OR (SELECT count(*) FROM "
                           "tower_reading WHERE set_id = r.id) != 1);"),
              "0\n");
    int stored =
        std::stoi(sqlite3_tool(f, "SELECT count(*) FROM reading_set WHERE note = 'kill test';"));
    // Stored but not reported: killed between the commit and the verdict's print.
    std::printf("kills %d, tries %d, reported %zu, stored %d\n", kills, tries, reported.size(),
                stored);
}

// How long one run of `args` takes here, to spread the kills over it (not a test of speed).
double run_us(const std::vector<std::string>& args) {
    auto t0 = std::chrono::steady_clock::now();
    Child c = spawn(args);
    drain(c.out);
    waitpid(c.pid, nullptr, 0);
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

// `log void` and `log event` killed again and again: each void or event is in the file whole
// (a void with its time and reason, an adjustment with its tower and values) or not at all,
// and every one reported is there.
TEST(StationKill, KilledDuringLogVoidAndLogEventLosesNothingReported) {
    TempDir dir;
    std::string f = testing::example_station(dir);
    std::string csv = "time,mp1\n";
    auto minute = [](int i) { return strprintf_time(i); };
    for (int i = 0; i < 400; ++i) csv += minute(i) + ",8.5\n";
    testing::spit(dir / "r.csv", csv);
    ASSERT_EQ(testing::log({"import", f, dir / "r.csv"}).status, 0);
    double void_us = run_us({"log", "void", f, minute(399), "--reason", "timing"});
    double event_us = run_us({"log", "event", f, "--kind", "note", "--time", minute(0)});
    std::set<std::string> voids_reported, events_reported;
    int kills = 0, tries = 0;
    while (kills < 120 && tries < 398) {
        bool is_void = tries % 2 == 0;
        std::string t = minute(tries);
        std::string note = "k" + std::to_string(tries);
        Child c =
            is_void ? spawn({"log", "void", f, t, "--reason", note})
                    : spawn({"log", "event", f, "--time", t, "--kind", "adjustment", "--tower", "2",
                             "--phase-from", "130.0", "--phase-to", "128.5", "--note", note});
        ++tries;
        ASSERT_GT(c.pid, 0);
        double us = is_void ? void_us : event_us;
        usleep(static_cast<useconds_t>(us * 1.2 * ((tries * 7919) % 1000) / 1000.0));
        kill(c.pid, SIGKILL);
        std::string out = drain(c.out);
        int st = 0;
        waitpid(c.pid, &st, 0);
        if (WIFSIGNALED(st))
            ++kills;
        else if (WIFEXITED(st) && WEXITSTATUS(st) == 0 && out.find(t) != std::string::npos)
            (is_void ? voids_reported : events_reported).insert(note);
        ASSERT_EQ(sqlite3_tool(f, "PRAGMA integrity_check;"), "ok\n") << "after try " << tries;
    }
    EXPECT_GE(kills, 60) << tries << " tries";
    // Whole or none.
    EXPECT_EQ(sqlite3_tool(f,
                           "SELECT count(*) FROM reading_set WHERE (void_time IS NULL) != "
                           "(void_reason IS NULL);"),
              "0\n");
    EXPECT_EQ(sqlite3_tool(f,
                           "SELECT count(*) FROM event WHERE kind = 'adjustment' AND (tower "
                           "IS NULL OR quantity IS NULL OR from_value IS NULL OR to_value IS "
                           "NULL OR note NOT LIKE 'k%');"),
              "0\n");
    std::string reasons = sqlite3_tool(f, "SELECT void_reason FROM reading_set;");
    std::string notes = sqlite3_tool(f, "SELECT note FROM event;");
    for (const std::string& n : voids_reported)
        EXPECT_NE(reasons.find(n + "\n"), std::string::npos) << n;
    for (const std::string& n : events_reported)
        EXPECT_NE(notes.find(n + "\n"), std::string::npos) << n;
    std::printf("kills %d, tries %d, reported %zu voids, %zu events\n", kills, tries,
                voids_reported.size(), events_reported.size());
}

}  // namespace
}  // namespace darock
