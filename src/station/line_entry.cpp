/*
 * Puts questions and messages on the station screens' command line. ask and ask_key clear the
 * line, print in reverse video and then read, a text through the line editor or a single key from
 * getch; both give Esc a result that is no answer. say_whole borrows rows above the command line
 * for a long message and puts their cells back afterwards, and entry_number turns typed text into
 * a finite number.
 */
#include "station/line_entry.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <vector>

#include "console/console.h"
#include "console/keys.h"
#include "console/number_text.h"
#include "console/prompt.h"

namespace darock {

std::optional<std::string> ask(Console& con, const std::string& prompt, int limit) {
    con.clr_cmd_line();
    con.rev_printf(prompt);
    con.puts(" ");
    return read_line(con, limit, EntryChars::Cp437Utf8);
}

char ask_key(Console& con, const std::string& question, const std::string& keys) {
    con.clr_cmd_line();
    con.beep();
    con.rev_printf(question);
    con.puts("\b\b");
    for (;;) {
        uint8_t k = con.getch();
        if (k == kEsc) return 0;
        if (k == kExtended) {
            // The second byte of an extended key is read here, or the next turn would take it for
            // an answer.
            con.getch();
        } else if (k < 128 && keys.find(static_cast<char>(std::toupper(k))) != std::string::npos) {
            con.putch_plain(k);
            return static_cast<char>(std::toupper(k));
        }
        con.beep();
    }
}

void say_whole(Console& con, const std::string& text, bool bell) {
    if (bell) con.beep();
    con.clr_cmd_line();
    std::string t;
    for (char c : text) t += static_cast<unsigned char>(c) < 32 ? ' ' : c;
    if (t.size() <= 79) {
        con.message_pause(t);
        return;
    }
    // Whole rows above row 25, the last piece on row 25 (whose 80th cell would scroll); the
    // rows it takes are given back as they were once it has been read.
    size_t above = std::min<size_t>(t.size() / 80, 4);
    // 200 characters give two rows above: rows 23 and 24 hold 160 of them and row 25 the last 40.
    t = t.substr(0, above * 80 + 79);
    int first = 25 - static_cast<int>(above);
    std::vector<std::array<Cell, 80>> saved(above);
    for (size_t k = 0; k < above; ++k)
        for (int x = 1; x <= 80; ++x)
            saved[k][static_cast<size_t>(x - 1)] = con.screen().at(x, first + static_cast<int>(k));
    con.textattr(kReverse);
    for (size_t k = 0; k < above; ++k) {
        con.gotoxy(1, first + static_cast<int>(k));
        std::string piece = t.substr(k * 80, 80);
        piece.resize(80, ' ');
        con.cputs(piece);
    }
    con.textattr(kNormal);
    con.gotoxy(1, 25);
    con.message_pause(t.substr(above * 80));
    for (size_t k = 0; k < above; ++k)
        for (int x = 1; x <= 80; ++x)
            con.screen().at(x, first + static_cast<int>(k)) = saved[k][static_cast<size_t>(x - 1)];
    con.clr_cmd_line();
    con.present();
}

std::optional<double> entry_number(const std::string& text) {
    double v = 0.0;
    // Infinity and NaN count as no number.
    if (!entry_double(text, v) || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace darock
