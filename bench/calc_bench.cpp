// The cost of one increment-mode step: the recalculation of every monitoring point and
// its printing into the screen model, for the largest array (6 towers, 10 points).
#include <benchmark/benchmark.h>

#include "analysis/increment.h"
#include "analysis/vector_calc.h"
#include "console/console.h"
#include "console/keys.h"
#include "console/scripted_backend.h"
#include "shell/app.h"
#include "shell/array_state.h"
#include "shell/layout.h"

namespace {

using namespace darock;

void full_array(ArrayState& st) {
    st.towers = kMaxTowers;
    for (int t = 1; t <= kMaxTowers; ++t) {
        st.fld[t] = 0.4 + 0.15 * t;
        st.ph[t] = -150.0 + 47.0 * t;
        st.az[t] = 33.0 * t;
        st.sp[t] = 95.0 * t;
        st.delta_fld[t] = 1.0;
        st.delta_ph[t] = 0.0;
        st.da_dat[t] = 0;
    }
    st.mps = kMaxMps;
    for (int m = 1; m <= kMaxMps; ++m) {
        st.mp_az[m] = 36.0 * m - 7.5;
        st.mp_fld[m] = 10.0 * m;
        st.mp_dat[m] = 0;
    }
}

struct Setup {
    ScriptedBackend be;
    Console con{be};
    ArrayState st;
    App app{con, st};
    Setup() {
        draw_analysis_screen(app);
        full_array(st);
        ref_mp(app);
    }
};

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
