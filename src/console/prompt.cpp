/*
 * Asks for input on the command line, one Console key at a time. read_line is the editor
 * underneath: get_kybrd pads its result to a fixed width, while ask_whole and ask_decimal get it
 * through typed_entry, parse it and report a Typed. Neither of those draws a prompt, so the caller
 * puts one up first, for instance with prompt_line. yes_or_no and error_pause clear the command
 * line themselves.
 */
#include "console/prompt.h"

#include "console/console.h"
#include "console/keys.h"
#include "console/number_text.h"
#include "console/safe_text.h"

namespace darock {

namespace {

// DEL, which some terminals send for Backspace.
constexpr uint8_t kDelByte = 127;

}  // namespace

std::optional<std::string> read_line(Console& con, int limit, EntryChars chars) {
    std::string typed;
    for (;;) {
        uint8_t ch = con.getch();
        if (ch == kEnter) return chars == EntryChars::Cp437Utf8 ? cp437_text_to_utf8(typed) : typed;
        if (ch == kEsc) return std::nullopt;
        if (ch == kBackspace || ch == kDelByte) {
            if (!typed.empty()) {
                typed.pop_back();
                // Moves left, overwrites the character with a blank and moves left again.
                con.puts("\b \b");
            }
            continue;
        }
        // Enter, Esc and Backspace are handled above this test, so a full line can still be
        // finished, abandoned or shortened.
        if (static_cast<int>(typed.size()) >= limit) {
            con.putch_plain(7);
            continue;
        }
        if (ch == kExtended) {
            // The code byte must be consumed here, or it would be typed as a character: Up arrives
            // as 0, 72, and 72 is 'H'.
            con.getch();
            continue;
        }
        // Bytes 128 to 255 are the letters of code page 437 (a typed u with diaeresis
        // arrives as 0x81); only the location and the station file's texts take them.
        if (ch >= 32 && (ch < 128 || chars != EntryChars::Ascii)) {
            con.putch_plain(ch);
            typed += static_cast<char>(ch);
        }
    }
}

bool get_kybrd(Console& con, char* inputs, int limit, EntryChars chars) {
    std::optional<std::string> typed = read_line(con, limit, chars);
    if (!typed) return false;
    typed->resize(static_cast<size_t>(limit), ' ');
    typed->copy(inputs, typed->size());
    // copy writes no terminator, so the zero byte is set by hand.
    inputs[limit] = '\0';
    return true;
}

void prompt_line(Console& con, std::string_view text, int run) {
    con.clr_cmd_line();
    con.do_revers(1, kCmdRow, run);
    con.gotoxy(1, kCmdRow);
    con.puts(text);
}

namespace {

// An entry read and sorted: nullopt for Esc, "" for a blank one (one that starts with a
// blank counts as blank), else the text.
std::optional<std::string> typed_entry(Console& con, int limit) {
    std::optional<std::string> typed = read_line(con, limit);
    if (typed && !typed->empty() && (*typed)[0] != ' ') return typed;
    if (typed) typed->clear();
    return typed;
}

}  // namespace

Typed ask_whole(Console& con, long lo, long hi, long& n, bool beep_blank, int limit) {
    std::optional<std::string> typed = typed_entry(con, limit);
    if (!typed) return Typed::kAbandoned;
    Typed t = Typed::kBlank;
    long v = 0;
    // A blank entry skips the parser and stays kBlank. With a range of 1 to 12, "13" is out of
    // range and "1.5" not a number, since ".5" is left over.
    if (!typed->empty())
        t = !entry_long(*typed, v) ? Typed::kNotANumber
            : v < lo || v > hi     ? Typed::kOutOfRange
                                   : Typed::kNumber;
    if (t == Typed::kNumber)
        n = v;
    else if (t != Typed::kBlank || beep_blank)
        con.beep();
    return t;
}

Typed ask_decimal(Console& con, double& v, int limit) {
    std::optional<std::string> typed = typed_entry(con, limit);
    if (!typed) return Typed::kAbandoned;
    // entry_double writes v only on success, so a refused entry leaves the caller's value alone.
    if (!typed->empty() && entry_double(*typed, v)) return Typed::kNumber;
    con.beep();
    return typed->empty() ? Typed::kBlank : Typed::kNotANumber;
}

YesNo yes_or_no(Console& con, std::string_view question, const std::function<void()>& meanwhile) {
    con.clr_cmd_line();
    con.beep();
    con.rev_printf(question);
    con.puts("\b\b");
    if (meanwhile) meanwhile();
    // The answer shows before it takes effect.
    uint8_t k = con.getche();
    if (k == kEsc) return YesNo::kEscape;
    if (k == kExtended) {
        // The code byte is read only if it already waits; without the check getch could block on a
        // lone zero byte.
        if (con.kbhit()) con.getch();
        return YesNo::kNo;
    }
    return k == 'Y' || k == 'y' ? YesNo::kYes : YesNo::kNo;
}

void error_pause(Console& con, std::string_view text) {
    std::string shown(text);
    if (shown.size() > 79) {
        // The four bytes of the closing mark are set aside first: 75 + 4 = 79.
        bool marked = shown.size() >= 4 && shown.compare(shown.size() - 4, 4, " !!!") == 0;
        shown = marked ? shown.substr(0, 75) + " !!!" : shown.substr(0, 79);
    }
    con.beep();
    con.clr_cmd_line();
    con.message_pause(shown);
}

}  // namespace darock
