// How an attribute byte looks on a terminal. Only the terminal backend turns this into
// curses calls; the mapping itself is plain arithmetic and tested on its own.
#pragma once

#include <cstdint>

namespace darock {

// The attribute's colour bits are blue 1, green 2, red 4; terminal colours are red 1,
// green 2, blue 4: bits 0 and 2 trade places.
constexpr int pc_to_term_colour(int c) {
    return (c & 2) | ((c & 1) << 2) | ((c & 4) >> 2);
}

struct TermLook {
    int fg = 7;  // terminal colour 0 to 15 (0 to 7 with 8 colours)
    int bg = 0;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool underline = false;
};

// `colours`: how many the terminal has (0 for none); `can_blink`: whether it shows blink.
// A blinking cell must stand out even where the terminal cannot blink: it is then
// shown with a bright background (16 colours) or bold, and underlined.
constexpr TermLook term_look(uint8_t attr, int colours, bool can_blink) {
    TermLook look;
    int fg = attr & 7;
    bool bright = (attr & 8) != 0;
    int bg = (attr >> 4) & 7;
    bool blink = (attr & 128) != 0;
    if (colours <= 0) {
        look.fg = 7;
        look.bg = 0;
        look.reverse = bg != 0;
        look.bold = bright;
        look.underline = (attr & 0x7F) == 1;
        look.blink = blink && can_blink;
        if (blink && !can_blink) look.bold = look.underline = true;
        return look;
    }
    look.fg = pc_to_term_colour(fg);
    look.bg = pc_to_term_colour(bg);
    if (bright) {
        if (colours >= 16)
            look.fg += 8;
        else
            look.bold = true;
    }
    if (blink) {
        if (can_blink) {
            look.blink = true;
        } else {
            if (colours >= 16)
                look.bg += 8;
            else
                look.bold = true;
            look.underline = true;
        }
    }
    return look;
}

}  // namespace darock
