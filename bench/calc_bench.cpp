// The cost of one increment-mode step: the recalculation of every monitoring point and
// its printing into the screen model, for the largest array (6 towers, 10 points).
#include <benchmark/benchmark.h>

#include "analysis/increment.h"
#include "analysis/vector_calc.h"
#include "console/console.h"
#include "console/keys.h"
#include "console/scripted_backend.h"
#include "full_array.h"
#include "model/app.h"
#include "model/array_state.h"
#include "model/layout.h"

namespace {

using namespace darock;
using darock::bench::Setup;

void BM_calc_mp(benchmark::State& state) {
    Setup s;
    for (auto _ : state) {
        calc_mp(s.app);
        benchmark::DoNotOptimize(s.con.screen().cells());
    }
}
BENCHMARK(BM_calc_mp);

// One Up step as increment mode does it: the adjustment, the blinking cell, the rows.
void BM_step(benchmark::State& state) {
    Setup s;
    s.st.tower = 3;
    int dir = kUp;
    for (auto _ : state) {
        incr(s.app, kIncrField, dir);
        calc_mp(s.app);
        un_mark(s.app, kIncrField);
        dir = dir == kUp ? kDown : kUp;  // stays near neutral
        benchmark::DoNotOptimize(s.con.screen().cells());
    }
}
BENCHMARK(BM_step);

void BM_resultant(benchmark::State& state) {
    Setup s;
    int m = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(resultant(s.st, m));
        m = m == kMaxMps ? 1 : m + 1;
    }
}
BENCHMARK(BM_resultant);

}  // namespace
