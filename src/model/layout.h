// The analysis screen's geometry: what stands on each row, and where every value cell lies.
#pragma once

#include <string_view>

namespace darock {

// Row 1 and the version notice; the title is exactly 80 characters, the notice at most 79.
extern const std::string_view kTitleLine;
extern const std::string_view kVersionNotice;
extern const std::string_view kVersion;

// Tower t (1 to 6) owns columns 11t+4 to 11t+13; its values are printed from 11t+4 and
// its highlight run is the 8 cells from 11t+5.
constexpr int tower_x(int t) {
    return 11 * t + 4;
}
inline constexpr int kFldRow = 7, kPhRow = 9, kAzRow = 11, kSpRow = 13;
inline constexpr int kTowerCellWidth = 8;

// Monitoring point m (1 to 10) owns the 6 columns from 7m+4, which are also its
// highlight run.
constexpr int mp_x(int m) {
    return 7 * m + 4;
}
inline constexpr int kMpAzRow = 19, kMpFldRow = 21, kVectorRow = 23;
inline constexpr int kMpCellWidth = 6;

inline constexpr int kMessageRow = 15;
inline constexpr int kFnameRow = 2, kLocationRow = 3, kValueCol = 13;
inline constexpr int kDateCol = 70;  // the date on the file name row
// The labels that blink while their data is entered: "<L>OC" (3 columns of the 11 in
// reverse), "<D>A" (3 of 10) and "<M>P" (6 of 6), each from its first column.
inline constexpr int kLocationLabelCol = 1, kLocationLabelLen = 11, kLocationBlinkLen = 3;
inline constexpr int kTowerLabelCol = 3, kTowerLabelRow = 5, kTowerLabelLen = 10;
inline constexpr int kTowerBlinkLen = 3;
inline constexpr int kMpLabelCol = 3, kMpLabelRow = 17, kMpLabelLen = 6;
inline constexpr int kLocationCellLen = 58;  // the location's reverse run from kValueCol

// While the array has unsaved changes, the quit and clear questions and the load's
// file-name prompt are shown with this warning in reverse video on the message row.
inline constexpr const char* kUnsavedMsg = "!!! UNSAVED CHANGES !!!";
inline constexpr int kUnsavedCol = 29;

}  // namespace darock
