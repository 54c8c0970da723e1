// The moment-method model of 6 towers beside one nec2c run of the same geometry (one tower
// driven, the others shorted, no pattern), so that the model's time reads as a ratio to
// one run of the engine. The model starts two nec2c processes: the first solves the
// structure once for the 6 shorted runs and again for each of the 6 open runs, the second
// drives every tower and takes the pattern.
#include <benchmark/benchmark.h>

#include "mom/deck.h"
#include "mom/engine.h"
#include "mom/mom_model.h"

namespace {

using namespace darock::mom;

ModelInput six_towers() {
    ModelInput in;
    in.freq_khz = 1000.0;
    in.power_kw = 10.0;
    // Two rows of three, 90 degrees apart, the rows 120 degrees apart.
    const double az[] = {0, 90, 90, 0, 36.87, 56.31};
    const double sp[] = {0, 90, 180, 120, 150, 216.33};
    const double fld[] = {1.0, 1.6, 1.0, 0.8, 1.3, 0.8};
    const double ph[] = {0, -95, -190, 20, -75, -170};
    for (int i = 0; i < 6; ++i) {
        ModelTower t;
        t.n = i + 1;
        t.fld = fld[i];
        t.ph = ph[i];
        t.az = az[i];
        t.sp = sp[i];
        t.form = darock::TowerForm::Plain;
        t.height_deg = 90.0 + 5 * i;
        t.radius_m = 0.5;
        in.towers.push_back(t);
    }
    return in;
}

std::string one_run_deck() {
    ModelInput in = six_towers();
    std::vector<WireTower> wt;
    for (const ModelTower& t : in.towers) wt.push_back({t.n, t.az, t.sp, t.height_deg, t.radius_m});
    GeometryResult g = make_geometry(in.freq_khz, wt);
    Excitation e;
    e.driven = {1};
    e.volts = {Complex(1, 0)};
    return write_deck(g.g, {e}, "one run");
}

void BM_one_nec2c_run(benchmark::State& state) {
    std::string deck = one_run_deck();
    for (auto _ : state) {
        EngineResult r = run_engine(deck, {});
        if (!r.ok) state.SkipWithError(r.error.c_str());
        benchmark::DoNotOptimize(r.output.data());
    }
}
BENCHMARK(BM_one_nec2c_run)->Unit(benchmark::kMillisecond);

void BM_model_6_towers(benchmark::State& state) {
    ModelInput in = six_towers();
    for (auto _ : state) {
        ModelResult r = run_model(in, {});
        if (!r.ok) state.SkipWithError(r.error.c_str());
        benchmark::DoNotOptimize(r.towers.data());
    }
}
BENCHMARK(BM_model_6_towers)->Unit(benchmark::kMillisecond);

}  // namespace
