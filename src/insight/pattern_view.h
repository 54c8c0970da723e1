// The P command: the pattern, full screen. Without a licence (or without its k) the
// horizontal pattern relative to the field ratios; with one, the licensed patterns in
// mV/m at 1 km at an elevation the user steps with Up and Down, and the MP limits. D
// switches between the linear and the decibel scale.
//
// A polar plot drawn with code page 437 half blocks: each cell holds two dots, one above
// the other, so the plot area is a grid of dots one column wide and half a row tall. A
// terminal cell is about twice as tall as it is wide, so these dots are square and a
// circle of the pattern is drawn with the same number of dots across as down.
#pragma once

#include <cstdint>

namespace darock {

struct App;

inline constexpr const char* kPatternPrompt =
    "PATTERN VIEW   PRESS: <Esc> TO RETURN TO THE ANALYSIS SCREEN < >";
inline constexpr const char* kPatternNoTowersMsg = "NO DA TOWERS ENTERED: NO PATTERN TO SHOW";

// The two patterns' colours: the reference (every adjustment neutral) cyan, the adjusted
// pattern bright yellow, drawn over it. Where the two share a cell, the reference colour
// is the cell's background, which is why it must be one of the eight dim colours.
inline constexpr uint8_t kRefDotAttr = 3;
inline constexpr uint8_t kAdjDotAttr = 14;
// The licensed standard pattern green, the augmented magenta (both dim, so that either
// can be a cell's background), and the MP limits as a bright asterisk.
inline constexpr uint8_t kStdDotAttr = 2;
inline constexpr uint8_t kAugDotAttr = 5;
inline constexpr uint8_t kLimitMark = '*';
inline constexpr double kElevationStep = 5.0;      // degrees per Up or Down
inline constexpr double kMaxViewElevation = 60.0;  // as far as elevation patterns are tabulated

inline constexpr uint8_t kUpperHalf = 0xDF, kLowerHalf = 0xDC, kFullBlock = 0xDB;

// Plot geometry in dots: dot (x, y) is in column x + 1 and row 2 + y / 2 (the upper half
// when y is even). Dots x 0 to 47 (columns 1 to 48), y 0 to 45 (rows 2 to 24).
inline constexpr int kPlotDotsX = 48, kPlotDotsY = 46;
inline constexpr double kPlotCx = 24.0, kPlotCy = 23.0;  // the centre, in dots
inline constexpr double kPlotRadius = 19.0;              // the larger maximum of the two patterns
inline constexpr double kMpMarkRadius = 20.5;            // where the monitoring point numbers stand
inline constexpr double kCompassRadius = 22.0;
inline constexpr int kPanelCol = 50;  // first column of the figures beside the plot

void pattern_view(App& app);

}  // namespace darock
