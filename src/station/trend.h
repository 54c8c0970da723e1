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

// Where a quantity stands, from its line and its last set at "now" (the pattern's last
// standing set): inside its band and leaving it within a year, inside and not leaving
// within a year, outside (the line or the last set) since a date, outside and coming back
// on a date, or fewer than kTrendMinSets sets in its window to say anything.
enum class TrendState { kTooFew, kInSteady, kInLeaves, kOutSince, kOutReturns };

inline constexpr size_t kTrendMinSets = 3;

// The JSON word: "too_few", "in_steady", "in_leaves", "out_since", "out_returns".
const char* state_key(TrendState s);
// The words: "TOO FEW READINGS", "IN, STEADY", "IN, LEAVES ON 2027-01-05", "OUT SINCE
// 2026-12-28", "OUT, RETURNS ON 2027-01-05".
std::string state_words(TrendState s, const std::optional<double>& day);

// One quantity over its window with its line and its band [lo, hi].
struct TrendSeries {
    std::vector<double> t;  // days since 1970-01-01
    std::vector<double> y;
    LineFit line;
    double lo = 0, hi = 0;
    std::optional<double> drift_per_30d;
    TrendState state = TrendState::kTooFew;
    std::optional<double> state_day;  // the date its state names
};

struct MpTrend {
    int mp = 0;
    TrendSeries pct;                     // percent of limit; band up to 100
    std::optional<double> window_start;  // none: the whole history
};

struct TowerTrend {
    int tower = 0;
    TrendSeries ratio;  // ratio deviation, %
    TrendSeries phase;  // phase deviation, degrees
    std::optional<double> window_start;
};

struct Trend {
    std::string pattern;
    std::optional<double> now;       // the pattern's last standing set; none without sets
    std::vector<MpTrend> mps;        // MPs with a limit, in order
    std::vector<TowerTrend> towers;  // towers with licensed monitor values, in order
    std::vector<LogEvent> events;    // the pattern's events, for the charts' marks
};

inline constexpr double kTrendHorizonDays = 365.0;

// The line of a series and its state at `now`.
void finish_series(TrendSeries& s, double now);

// Where the lines start: by default after the pattern's last adjustment event that moves the
// quantity (an adjustment of any tower moves every MP; of a tower, that tower's ratio and
// phase; of the reference tower, every tower's), from `since` (a date or a time) for every
// line, or over the whole history with `all`.
struct TrendOptions {
    std::string since;
    bool all = false;
    // The pattern's licence revisions, oldest first: each set is judged by the one in force
    // when it was read. None: every set by the pattern as given.
    std::vector<Pattern> revisions{};
};

// The reference tower: the one licensed at ratio 1 and phase 0 (the lowest numbered such),
// else tower 1.
int reference_tower(const Pattern& p);

// The trend of `sets` (oldest first) of pattern p, against p's licence as it stands; voided
// and superseded sets never count.
Trend compute_trend(const Pattern& p, const std::vector<ReadingSet>& sets,
                    const std::vector<LogEvent>& events = {}, const TrendOptions& o = {});

std::string trend_json(const Trend& tr);
std::string trend_text(const Trend& tr);
// One panel per MP and per tower quantity: the readings, the line and the band.
std::string trend_svg(const Trend& tr, const std::string& title);

}  // namespace darock
