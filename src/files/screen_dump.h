// The plain-text copy of screen rows 1 to 24.
#pragma once

#include <string>

#include "console/screen.h"

namespace darock {

struct App;

inline constexpr const char* kDumpPrompt = "SAVE TO <DR:FILENAME.EXT>: ";
inline constexpr const char* kCannotSaveToMsg = "!! CANNOT SAVE TO: %s !!";
inline constexpr const char* kFileDeviceErrorMsg = "!! FILE/DEVICE ERROR !! ";

// The dump's bytes: rows 1 to 24, each its 80 character bytes as they stand in the cells
// (code page 437, untranslated; no attributes) and CR LF, 1968 bytes.
std::string screen_dump_bytes(const Screen& screen);

// Asks for a file name (24 characters) on the cursor's row and writes the dump there, as
// safely as the array data file: a failure to create the file shows "!! CANNOT SAVE TO:
// <entry> !!", a failed write, sync or close "!! FILE/DEVICE ERROR !! ", each on the
// cursor's row in reverse video with the bell and the message pause; an existing file
// survives either. An empty entry cancels without a sound.
void save_scrn_to_disk(App& app);

}  // namespace darock
