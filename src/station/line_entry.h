// The station screens' line entry on the command line: printable characters echoed at the
// cursor, Backspace, Enter to accept and Esc to abandon.
#pragma once

#include <optional>
#include <string>

namespace darock {

class Console;

// Up to `limit` characters (ASCII and the code page's letters), given back as UTF-8; nullopt
// on Esc. Extended keys are ignored.
std::optional<std::string> read_entry(Console& con, int limit);

// A prompt on row 25 in reverse video, a blank, then read_entry.
std::optional<std::string> ask(Console& con, const std::string& prompt, int limit);

// A question answered with one key between its brackets: 'Y' or 'N' (any other key but Y is
// N), or 0 for Esc.
char ask_yes_no(Console& con, const std::string& question);

// A question answered with one of the upper-case letters of `keys` (either case); 0 for Esc,
// and any other key beeps and asks again.
char ask_key(Console& con, const std::string& question, const std::string& keys);

// A plain decimal number filling the whole text (blanks around it allowed).
std::optional<double> entry_number(const std::string& text);

}  // namespace darock
