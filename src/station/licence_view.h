// The licence data of the pattern on screen: the station, the tolerances and variance
// thresholds, each tower's licensed monitor values and each MP's limit and description. All of
// it can be changed there; a change reaches the station file only when the user confirms it.
#pragma once

#include "model/reading_bounds.h"

namespace darock {

struct App;

inline constexpr const char* kLicenceMenu =
    "EDIT: <M>P <T>OWER TO<L>ERANCE <V>ARIANCE METER <A>CCURACY <S>AVE <Esc> < >";
inline constexpr const char* kLicenceMpPrompt = "MP # (1 to %d):";
inline constexpr const char* kLicenceTowerPrompt = "TWR # (1 to %d):";
inline constexpr const char* kLicenceLimitPrompt =
    "MP # %d LIMIT mV/m (Enter keeps %s, - for none):";
inline constexpr const char* kLicenceDescPrompt =
    "MP # %d DESCRIPTION (Enter keeps, blank clears):";
inline constexpr const char* kLicenceRatioPrompt =
    "TWR # %d MONITOR RATIO (Enter keeps %s, - for none):";
inline constexpr const char* kLicencePhasePrompt =
    "TWR # %d MONITOR PHASE DEG (Enter keeps %s, - for none):";
inline constexpr const char* kLicenceTolRatioPrompt = "TOLERANCE RATIO +- %% (Enter keeps %.1f):";
inline constexpr const char* kLicenceTolPhasePrompt = "TOLERANCE PHASE +- DEG (Enter keeps %.1f):";
inline constexpr const char* kLicenceVarRatioPrompt =
    "AT VARIANCE BEYOND RATIO %% (Enter keeps %.1f):";
inline constexpr const char* kLicenceVarPhasePrompt =
    "AT VARIANCE BEYOND PHASE DEG (Enter keeps %.1f):";
inline constexpr const char* kLicenceVarMpPrompt =
    "AT VARIANCE: MP ABOVE %% OF ITS LIMIT (Enter keeps %.1f):";
inline constexpr const char* kLicenceAccuracyPrompt = "METER ACCURACY +- %% (Enter keeps %.1f):";
inline constexpr const char* kLicenceSaveQuestion = "SAVE THE LICENCE DATA? <Y>es or <N>o? < >";
inline constexpr const char* kLicenceDiscardQuestion =
    "DISCARD THE CHANGES TO THE LICENCE DATA? <Y>es or <N>o? < >";
inline constexpr const char* kLicenceSavedMsg = "LICENCE DATA SAVED";
inline constexpr const char* kLicenceNothingMsg = "NOTHING CHANGED";

// The ranges an entry must fall in (a value outside beeps and is asked again); the command
// line's `station set` takes the same.
inline constexpr double kMaxLimitMvM = 100000.0;              // above 0
inline constexpr double kMaxMonitorRatio = kMonitorRatioMax;  // above 0
inline constexpr double kMaxMonitorPhase = kMonitorPhaseMax;  // -360 to 360, kept as -180 to 180
inline constexpr double kMaxTolRatioPct = 100.0, kMaxTolPhaseDeg = 180.0;  // from 0
inline constexpr double kMaxVarMpPct = 1000.0;                             // from 0
inline constexpr int kMaxDescription = 30;  // what row 25 holds after its prompt

// Rows of the screen; row 15 is kept free for the unsaved-changes warning.
inline constexpr int kLicenceMpHead = 3, kLicenceMpRow0 = 4, kLicenceTowerHead = 16,
                     kLicenceTowerRow0 = 17, kLicenceTolRow = 23, kLicenceVarRow = 24;

void licence_view(App& app);

}  // namespace darock
