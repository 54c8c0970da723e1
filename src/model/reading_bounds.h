// The range of every reading darock takes, by whichever path it comes (the reading form, the
// S readings, the screen's MP cells, log add, log import, solve), and of what it reads back
// from a station file: a value outside is refused with the value named, or a stored set
// holding one is a damaged record.
#pragma once

#include <cmath>

namespace darock {

// A monitoring point's field, mV/m: above 0.1, at most 9999.9.
inline constexpr double kMpFieldMin = 0.1, kMpFieldMax = 9999.9;
// An antenna-monitor ratio: above 0, at most 100.
inline constexpr double kMonitorRatioMax = 100.0;
// An antenna-monitor phase, degrees: -360 to 360.
inline constexpr double kMonitorPhaseMax = 360.0;
// The common-point current, amperes: above 0, at most 1000.
inline constexpr double kCommonPointMaxA = 1000.0;

inline bool mp_field_ok(double v) {
    return std::isfinite(v) && v > kMpFieldMin && v <= kMpFieldMax;
}
inline bool monitor_ratio_ok(double v) {
    return std::isfinite(v) && v > 0 && v <= kMonitorRatioMax;
}
inline bool monitor_phase_ok(double v) {
    return std::isfinite(v) && std::fabs(v) <= kMonitorPhaseMax;
}
inline bool common_point_ok(double v) {
    return std::isfinite(v) && v > 0 && v <= kCommonPointMaxA;
}

}  // namespace darock
