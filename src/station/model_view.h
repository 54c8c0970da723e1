// The moment-method model of the pattern on screen: its table in a view of its own (key Z at
// the main prompt), from which Y sets the licence's monitor values to the model's, and the
// model's monitor values beside the licensed ones on the licence screen.
#pragma once

#include <string>

#include "model/station.h"
#include "mom/mom_model.h"

namespace darock {

struct App;

inline constexpr const char* kModelLegend =
    "MODEL  <Y> SET MONITOR VALUES FROM MODEL  Up/Dn/PgUp/PgDn  <Esc> < >";
inline constexpr const char* kModelSetQuestion =
    "SET THE LICENSED MONITOR VALUES TO THE MODEL'S? <Y>es or <N>o? < >";
inline constexpr const char* kModelSetMsg = "MONITOR VALUES SET FROM THE MODEL";
inline constexpr const char* kNoEngineWords = "nec2c is not installed (sudo apt install nec2c)";
inline constexpr const char* kModelRunningMsg = "RUNNING THE MOMENT-METHOD MODEL (nec2c) . . .";

// The model of a station pattern as stored (base sampling, the pattern's power); `why` says
// what is missing or what failed when it cannot be had.
struct SessionModel {
    bool ok = false;
    mom::ModelResult r;
    bool power_assumed = false;
    std::string why;
};
SessionModel model_of(const Station& s, const Pattern& p);

void model_view(App& app);

}  // namespace darock
