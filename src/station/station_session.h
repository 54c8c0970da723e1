// The station file as the program has it open: the file, the station, its patterns and the
// pattern on the analysis screen; and the main prompt's station keys.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/station.h"
#include "station/station_db.h"

namespace darock {

struct App;

struct StationSession {
    std::unique_ptr<StationDb> db;
    Station station;
    std::vector<std::string> patterns;
    Pattern pattern;  // the one on the analysis screen
};

// The keys at the main prompt (letters no other command uses).
inline constexpr char kLogbookKey = 'O', kNewSetKey = 'N', kTrendKey = 'G', kLicenceKey = 'E',
                      kPatternKey = 'W';

inline constexpr const char* kNoStationMsg = "!!! NO STATION FILE OPEN !!!";
inline constexpr const char* kStationOpenFailMsg = "!!! CANNOT OPEN STATION FILE: %s !!!";
inline constexpr const char* kStationReadOnlyMsg =
    "STATION FILE IS READ-ONLY: IT CAN BE READ, NOT CHANGED";
inline constexpr const char* kStationReadOnlyTag = "READ-ONLY";
inline constexpr const char* kStationWaitMsg =
    "WAITING: ANOTHER PROGRAM IS WRITING THE STATION FILE . . .";
inline constexpr const char* kStationWriteFailMsg = "!!! NOT SAVED: %s !!!";
inline constexpr const char* kStationPatternPrompt = "PATTERN:";
inline constexpr const char* kPatternDropQuestion =
    "DROP THE CHANGES TO THIS ARRAY? <Y>es or <N>o? < >";
inline constexpr const char* kUnsavedWarning = "!!! UNSAVED CHANGES !!!";
inline constexpr int kUnsavedWarningCol = 29;

// Opens the station file for the program and shows its first pattern on the analysis screen
// (row 2 the file's name, row 3 the call sign and the pattern). Null, after a message, when it
// cannot be opened; a read-only file opens with a message saying so.
std::unique_ptr<StationSession> open_station(App& app, const std::string& path);

// Puts the session's pattern into the array state and onto the screen, with new reference
// vectors and a recalculation.
void show_pattern(App& app);

// Row 3 while a station is open: the call sign, the pattern and the station's location.
void show_station_row(App& app);

// The station keys at the main prompt; false for a key that is none of them.
bool station_key(App& app, uint8_t key);

// The pattern choice: the patterns on row 25, a number picks one.
void choose_pattern(App& app);

}  // namespace darock
