// The station file at the size of a long-kept logbook: 10 years of daily reading sets of a
// 6-tower, 10-point pattern. Opening it in the program, drawing the logbook and working out
// the trend, each beside one calc_mp as the yardstick. With --make FILE it only writes the
// file (for the command-line comparison in station_bench.py).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "analysis/vector_calc.h"
#include "commands/command_table.h"
#include "console/console.h"
#include "console/scripted_backend.h"
#include "full_array.h"
#include "model/app.h"
#include "model/array_state.h"
#include "model/layout.h"
#include "source/array_source.h"
#include "station/logbook_view.h"
#include "station/set_solve.h"
#include "station/station_db.h"
#include "station/station_pattern.h"
#include "station/station_session.h"
#include "station/trend.h"
#include "station/verdict.h"

namespace {

using namespace darock;

constexpr int kYears = 10;
constexpr int kSets = kYears * 365;
// A century of daily sets, and a month: the logbook's first page and a week's log show must
// cost at the first at most ten times what they cost at the second.
constexpr int kCentury = 36500, kMonth = 30;

// The file, made once: the full array as its pattern with limits and monitor values, and one
// set a day with a slow drift and a little noise in every value.
bool make_station(const std::string& path, int count = kSets) {
    std::filesystem::remove(path);
    StationDb::Status st;
    std::string why;
    auto db = StationDb::create(path, st, why);
    if (!db) return false;
    ArrayState a;
    bench::full_array(a);
    ArrayFileData d;
    d.location = "BENCHMARK";
    d.towers = a.towers;
    d.mps = a.mps;
    for (int t = 1; t <= a.towers; ++t) {
        d.fld[t] = a.fld[t];
        d.ph[t] = a.ph[t];
        d.az[t] = a.az[t];
        d.sp[t] = a.sp[t];
    }
    for (int m = 1; m <= a.mps; ++m) {
        d.mp_az[m] = a.mp_az[m];
        d.mp_fld[m] = a.mp_fld[m];
    }
    Pattern p = pattern_from_array(d, "DAY");
    for (StationMp& m : p.mps) m.limit = m.reference * 1.2;
    for (StationTower& t : p.towers) {
        t.monitor_ratio = t.fld;
        t.monitor_phase = t.ph;
    }
    Station s{"KBEN", 1000.0, "Benchmark", ""};
    if (!db->store(s, p)) return false;
    std::vector<ReadingSet> sets;
    sets.reserve(static_cast<size_t>(count));
    unsigned seed = 1;
    auto noise = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return ((seed >> 16) & 0x7fff) / 32768.0 - 0.5;
    };
    double day0 = time_days("2017-01-01T08:00");
    for (int i = 0; i < count; ++i) {
        ReadingSet r;
        r.pattern = "DAY";
        r.time = day_date(day0 + i) + "T08:00";
        for (const StationMp& m : p.mps)
            r.mps.push_back({m.n, m.reference * (1.0 + 0.00002 * i + 0.01 * noise())});
        for (const StationTower& t : p.towers)
            r.towers.push_back({t.n, *t.monitor_ratio * (1 + 0.005 * noise()),
                                *t.monitor_phase + 0.0005 * i + 0.3 * noise()});
        SetVerdict v = judge(p, r);
        r.verdict = v.verdict;
        r.verdict_json = verdict_json(v);
        // The solver's verdict as log add stores it, so that the file has its real size (the
        // first set's, for all: a century of solves would take minutes).
        static std::string solved;
        if (i == 0) solved = solve_json_of(p, r, 2.0);
        r.solve_json = solved;
        sets.push_back(std::move(r));
    }
    return db->add_readings(sets);
}

const std::string& station_path() {
    static std::string path = [] {
        std::string p = (std::filesystem::temp_directory_path() / "darock-bench.darock").string();
        if (!make_station(p)) std::fprintf(stderr, "cannot make %s\n", p.c_str());
        return p;
    }();
    return path;
}

