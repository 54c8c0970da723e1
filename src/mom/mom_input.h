// What the model is asked of: a station pattern or an array data file's array, with the
// values the command line gives for this run (frequency, power, each tower's height,
// radius, base circuit and measured impedance, the sampling and the reference tower).
#pragma once

#include <complex>
#include <map>
#include <optional>
#include <string>

#include "model/array_state.h"
#include "model/station.h"
#include "mom/mom_model.h"

namespace darock::mom {

struct ModelAsk {
    std::optional<double> freq_khz, power_kw;
    std::map<int, double> radius_m, height_deg, shunt_pf, series_uh;
    std::map<int, Complex> measured;
    double loop_deg = kNoValue;  // NaN: base sampling
    int monitor_ref = 0;
};

// The power the model takes when neither the command line nor the licence gives one.
inline constexpr double kDefaultPowerKw = 1.0;

struct InputResult {
    bool ok = false;
    ModelInput in;
    bool power_assumed = false;  // kDefaultPowerKw, as nothing gave a power
    std::string error;
};

// A station pattern: its towers (field parameters, place, height and form, radius, licensed
// monitor values) and power, the station's frequency, and what `ask` adds or overrides.
InputResult model_input(const Station& s, const Pattern& p, const ModelAsk& ask);

// An array data file's array: the towers' field parameters and places; frequency, heights
// and radii all from `ask`.
InputResult model_input(const ArrayState& st, const ModelAsk& ask);

// The licence's monitor values from the model: each tower's ratio (3 decimals) and phase
// (0.1 degree) as the model predicts them against its reference tower. Towers the model
// does not hold are left as they are.
void monitor_values_from_model(Pattern& p, const ModelResult& r);

// "R+jX" or "R-jX" (also "R+Xj", blanks allowed around the sign): an impedance as the
// command line gives it. False for anything else, or a value that is not finite.
bool parse_impedance(const std::string& text, Complex& z);

// "base" or "loop:DEG" (DEG above 0): the monitor's sampling. NaN into loop_deg for base.
bool parse_sample(const std::string& text, double& loop_deg);

}  // namespace darock::mom
