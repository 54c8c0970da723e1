#include "station/line_entry.h"

#include <cctype>
#include <cmath>

#include "console/console.h"
#include "console/keys.h"
#include "console/number_text.h"
#include "console/safe_text.h"

namespace darock {

std::optional<std::string> read_entry(Console& con, int limit) {
    std::string text;
    for (;;) {
        uint8_t k = con.getch();
        if (k == kEnter) return cp437_text_to_utf8(text);
        if (k == kEsc) return std::nullopt;
        if (k == kExtended) {
            con.getch();
            continue;
        }
        if (k == kBackspace || k == 127) {
            if (!text.empty()) {
                text.pop_back();
                con.puts("\b \b");
            }
            continue;
        }
        // Bytes 128 to 255 are the code page's letters (a typed e with acute arrives as
        // 0x82): kept, and given back as UTF-8.
        if (k >= 32 && k != 127 && static_cast<int>(text.size()) < limit) {
            text += static_cast<char>(k);
            con.putch_plain(k);
        }
    }
}

std::optional<std::string> ask(Console& con, const std::string& prompt, int limit) {
    con.clr_cmd_line();
    con.rev_printf(prompt);
    con.puts(" ");
    return read_entry(con, limit);
}

char ask_yes_no(Console& con, const std::string& question) {
    con.clr_cmd_line();
    con.beep();
    con.rev_printf(question);
    con.puts("\b\b");
    uint8_t k = con.getch();
    if (k == kEsc) return 0;
    if (k == kExtended) {
        con.getch();
        return 'N';
    }
    if (k >= 32 && k < 127) con.putch_plain(k);
    return std::toupper(k) == 'Y' ? 'Y' : 'N';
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
            con.getch();
        } else if (k < 128 && keys.find(static_cast<char>(std::toupper(k))) != std::string::npos) {
            con.putch_plain(k);
            return static_cast<char>(std::toupper(k));
        }
        con.beep();
    }
}

std::optional<double> entry_number(const std::string& text) {
    double v = 0.0;
    if (!entry_double(text, v) || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace darock
