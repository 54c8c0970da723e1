// One trend quantity as an SVG chart for a printed page: the readings, the least-squares line,
// the tolerance or limit lines, a date axis, the day the line leaves tolerance marked, and a
// legend; drawn in black and greys with distinct dashes, so that it prints in black and white.
#pragma once

#include <string>

#include "station/trend.h"

namespace darock {

struct ChartText {
    std::string title;  // "MP 1: field, % of limit"
    std::string unit;   // "%" or "deg"
    std::string band;   // the tolerance lines' legend: "limit (100 %)", "tolerance +/-3 deg"
};

// An <svg> element (no XML prolog: it goes inside an HTML document). The date axis runs from
// `t_lo` to `t_hi` (days), widened to hold the leave day when there is one.
std::string trend_chart_svg(const TrendSeries& s, const ChartText& text, double t_lo, double t_hi);

}  // namespace darock
