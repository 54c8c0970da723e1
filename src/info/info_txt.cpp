#include "info/info_txt.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/keys.h"
#include "console/number_text.h"
#include "info/info_view.h"
#include "model/app.h"

namespace darock {

namespace info {

namespace {

constexpr int kCmdRow = 25;

Cell& cell(InfoView& v, int x, int y) {
    return (*v.screen_ptr)[y - 1][x - 1];
}

void put_ch(InfoView& v, int x, int y, uint8_t ch) {
    cell(v, x, y).ch = ch;
}

void put_cell(InfoView& v, int x, int y, uint8_t ch, uint8_t attr) {
    cell(v, x, y) = Cell{ch, attr};
}

void set_row_attr(InfoView& v, int y, uint8_t attr) {
    for (int x = 1; x <= kCols; ++x) cell(v, x, y).attr = attr;
}

// The top line that shows the last screenful; 0 for a text shorter than a screenful,
// which would otherwise scroll above its own first line.
int last_top(const InfoView& v) {
    return std::max(0, v.end - (kTextLines - 1));
}

void write_counter(InfoView& v) {
    std::snprintf(v.lc_scrn, sizeof v.lc_scrn, kCounterFormat, v.top_line, v.end);
    for (int i = 0; v.lc_scrn[i] != '\0' && i < kCols; ++i)
        put_ch(v, 1 + i, kCmdRow, static_cast<uint8_t>(v.lc_scrn[i]));
}

// Stores a template on row 25 from 1-based column x: characters other than a blank in
// reverse video, blanks as the shade character in the attribute the cell has.
void shade_template(InfoView& v, int x, const char* tmpl) {
    for (int i = 0; tmpl[i] != '\0' && x + i <= kCols; ++i) {
        auto ch = static_cast<uint8_t>(tmpl[i]);
        if (ch == ' ')
            put_ch(v, x + i, kCmdRow, kShade);
        else
            put_cell(v, x + i, kCmdRow, ch, kReverse);
    }
}

// The leading decimal number of the key word as a 16-bit number; 0 when there is none.
// Out of range numbers saturate, so that a long run of digits still means "the end".
int key_word_number(const char* s) {
    long n = leading_whole(s).value;
    return static_cast<int>(std::clamp<long>(n, INT16_MIN, INT16_MAX));
}

void upper(char* s) {
    for (; *s != '\0'; ++s)
        if (*s >= 'a' && *s <= 'z') *s = static_cast<char>(*s - 'a' + 'A');
}

// Does line i hold the key word? The copy holds at most 80 characters of the line and,
// for the line line_no, that number in four digits, so typing a line's number finds it.
bool line_matches(const InfoView& v, int i, int line_no, char* search_str) {
    char line[100];
    int n = 0;
    for (int32_t p = v.line_ptr[i]; n < kCols && p < v.no_bytes && v.buf_ptr[p] != '\0'; ++p)
        line[n++] = v.buf_ptr[p];
    line[n] = '\0';
    if (i == line_no) std::snprintf(line + n, sizeof line - n, "%04d", line_no);
    upper(search_str);
    upper(line);
    return std::strstr(line, search_str) != nullptr;
}

}  // namespace

screen_type* screen_addr(Console& con) {
    return &con.screen().cells();
}

void build_line_table(InfoView& v) {
    v.line_ptr[0] = 0;
    v.line_starts = 1;
    v.no_bytes = 0;
    while (v.no_bytes < kMaxScan && static_cast<uint8_t>(v.buf_ptr[v.no_bytes]) != kEndMarker) {
        if (v.buf_ptr[v.no_bytes] == '\0') {
            v.line_ptr[v.line_starts++] = v.no_bytes + 1;
            if (v.line_starts == kMaxLines) {
                // The table is full: the last start recorded becomes the end line, and
                // nothing from it on is shown.
                v.no_bytes = v.line_ptr[v.line_starts - 1];
                return;
            }
        }
        ++v.no_bytes;
    }
}

void title_line(InfoView& v) {
    for (int x = 1; x <= kCols; ++x) put_ch(v, x, 1, kShade);
    int len = static_cast<int>(std::strlen(title));
    int start = 39 - len / 2;  // 0-based
    for (int i = 0; i < len && i < kCols; ++i)
        put_cell(v, start + i + 1, 1, static_cast<uint8_t>(title[i]), kTitleAttr);
}

void command_line(InfoView& v) {
    Console& con = v.con;
    con.beep();
    con.gotoxy(1, kCmdRow);
    con.clreol();
    shade_template(v, 1, kLegend);
    write_counter(v);
    con.gotoxy(79, kCmdRow);
    cell(v, 79, kCmdRow).attr = kBlinkReverse;
}

void display_scrn(InfoView& v) {
    int r = 0;
    for (; r < kTextLines && r < v.end; ++r) {
        int y = r + 2;
        int line = v.top_line + r;
        int x = 1;
        if (line < v.end) {
            for (int32_t p = v.line_ptr[line]; x <= kCols && p < v.no_bytes; ++p) {
                auto ch = static_cast<uint8_t>(v.buf_ptr[p]);
                if (ch == '\0') break;
                if (ch == kTab) {
                    for (int k = 0; k < kTabBlanks && x <= kCols; ++k) put_ch(v, x++, y, ' ');
                } else {
                    put_ch(v, x++, y, ch);
                }
            }
        }
        for (; x <= kCols; ++x) put_ch(v, x, y, ' ');
        // The end line is blank, and so is every row below it.
        if (line >= v.end) {
            ++r;
            break;
        }
    }
    for (; r < kTextLines; ++r)
        for (int x = 1; x <= kCols; ++x) put_ch(v, x, r + 2, ' ');
    write_counter(v);
}

void cmd_key(InfoView& v) {
    uint8_t code = v.con.getch();
    switch (code) {
        case kHome:
            v.top_line = 0;
            break;
        case kUp:
            if (v.top_line > 0) --v.top_line;
            break;
        case kPgUp:
            v.top_line = v.top_line - kTextLines > 0 ? v.top_line - kTextLines : 0;
            break;
        case kEnd:
            v.top_line = last_top(v);
            break;
        case kDown:
            if (v.top_line + kTextLines <= v.end) ++v.top_line;
            break;
        case kPgDn:
            if (v.top_line + 2 * kTextLines <= v.end)
                v.top_line += kTextLines;
            else
                v.top_line = last_top(v);
            break;
        case kAltK:
            key_word(v);
            break;
        default:
            v.con.beep();
            break;
    }
    display_scrn(v);
}

void key_word(InfoView& v) {
    Console& con = v.con;
    for (int x = 14; x <= kCols; ++x) put_cell(v, x, kCmdRow, ' ', kNormal);
    for (int i = 0; kKeyWordLabel[i] != '\0'; ++i)
        put_cell(v, 14 + i, kCmdRow, static_cast<uint8_t>(kKeyWordLabel[i]), kReverse);
    con.gotoxy(24, kCmdRow);

    char search_str[81];
    get_string(con, search_str, kKeyWordLimit);
    if (search_str[0] != '\0') {
        int i = v.top_line;
        int x = con.wherex() + 2;  // the continue prompt stands from 1-based column x + 1
        int line_no = std::min(key_word_number(search_str), v.end);
        for (;;) {
            int found = -1;
            while (i <= v.end) {
                bool hit = line_matches(v, i, line_no, search_str);
                ++i;
                if (hit) {
                    found = i - 1;
                    break;
                }
            }
            if (found < 0) break;

            int key_row;
            if (found + kTextLines <= v.end) {
                v.top_line = found;
                key_row = 1;
            } else {
                v.top_line = last_top(v);
                key_row = found - v.top_line + 1;
            }
            display_scrn(v);

            // A timed pause rather than a busy loop: the screen is shown before it, it
            // lasts the same on every machine, and it costs no processor time.
            set_row_attr(v, key_row + 1, kReverse);
            con.delay(kFlashMs);
            set_row_attr(v, key_row + 1, kNormal);

            shade_template(v, x + 1, kContinuePrompt);
            con.gotoxy(x + 22, kCmdRow);
            if (con.getch() == kEsc) break;
            if (found == v.end) break;
            i = found + 1;
        }
    }
    command_line(v);
}

void get_string(Console& con, char* inputs, int limit) {
    int len = 0;
    for (;;) {
        uint8_t ch = con.getch();
        if (ch == kEnter) break;
        if (ch == kEsc) {
            len = 0;
            break;
        }
        if (ch == kBackspace) {
            if (len > 0) {
                --len;
                con.puts("\b \b");
            }
            continue;
        }
        if (len == limit) {
            // At the limit every other byte is refused with the bell, the zero byte of
            // an extended key included: its code then arrives as a key of its own.
            con.beep();
            continue;
        }
        if (ch == kExtended) {
            con.getch();
        } else if (ch >= 32 && ch <= 127) {
            con.putch_plain(ch);
            inputs[len++] = static_cast<char>(ch);
        }
    }
    for (int k = len; k <= limit; ++k) inputs[k] = '\0';
}

}  // namespace info

int info_txt(App& app, const char* stream) {
    Console& con = app.con;
    info::InfoView v(con);
    v.buf_ptr = stream;
    v.screen_ptr = info::screen_addr(con);
    con.clrscr();
    con.beep();
    info::title_line(v);
    info::command_line(v);
    info::build_line_table(v);
    v.end = v.line_starts - 1;
    v.top_line = 0;
    info::display_scrn(v);
    for (;;) {
        uint8_t ch = con.getch();
        if (ch == kExtended)
            info::cmd_key(v);
        else if (ch == kEsc)
            break;
        else
            con.beep();
    }
    con.clrscr();
    return 0;
}

int info_txt(App& app) {
    return info_txt(app, &info::text[0][0]);
}

}  // namespace darock
