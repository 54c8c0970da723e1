// The S solver's verdict for the largest array (6 towers, 10 points: 11 unknowns with the
// common scale), from the MP readings alone and from the whole set (the monitor on every
// tower and the common-point current: 12 unknowns, 21 readings), beside one calc_mp on the
// same array, so that the solve time reads as a ratio to one recalculation of the screen.
#include <benchmark/benchmark.h>

#include "analysis/vector_calc.h"
#include "console/console.h"
#include "console/scripted_backend.h"
#include "full_array.h"
#include "insight/solver_fit.h"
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

// Readings of the array with tower `t` drifted, as the program's own field gives them.
MpReadings drifted(const ArrayState& ref, int t, double factor, double phase) {
    ArrayState st = ref;
    st.delta_fld[t] = factor;
    st.delta_ph[t] = phase;
    MpReadings r;
    for (int m = 1; m <= st.mps; ++m) r[m] = st.mp_fld[m] * resultant(st, m) / resultant(ref, m);
    return r;
}

// arg 0: readings at the reference (NO CHANGE); 1: tower 4's phase 5 degrees up (ONE
// CONTROL, the usual case); 2: readings no setting gives (every level searched, NOT THE
// ARRAY ALONE), the slowest.
void BM_solve_verdict(benchmark::State& state) {
    Setup s;
    MpReadings r = drifted(s.st, 4, 1.0, state.range(0) == 1 ? 5.0 : 0.0);
    if (state.range(0) == 2)
        for (int m = 1; m <= s.st.mps; ++m) r[m] = *r[m] * (m % 2 ? 1.4 : 0.7);
    for (auto _ : state) benchmark::DoNotOptimize(solve_verdict(s.st, r, 2.0));
}
BENCHMARK(BM_solve_verdict)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The same three, with the monitor read on every tower (the array's own ratios and phases,
// tower 4's phase with its drift) and the common-point current on its licensed value.
void BM_solve_verdict_with_monitor(benchmark::State& state) {
    Setup s;
    const double drift = state.range(0) == 1 ? 5.0 : 0.0;
    SetObservations obs;
    obs.mp = drifted(s.st, 4, 1.0, drift);
    if (state.range(0) == 2)
        for (int m = 1; m <= s.st.mps; ++m) obs.mp[m] = *obs.mp[m] * (m % 2 ? 1.4 : 0.7);
    for (int t = 2; t <= s.st.towers; ++t) {
        obs.monitor[t].ratio = s.st.fld[t] / s.st.fld[1];
        obs.monitor[t].phase = s.st.ph[t] - s.st.ph[1] + (t == 4 ? drift : 0.0);
    }
    obs.current_a = obs.licensed_current_a = 4.0;
    for (auto _ : state) benchmark::DoNotOptimize(solve_verdict(s.st, obs));
}
BENCHMARK(BM_solve_verdict_with_monitor)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
