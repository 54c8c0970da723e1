// The Files menu: screen dump, load and save of the array data file.
#pragma once

#include <string>

namespace darock {

struct App;
struct ArrayFileData;

inline constexpr const char* kFilesMenuPrompt =
    "PRESS: <1> Save_scrn, <2> LOAD Data, <3> SAVE Data, or  <ENTER>  < >\b\b";
inline constexpr const char* kSavePrompt = "SAVE to FILENAME <DR:XXXXX.EXT>:";
inline constexpr const char* kLoadPrompt = "LOAD from FILENAME <DR:XXXXX.EXT>:";
inline constexpr const char* kCannotOpenMsg = "!!! CANNOT OPEN FILE !!!";
inline constexpr const char* kSavingMsg = "SAVING to . . . %s";
inline constexpr const char* kLoadingMsg = "LOADING . . . %s";
// Messages of the safe save and the checked load.
inline constexpr const char* kCannotSaveMsg = "!!! CANNOT SAVE FILE !!!";
inline constexpr const char* kNotValidMsg = "!!! NOT A VALID ARRAY DATA FILE !!!";

// The Files menu, until Enter, Esc, Q or q: 1 the screen dump, 2 a load followed, when a
// file was loaded, by new reference vectors and a recalculation, 3 a save.
void files(App& app);

// Asks for a file name and saves the array data to it (see write_file_safely: the old file
// survives any failure, which is reported with a message pause, never as success).
void save_data(App& app);

// Asks for a file name and loads it with load_from_path; true when a file was loaded. The
// caller (the menu) then runs ref_mp and calc_mp.
bool load_data(App& app);

// The whole load of the array data file `name`, as the menu's load does once its name has
// been typed; a start-up load of a file named on the command line goes the same way.
// The file is read and checked whole before anything changes:
//  - it cannot be opened: beep, "!!! CANNOT OPEN FILE !!!" with the message pause;
//  - it is no valid array data file (a directory or device, not text, a count out of
//    range, fewer lines than the counts call for, a line without the number the layout
//    has there, a value beyond its bound): beep, "!!! NOT A VALID ARRAY DATA FILE !!!"
//    with the message pause;
//    in both cases the array state (fname included) and rows 1 to 24 stay as they were;
//  - otherwise `fname` takes the name (its first 35 characters, filled with blanks) and
//    row 2 shows it, the location, counts, values and flags go into the state, every
//    tower and MP cell is redrawn (cells beyond the counts blanked in normal video, the
//    Vector row blanked), the whole location field of row 3 rewritten, and the bell
//    sounds.
// Returns true when the file was loaded. ref_mp and calc_mp are the caller's to run.
bool load_from_path(App& app, const char* name);

// The second half of that load, for an array already read and checked (the file named on
// the command line, read by the array source): fname, row 2, the state and every cell.
void show_loaded(App& app, const std::string& path, const ArrayFileData& data);

// The location field and every data cell redrawn as a load leaves them, for a state that
// came from elsewhere (a station file's pattern).
void redraw_array(App& app);

}  // namespace darock
