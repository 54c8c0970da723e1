// The station file as the program has it open: the file, the station, its patterns and the
// pattern on the analysis screen; and the main prompt's station keys.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/layout.h"
#include "model/station.h"
#include "station/station_db.h"

namespace darock {

struct App;
class Console;

struct StationSession {
    std::unique_ptr<StationDb> db;
    Station station;
    std::vector<std::string> patterns;
    Pattern pattern;  // the one on the analysis screen
    // The array on the screen is this pattern's, perhaps changed: false after a clear, and
    // after a load or a save under another name (the file name differs from `fname`).
    bool array_shown = true;
    std::string fname;  // the analysis screen's file name while it shows the station
};

// The keys at the main prompt (letters no other command uses).
inline constexpr char kLogbookKey = 'O', kNewSetKey = 'N', kTrendKey = 'G', kLicenceKey = 'E',
                      kPatternKey = 'W', kModelKey = 'Z';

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
inline constexpr const char* kArraySaveQuestion =
    "SAVE THE ARRAY CHANGES INTO PATTERN %s? <Y>es or <N>o? < >";
inline constexpr const char* kArraySavedMsg = "ARRAY SAVED INTO PATTERN %s";
// Asked when a field changed here was changed by another program too since it was loaded.
inline constexpr const char* kFileChangedFields = "CHANGED HERE AND IN THE FILE: %s";
inline constexpr const char* kFileChangedQuestion =
    "THE FILE CHANGED: KEEP YOURS / TAKE THE FILE'S? <K>eep or <T>ake? < >";

// Takes the open station file `db` (as the array source read it) for the program and shows
// `pattern`, read from it, on the analysis screen (row 2 the file's name, row 3 the call sign
// and the pattern). Null, after a message, when the station cannot be read; a read-only file
// opens with a message saying so.
std::unique_ptr<StationSession> open_station(App& app, std::unique_ptr<StationDb> db,
                                             const Pattern& pattern);

// Puts the session's pattern into the array state and onto the screen, with new reference
// vectors and a recalculation.
void show_pattern(App& app);

// Row 3 while a station is open: the call sign, the pattern and the station's location.
void show_station_row(App& app);

// The station keys at the main prompt; false for a key that is none of them.
bool station_key(App& app, uint8_t key);

// True when the array on the analysis screen is marked changed (typed with L, D or M since
// it was shown or stored) and is not the one the station pattern holds.
bool array_changed(const App& app);

// Asked before the screen's array goes (quit, clear, another pattern) while a station is
// open and the array changed: Y writes it into the station pattern, keeping the pattern's
// licence values, MP limits and descriptions; N drops it. False when the user cancels with
// Esc or the write fails (the array then stays as typed). True at once without a station, an
// unchanged array or a read-only file (whose own questions then stand).
bool offer_array_save(App& app);

// The fields in conflict on row 25, then kFileChangedQuestion: 'K', 'T' or 0 for Esc.
char ask_file_changed(Console& con, const std::vector<std::string>& fields);

// When another program changed the station file since this one last looked, the station and
// the pattern's licence values are read again (the array values stay as the screen has them:
// a save merges them). Called as a screen that shows or uses the licence opens.
void refresh_licence(App& app);

// The pattern choice: the patterns on row 25, a number picks one.
void choose_pattern(App& app);

}  // namespace darock
