// What a licence adds to an array's towers and monitoring points: each tower's height and
// form, the power, the loss resistance, the licensed theoretical RMS, the augmentations of
// the standard pattern and the monitoring point limits. Plain data, filled from a station
// file or the command line; src/pattern/ computes the licensed patterns from it.
#pragma once

#include <limits>
#include <vector>

#include "model/array_state.h"

namespace darock {

inline constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// How a tower's vertical factor f(elevation) is formed. Unknown: no height given, so the
// tower has the horizontal plane only.
enum class TowerForm { Unknown, Plain, TopLoaded, Sectionalized };

struct TowerHeight {
    TowerForm form = TowerForm::Unknown;
    // Plain: a = G, the electrical height. Top-loaded: a = A (physical height), b = B
    // (apparent minus physical). Sectionalized: A, B of the lower section, C the whole
    // tower's physical height, D its apparent minus physical height. Electrical degrees.
    double a = 0.0, b = 0.0, c = 0.0, d = 0.0;
};

struct LicAug {
    double az = 0.0;    // central azimuth, degrees
    double span = 0.0;  // degrees, centred on az
    double mv = 0.0;    // the radiation wanted at the centre, horizontal plane, mV/m
};

struct Licence {
    TowerHeight height[kMaxTowers + 1];  // by tower number, 1 to 6
    double power_kw = kNoValue;          // nominal power; needed by Q and by k from power
    double loss_ohms = 1.0;              // lumped loss resistance in each tower
    double rms_mv_m = kNoValue;          // licensed theoretical RMS at 0 degrees elevation
    std::vector<LicAug> augs;
    double mp_limit[kMaxMps + 1] = {
        kNoValue, kNoValue, kNoValue, kNoValue, kNoValue, kNoValue,
        kNoValue, kNoValue, kNoValue, kNoValue, kNoValue};  // mV/m by MP number
};

}  // namespace darock
