// The one array state of a run: the towers and monitoring points as entered or loaded,
// which values are missing, the increment-mode adjustments, the reference vectors, the
// location, the last file name and the date. Tower tables are indexed 1 to 6 and
// monitoring point tables 1 to 10; entry 0 of every table means nothing.
#pragma once

#include <cstdint>

namespace darock {

inline constexpr int kMaxTowers = 6;
inline constexpr int kMaxMps = 10;
inline constexpr int kLocationLen = 57;
inline constexpr int kFnameLen = 35;

// Missing-value bits.
inline constexpr uint8_t kMissFld = 1, kMissPh = 2, kMissAz = 4, kMissSp = 8;
inline constexpr uint8_t kTowerAllMissing = 15;
inline constexpr uint8_t kMissMpAz = 1, kMissMpFld = 2;
inline constexpr uint8_t kMpAllMissing = 3;

// The field meter's accuracy (+/- percent) at which the solver judges MP readings, until the
// user or the station says otherwise, and the accuracies accepted.
inline constexpr double kDefaultMeterAccuracyPct = 2.0;
inline constexpr double kMeterAccuracyMin = 0.1, kMeterAccuracyMax = 25.0;

struct ArrayState {
    int16_t towers = 0;  // 0 to 6
    int16_t mps = 0;     // 0 to 10
    int16_t tower = 1;   // selected tower of increment mode, 1 to 6

    // Degrees per radian as a stored decimal constant; every angle conversion divides by
    // this value, not by 180/pi at full precision.
    static constexpr double rad = 57.295779520316;

    // Towers: base field ratio, base phase (deg), azimuth (deg from true north), spacing
    // (electrical degrees), and the adjustments of increment mode: the effective field
    // ratio is fld * delta_fld, the effective phase ph + delta_ph.
    double fld[kMaxTowers + 1] = {};
    double ph[kMaxTowers + 1] = {};
    double az[kMaxTowers + 1] = {};
    double sp[kMaxTowers + 1] = {};
    double delta_fld[kMaxTowers + 1] = {};
    double delta_ph[kMaxTowers + 1] = {};
    uint8_t da_dat[kMaxTowers + 1] = {};  // missing bits: 1 fld, 2 ph, 4 az, 8 sp

    // Monitoring points: azimuth (deg), field (mV/m), reference vector, missing bits
    // (1 azimuth, 2 field).
    double mp_az[kMaxMps + 1] = {};
    double mp_fld[kMaxMps + 1] = {};
    double e_fld[kMaxMps + 1] = {};
    uint8_t mp_dat[kMaxMps + 1] = {};

    // 57 characters filled with blanks and a zero byte once entered; empty at start.
    char location[60] = {};
    // 35 characters filled with blanks and a zero byte once typed; empty at start.
    char fname[40] = {};

    struct DateRec {
        int16_t da_year = 0;
        uint8_t da_day = 0;
        uint8_t da_mon = 0;
        friend bool operator==(const DateRec&, const DateRec&) = default;
    } today;

    // Today's readings at the monitoring points, typed with the S command (mV/m); a
    // reading counts only where have_reading is set. Never saved to a file.
    double reading[kMaxMps + 1] = {};
    bool have_reading[kMaxMps + 1] = {};
    // The field meter's accuracy in percent, as last typed in S.
    double meter_accuracy_pct = kDefaultMeterAccuracyPct;

    // Set by an entry that changes the location, a tower value or a monitoring point value;
    // cleared by a load, a save and a clear. Increment-mode adjustments are never saved and
    // do not set it.
    bool changed = false;

    friend bool operator==(const ArrayState&, const ArrayState&) = default;
};

}  // namespace darock
