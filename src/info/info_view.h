// The guide viewer's working state and routines: the line table over the text's byte
// stream, the title row, the text area and the viewer's command line, the scrolling
// keys, and the key word search with its own small line entry.
#pragma once

#include <array>
#include <cstdint>

#include "console/screen.h"

namespace darock {
class Console;
}

namespace darock::info {

// The guide as a table of rows: 404 rows of text and the end marker row (byte 3). Each
// row is a NUL-terminated line of at most 80 characters filled out with NUL bytes.
// Generated from guide.txt at build time.
inline constexpr int kGuideRows = 405;
inline constexpr int kGuideRowLen = 81;
extern const char text[kGuideRows][kGuideRowLen];

// Shown centred on row 1 over a row of shade characters.
inline constexpr char title[] = "+++ darock: AM DIRECTIONAL ANTENNA USER GUIDE +++";
static_assert(sizeof(title) - 1 == 49);

inline constexpr uint8_t kEndMarker = 3;
inline constexpr uint8_t kShade = 177;    // medium shade block of code page 437
inline constexpr uint8_t kTitleAttr = 1;  // blue on black
inline constexpr int kMaxLines = 2000;    // line starts the table can hold
inline constexpr int32_t kMaxScan = 65520;
inline constexpr int kTextLines = 23;  // screen rows 2 to 24
inline constexpr int kTabBlanks = 5;
inline constexpr int kKeyWordLimit = 20;
// How long a found line shows in reverse video.
inline constexpr int kFlashMs = 150;

// Row 25 while the viewer is open: 80 characters; every blank shows as the shade
// character and the counter is written over the first 12. Bytes 24 and 25 show as the
// up and down arrows.
inline constexpr char kLegend[] =
    "LC:0000/0000 PRESS:  Home  End  PgUp  PgDn  \x18  \x19  Alt_K=Key_Word  Esc=Quit   < >";
static_assert(sizeof(kLegend) - 1 == 80);
inline constexpr const char* kCounterFormat = "LC:%04d/%04d";
inline constexpr const char* kKeyWordLabel = "Key Word:";
inline constexpr const char* kContinuePrompt = "PRESS: Enter or Esc < >";

struct InfoView {
    explicit InfoView(Console& c) : con(c) {}

    Console& con;
    screen_type* screen_ptr = nullptr;  // the cells the viewer stores into
    const char* buf_ptr = nullptr;      // first byte of the text stream
    // Byte offset of each line's first byte; entry 0 is 0.
    std::array<int, kMaxLines> line_ptr{};
    int line_starts = 0;   // the starts build_line_table recorded
    int top_line = 0;      // index of the line shown on row 2
    int end = 0;           // the last line start: the end marker's line, always blank
    int32_t no_bytes = 0;  // afterwards: the marker's offset; nothing beyond it shows
    char lc_scrn[15] = {};
};

// The cells of the screen the user sees: a store into them shows at the next present.
screen_type* screen_addr(Console& con);

// One pass over the byte stream from buf_ptr: a NUL ends a line, byte 3 ends the text.
// Leaves line_starts at the number of line starts and no_bytes at the marker.
void build_line_table(InfoView& v);

void title_line(InfoView& v);
// The bell, then row 25 redrawn whole: legend, counter, the blinking waiting cell.
void command_line(InfoView& v);
// Rows 2 to 24 from top_line, and the counter.
void display_scrn(InfoView& v);
// The second byte of an extended key: scrolling, or the key word search.
void cmd_key(InfoView& v);
void key_word(InfoView& v);

// Up to `limit` printable characters typed at the cursor, echoed with plain output;
// Enter ends, Esc ends with an empty result, Backspace erases. `inputs` (at least
// limit + 1 bytes) holds the text and NUL in every byte from its end up to index limit.
void get_string(Console& con, char* inputs, int limit);

}  // namespace darock::info
