// The verdicts of a reading set against its pattern's licence: each MP against its limit,
// each tower's antenna-monitor reading against the licensed ratio and phase, and the set as a
// whole. Boundaries as the rules word them: "within" a tolerance includes it, "more than" a
// variance threshold excludes it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/station.h"

namespace darock {

struct MpVerdict {
    int mp = 0;
    double field = 0;
    std::optional<double> limit;
    std::optional<double> pct_of_limit;
    std::optional<double> ratio_to_reference;  // unset when the reference is zero
    std::string verdict;                       // "ok", "over" or "no_limit"
    bool variance = false;                     // above the variance percentage of its limit
};

struct TowerVerdict {
    int tower = 0;
    std::optional<double> ratio, phase;
    std::optional<double> ratio_dev_pct, phase_dev_deg;
    std::string verdict;  // "ok", "out", "variance" or "no_limit" (no licensed value read)
};

struct SetVerdict {
    std::vector<MpVerdict> mps;
    std::vector<TowerVerdict> towers;
    std::string verdict;  // "in_tolerance", "out_of_tolerance" or "at_variance"
};

// The phase difference a - b in (-180, 180].
double wrap180(double deg);

// Checks that a set fits its pattern (MPs and towers that exist, readings within the bounds
// of model/reading_bounds.h, at least one reading, a valid time, a note that is text); the
// reason in words, with the value refused, when not.
bool check_reading(const Pattern& p, const ReadingSet& r, std::string& why);

// The reason one reading is out of its bounds, the value named; empty when it is within them.
std::string mp_field_fault(int mp, double v);
std::string monitor_ratio_fault(int tower, double v);
std::string monitor_phase_fault(int tower, double v);
std::string common_point_fault(double v);

// The stored verdicts of a set as typed values; false for any JSON that is not what
// verdict_json() writes (a key missing, a value of another type, a number out of its range).
bool parse_verdict_json(const std::string& text, SetVerdict& v);

// Why a set read back from a station file cannot be trusted (its time, its verdicts, a
// reading out of range, readings that are not the ones its verdicts judged, a solver verdict
// that is not darock's), or empty for a sound one. The file is outside input: a hand edit or a
// damaged page can put anything in it.
std::string stored_set_fault(const ReadingSet& r);

SetVerdict judge(const Pattern& p, const ReadingSet& r);

// {"mps": [...], "towers": [...]} with the keys of `log show --format json`.
std::string verdict_json(const SetVerdict& v);

// Works out and stores into `r` its verdict, its verdict JSON and, where the pattern allows,
// the solver's verdict of its MP readings at the station's meter accuracy (+/- percent).
void fill_verdicts(const Pattern& p, ReadingSet& r, double meter_accuracy_pct);

// "YYYY-MM-DDTHH:MM" with a real date and time; also "YYYY-MM-DD" (midnight) when
// `date_only_ok`.
bool valid_time(const std::string& t, bool date_only_ok = false);

// Days since 1970-01-01 of a valid time, with the minutes as a fraction.
double time_days(const std::string& t);
// The date "YYYY-MM-DD" of a day number.
std::string day_date(double days);

}  // namespace darock
