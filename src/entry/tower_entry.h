// Tower data entry: the tower number and the tower edit menu.
#pragma once

namespace darock {

struct App;

// The prompts of tower data entry (formats take the tower number, or the count + 1).
inline constexpr const char* kTowerNoPrompt = "ENTER TOWER # <1 to %2d>: ";
inline constexpr const char* kTowerMenuPrompt =
    "FOR TOWER # %2d: EDIT <F>ield, <P>hase, <A>zimuth, <S>pace, <T>wr or <ENTER>: ";
inline constexpr const char* kTowerFieldPrompt = "FOR TOWER # %2d  ENTER Field Ratio <0 to 10.0>: ";
inline constexpr const char* kTowerPhasePrompt = "FOR TOWER # %2d  ENTER Phase Degrees <+/- 180>: ";
inline constexpr const char* kTowerAzimuthPrompt =
    "FOR TOWER # %2d  ENTER Azimuth Degrees <0 to 360>: ";
inline constexpr const char* kTowerSpacingPrompt =
    "FOR TOWER # %2d  ENTER Spacing (from Ref Twr) Degrees <+/- 720>: ";

int tower_no(App& app);
void array_data(App& app);

}  // namespace darock
