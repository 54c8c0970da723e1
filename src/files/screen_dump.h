// The plain-text copy of screen rows 1 to 24.
#pragma once

namespace darock {

struct App;

inline constexpr const char* kDumpPrompt = "SAVE TO <DR:FILENAME.EXT>: ";
inline constexpr const char* kCannotSaveToMsg = "!! CANNOT SAVE TO: %s !!";
inline constexpr const char* kFileDeviceErrorMsg = "!! FILE/DEVICE ERROR !! ";

void save_scrn_to_disk(App& app);

}  // namespace darock
