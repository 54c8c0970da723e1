// The station screens' questions on the command line beside the prompt toolkit's: a text
// asked for after its prompt, a question answered with one of a few keys, a message read whole.
#pragma once

#include <optional>
#include <string>

namespace darock {

class Console;

// A prompt on row 25 in reverse video, a blank, then the line editor: up to `limit`
// characters (ASCII and the code page's letters), given back as UTF-8; nullopt on Esc.
std::optional<std::string> ask(Console& con, const std::string& prompt, int limit);

// A question answered with one of the upper-case letters of `keys` (either case); 0 for Esc,
// and any other key beeps and asks again.
char ask_key(Console& con, const std::string& question, const std::string& keys);
// A message on row 25 in reverse video with the message pause, the bell first when `bell`;
// one longer than row 25 takes the rows above it as well, so that it is read whole (a file's
// own words, however long).
void say_whole(Console& con, const std::string& text, bool bell);

// A plain decimal number filling the whole text (blanks around it allowed).
std::optional<double> entry_number(const std::string& text);

}  // namespace darock
