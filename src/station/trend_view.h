// The trend chart: one quantity at a time (an MP's percent of limit, a tower's ratio or phase
// deviation) over the pattern's reading sets, with its least-squares line and tolerance.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "station/trend.h"

namespace darock {

struct App;

inline constexpr char kTrendLegend[] =
    "PRESS: \x1b \x1a = Other quantity   Esc=Quit                                      < >";
static_assert(sizeof(kTrendLegend) - 1 == 79);

// The chart's cells: rows 3 to 21 (19 rows), columns 10 to 79 (70 columns). '*' a reading,
// '.' the line, '-' a tolerance limit.
inline constexpr int kChartTop = 3, kChartRows = 19, kChartLeft = 10, kChartCols = 70;

struct ChartSeries {
    std::string name;  // "MP 1 % OF LIMIT"
    const TrendSeries* s = nullptr;
    std::string unit;
    bool mp = false;  // against a limit, not a tolerance
    std::optional<double> window_start;
};

// Every quantity of a trend in the order the chart steps through them.
std::vector<ChartSeries> chart_series(const Trend& tr);

// The chart of one series as 19 strings of 70 characters; the y range it used. Events within
// the series' time span are vertical marks '|' in the columns of their times, under the
// readings and the line. `from`, the window's start, widens the span to the left.
std::vector<std::string> chart_cells(const TrendSeries& s, double& y_lo, double& y_hi,
                                     const std::vector<LogEvent>& events = {},
                                     const std::optional<double>& from = std::nullopt);

// The chart's two lines under its dates: the window, the sets and the drift; the state (an
// MP's against its limit, a tower's against its tolerance) and the key.
std::string chart_summary(const ChartSeries& c);
std::string chart_state(const ChartSeries& c);

void trend_view(App& app);

}  // namespace darock
