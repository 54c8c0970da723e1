// The licensed pattern of the largest array, 6 towers of three forms: one horizontal
// tabulation (360 bearings and its RMS) against the elevation tabulation an exhibit gives,
// the same 360 bearings at 13 elevations from 0 to 60 degrees. The ratio of the two is
// the figure that counts; it is printed as the counter "ratio" of the second.
#include <benchmark/benchmark.h>

#include <chrono>

#include "full_array.h"
#include "model/array_state.h"
#include "model/licence.h"
#include "pattern/licensed.h"

namespace {

using namespace darock;

LicensedPattern licensed_full_array() {
    ArrayState st;
    bench::full_array(st);
    Licence lic;
    for (int t = 1; t <= kMaxTowers; ++t) {
        if (t % 3 == 1) lic.height[t] = {TowerForm::Plain, 90.0 + 10.0 * t, 0, 0, 0};
        if (t % 3 == 2) lic.height[t] = {TowerForm::TopLoaded, 100.0, 10.0 * t, 0, 0};
        if (t % 3 == 0) lic.height[t] = {TowerForm::Sectionalized, 120, 20, 220, 5.0 * t};
    }
    lic.power_kw = 10.0;
    lic.augs = {{40, 30, 2500}, {200, 60, 2500}};
    return make_licensed(pattern_input(st, lic, false)).p;
}

constexpr int kElevations = 13;

double horizontal(const LicensedPattern& p) {
    Tabulation t = tabulate(p, 0.0, 1.0);
    return t.rms_aug + t.rows.back().f.aug;
}

double elevations(const LicensedPattern& p) {
    double sum = 0.0;
    for (int e = 0; e < kElevations; ++e) {
        Tabulation t = tabulate(p, 5.0 * e, 1.0);
        sum += t.rms_aug + t.rows.back().f.aug;
    }
    return sum;
}

// Seconds per call of f, timed apart from the benchmark loop so that the ratio compares
// the two over the same number of calls on the same machine state.
template <typename F>
double seconds_per_call(F f, const LicensedPattern& p, int calls) {
    auto t0 = std::chrono::steady_clock::now();
    double sink = 0.0;
    for (int i = 0; i < calls; ++i) sink += f(p);
    benchmark::DoNotOptimize(sink);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / calls;
}

void BM_horizontal_tabulation(benchmark::State& state) {
    const LicensedPattern p = licensed_full_array();
    for (auto _ : state) benchmark::DoNotOptimize(horizontal(p));
}
BENCHMARK(BM_horizontal_tabulation)->Unit(benchmark::kMicrosecond);

void BM_elevation_tabulation_360x13(benchmark::State& state) {
    const LicensedPattern p = licensed_full_array();
    for (auto _ : state) benchmark::DoNotOptimize(elevations(p));
    // The baseline run beside it: one horizontal tabulation, as many calls as fit.
    double base = seconds_per_call(horizontal, p, 200);
    double full = seconds_per_call(elevations, p, 20);
    state.counters["ratio"] = full / base;
}
BENCHMARK(BM_elevation_tabulation_360x13)->Unit(benchmark::kMicrosecond);

}  // namespace
