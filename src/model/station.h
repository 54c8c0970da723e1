// The station as darock keeps it in its station file: the licence (patterns with their towers,
// monitoring points, tolerances) and the dated reading sets. Plain data; the station file
// module (src/station/station_db.h) loads and stores these structs and is the only code that
// knows how they are kept.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/array_state.h"

namespace darock {

// The tower forms of the vertical factor f(theta): a plain tower of electrical height G, a
// top-loaded one (A, B) and a sectionalized one (A, B, C, D).
enum class TowerKind { Plain, TopLoaded, Sectionalized };

struct StationTower {
    int n = 0;  // 1 to 6
    // As in the array data file: field ratio, phase (deg), azimuth (deg), spacing (deg),
    // missing-value bits.
    double fld = 0, ph = 0, az = 0, sp = 0;
    uint8_t flags = 0;
    // The licensed antenna-monitor ratio and phase; unset when the licence gives none.
    std::optional<double> monitor_ratio, monitor_phase;
    // Electrical height (deg) and the constants of the top-loaded and sectionalized forms;
    // unset when not known (the horizontal plane needs none of them).
    std::optional<double> height_deg;
    TowerKind kind = TowerKind::Plain;
    std::optional<double> a, b, c, d;
    // The equivalent radius (m) a moment-method model takes for the tower; unset when not
    // known.
    std::optional<double> radius_m;
    bool operator==(const StationTower&) const = default;
};

struct StationMp {
    int n = 0;             // 1 to 10
    double bearing = 0;    // deg from true north
    double reference = 0;  // the reference field, mV/m (the array data file's MP field)
    uint8_t flags = 0;     // missing-value bits as in the array data file
    std::string description;
    std::optional<double> limit;  // the licensed limit, mV/m
    bool operator==(const StationMp&) const = default;
};

// Antenna-monitor tolerances and the thresholds of "substantially at variance".
struct Tolerances {
    double ratio_pct = 5.0;
    double phase_deg = 3.0;
    double var_ratio_pct = 15.0;
    double var_phase_deg = 10.0;
    double var_mp_pct = 125.0;  // an MP above this percentage of its limit
    bool operator==(const Tolerances&) const = default;
};

// One augmentation of the standard pattern.
struct Augmentation {
    double centre_deg = 0;
    double span_deg = 0;
    double value_mv_m = 0;  // radiation at the centre azimuth
    bool operator==(const Augmentation&) const = default;
};

struct Pattern {
    int64_t id = 0;                    // the station file's key; 0 before it is stored
    std::string name;                  // DAY, NIGHT, CRITICAL HOURS or any name
    std::string location;              // the array data file's first line, kept as it was read
    std::vector<StationTower> towers;  // towers 1..n in order
    std::vector<StationMp> mps;        // points 1..n in order
    Tolerances tol;
    std::optional<double> power_kw;
    double loss_ohms = 1.0;
    std::optional<double> rms_mv_m;  // the licensed theoretical RMS at 1 km
    std::vector<Augmentation> augmentations;
};

struct Station {
    std::string call_sign;
    std::optional<double> freq_khz;
    std::string location;
    std::string notes;
    // The field meter's accuracy (+/- percent) at which the solver judges each new set's MP
    // readings.
    double meter_accuracy_pct = kDefaultMeterAccuracyPct;
    bool operator==(const Station&) const = default;
};

// A tower's antenna-monitor reading; either value may be missing.
struct MonitorReading {
    int tower = 0;
    std::optional<double> ratio, phase;
};

struct MpReading {
    int mp = 0;
    double field = 0;  // mV/m
};

// One reading set as entered; the verdicts are worked out when it is added and stored with
// it, so that later licence changes do not rewrite the history.
struct ReadingSet {
    int64_t id = 0;
    std::string time;  // "YYYY-MM-DDTHH:MM", local time at the site
    std::string pattern;
    std::vector<MpReading> mps;
    std::vector<MonitorReading> towers;
    std::optional<double> common_point_a;  // common-point current, amperes
    std::string note;
    std::string verdict;       // "in_tolerance", "out_of_tolerance" or "at_variance"
    std::string verdict_json;  // the per-MP and per-tower verdicts, a JSON object
    std::string solve_json;    // the solver's verdict for the MP readings; empty if none
    // Why the set as read back from the station file cannot be trusted; empty for a sound
    // one. A damaged set is shown as such and counts in no verdict and no trend.
    std::string damage;
};

}  // namespace darock
