// The cost of the tolerance envelope for the largest array (6 towers, 10 points): what
// the T view computes before it can open.
#include <benchmark/benchmark.h>

#include "insight/envelope.h"
#include "shell/array_state.h"

namespace {

using namespace darock;

ArrayState full_array() {
    ArrayState st;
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
    return st;
}

void BM_tol_envelope(benchmark::State& state) {
    const ArrayState st = full_array();
    for (auto _ : state) {
        Envelope env = tol_envelope(st);
        benchmark::DoNotOptimize(env.points.data());
    }
}
BENCHMARK(BM_tol_envelope)->Unit(benchmark::kMillisecond);

}  // namespace
