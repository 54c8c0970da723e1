// The Files menu: screen dump, load and save of the array data file.
#pragma once

namespace darock {

struct App;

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

void files(App& app);

}  // namespace darock