// The file of `count` sets, made once.
const std::string& sized_path(int count) {
    static std::map<int, std::string> paths;
    auto it = paths.find(count);
    if (it != paths.end()) return it->second;
    std::string p = (std::filesystem::temp_directory_path() /
                     ("darock-bench-" + std::to_string(count) + ".darock"))
                        .string();
    if (!make_station(p, count)) std::fprintf(stderr, "cannot make %s\n", p.c_str());
    return paths.emplace(count, p).first->second;
}

// The station file opened in the program as a start with it does.
std::unique_ptr<StationSession> open_session(App& app, const std::string& path) {
    SourceRequest req;
    req.keep_open = true;
    ArraySource src;
    std::string why;
    if (load_array_source(path, req, src, why) != SourceStatus::kLoaded) return nullptr;
    return open_station(app, std::move(src.db), src.pattern);
}

struct Screen {
    ScriptedBackend be;
    Console con{be};
    ArrayState st;
    App app{con, st};
};

void BM_calc_mp(benchmark::State& state) {
    Screen s;
    draw_analysis_screen(s.app);
    bench::full_array(s.st);
    ref_mp(s.app);
    for (auto _ : state) {
        calc_mp(s.app);
        benchmark::DoNotOptimize(s.con.screen().cells());
    }
}
BENCHMARK(BM_calc_mp);

void BM_open_station(benchmark::State& state) {
    const std::string& path = station_path();
    for (auto _ : state) {
        Screen s;
        draw_analysis_screen(s.app);
        auto session = open_session(s.app, path);
        if (!session) state.SkipWithError("cannot open");
        benchmark::DoNotOptimize(s.con.screen().cells());
        s.app.station = nullptr;
    }
}
BENCHMARK(BM_open_station)->Unit(benchmark::kMillisecond);

void BM_logbook(benchmark::State& state) {
    const std::string& path = station_path();
    Screen s;
    draw_analysis_screen(s.app);
    auto session = open_session(s.app, path);
    for (auto _ : state) {
        // Read every set, build the list, draw its first page, and leave at once.
        s.be.type("\x1b");
        logbook_view(s.app);
    }
    s.app.station = nullptr;
}
BENCHMARK(BM_logbook)->Unit(benchmark::kMillisecond);

// The logbook's first page at a month's and a century's sets.
void BM_logbook_first_page(benchmark::State& state) {
    const std::string& path = sized_path(static_cast<int>(state.range(0)));
    Screen s;
    draw_analysis_screen(s.app);
    auto session = open_session(s.app, path);
    for (auto _ : state) {
        s.be.type("\x1b");
        logbook_view(s.app);
    }
    s.app.station = nullptr;
}
BENCHMARK(BM_logbook_first_page)->Arg(kMonth)->Arg(kCentury)->Unit(benchmark::kMillisecond);

// log show --since of the last week, as the command runs it.
void BM_log_show_week(benchmark::State& state) {
    int count = static_cast<int>(state.range(0));
    const std::string& path = sized_path(count);
    std::string since = day_date(time_days("2017-01-01T08:00") + count - 7);
    for (auto _ : state) {
        std::FILE* out = std::fopen("/dev/null", "w");
        int rc = run_command({"log", "show", path, "--since", since}, out, out);
        std::fclose(out);
        if (rc != 0) state.SkipWithError("log show failed");
    }
}
BENCHMARK(BM_log_show_week)->Arg(kMonth)->Arg(kCentury)->Unit(benchmark::kMillisecond);

// Reading the sets and working out every MP's and tower's line; the counter is the time per
// MP and tower.
void BM_trend(benchmark::State& state) {
    const std::string& path = station_path();
    StationDb::Status st;
    std::string why;
    auto db = StationDb::open(path, st, why);
    Pattern p;
    db->load_pattern("DAY", p);
    size_t series = 0;
    for (auto _ : state) {
        std::vector<ReadingSet> sets;
        db->load_readings("DAY", "", "", sets);
        Trend tr = compute_trend(p, sets);
        series = tr.mps.size() + tr.towers.size();
        benchmark::DoNotOptimize(tr);
    }
    // Seconds per MP and tower.
    state.counters["per_series"] = benchmark::Counter(
        static_cast<double>(series),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_trend)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--make") == 0)
        return make_station(argv[2], argc == 4 ? std::atoi(argv[3]) : kSets) ? 0 : 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
