// Trends over the reading sets of one pattern: per MP its percent of limit, per tower its
// monitor ratio and phase deviations, each with a least-squares line, its drift per 30 days and
// the date at which the line leaves tolerance, when that is within a year of the last set.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/station.h"

namespace darock {

// y = a + b * t, t in days. Needs two distinct times.
struct LineFit {
    bool ok = false;
    double a = 0, b = 0;
};
LineFit fit_line(const std::vector<double>& t, const std::vector<double>& y);

// One quantity over time with its line and its tolerance band [lo, hi].
struct TrendSeries {
    std::vector<double> t;  // days since 1970-01-01
    std::vector<double> y;
    LineFit line;
    double lo = 0, hi = 0;
    std::optional<double> drift_per_30d;
    std::optional<double> leaves_day;  // first day the line is outside [lo, hi]
};

struct MpTrend {
    int mp = 0;
    TrendSeries pct;  // percent of limit; band 0 to 100
};

struct TowerTrend {
    int tower = 0;
    TrendSeries ratio;                 // ratio deviation, %
    TrendSeries phase;                 // phase deviation, degrees
    std::optional<double> leaves_day;  // the earlier of the two
};

struct Trend {
    std::string pattern;
    std::vector<MpTrend> mps;        // MPs with a limit, in order
    std::vector<TowerTrend> towers;  // towers with licensed monitor values, in order
};

inline constexpr double kTrendHorizonDays = 365.0;

// Fits the line of a series and finds where it leaves its band: the first day from the
// series' first time at which the line is outside, when that is no later than a year after
// its last time.
void finish_series(TrendSeries& s);

// The trend of `sets` (oldest first, all of pattern p) against p's licence as it stands.
Trend compute_trend(const Pattern& p, const std::vector<ReadingSet>& sets);

std::string trend_json(const Trend& tr);
std::string trend_text(const Trend& tr);
// One panel per MP and per tower quantity: the readings, the line and the band.
std::string trend_svg(const Trend& tr, const std::string& title);

}  // namespace darock
