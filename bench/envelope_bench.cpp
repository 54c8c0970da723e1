// The cost of the tolerance envelope for the largest array (6 towers, 10 points): what
// the T view computes before it can open.
#include <benchmark/benchmark.h>

#include "full_array.h"
#include "insight/envelope.h"
#include "model/array_state.h"

namespace {

using namespace darock;

ArrayState full_array() {
    ArrayState st;
    bench::full_array(st);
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
