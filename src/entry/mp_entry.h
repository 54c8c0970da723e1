// Monitoring point data entry: the MP number and the MP edit menu.
#pragma once

namespace darock {

struct App;

// The prompts of monitoring point data entry.
inline constexpr const char* kMpNoPrompt = "ENTER MP # <1 to %2d>: ";
inline constexpr const char* kMpMenuPrompt =
    "FOR MP # %2d: EDIT <A>zimuth, <F>ield, next <M>p or <ENTER>: ";
inline constexpr const char* kMpAzimuthPrompt = "FOR MP # %2d  ENTER Azimuth <0 to 360 degrees>: ";
inline constexpr const char* kMpFieldPrompt = "FOR MP # %d  ENTER Field <0.1 to 9999 mV/M>: ";

int mp_no(App& app);
void mp_data(App& app);

}  // namespace darock
