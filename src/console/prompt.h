// The questions every screen asks on the command line (row 25): the one line editor, a whole
// number within a range, a typed decimal value, a question answered yes or no, and the error
// message with its pause.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace darock {

class Console;

// What a line entry takes besides ASCII: the location also takes the letters of code page
// 437 (bytes 128 to 255), kept as those bytes; the station file's texts take them too, given
// back as UTF-8; numbers and file names take ASCII only.
enum class EntryChars { Ascii, Cp437, Cp437Utf8 };

// The line editor: up to `limit` printable characters echoed at the cursor, Backspace (or
// DEL) takes the last one back; Enter gives the text typed, Esc abandons it (nullopt). At the limit
// every other key sounds the bell, the zero byte of an extended key too (its code then arrives as a
// key of its own and rings again); below it an extended key is read whole and ignored.
std::optional<std::string> read_line(Console& con, int limit, EntryChars chars = EntryChars::Ascii);

// The line editor for a fixed-width field: on Enter `inputs` (at least limit + 1 bytes) comes
// back as the typed text filled with blanks to `limit`, then a zero byte, and the result is
// true. Esc abandons the entry: false, `inputs` untouched.
[[nodiscard]] bool get_kybrd(Console& con, char* inputs, int limit,
                             EntryChars chars = EntryChars::Ascii);

// A prompt: the command line cleared, its first `run` columns in reverse video, `text`
// written from column 1, the cursor after it.
void prompt_line(Console& con, std::string_view text, int run);

// What came of a number asked for.
enum class Typed {
    kNumber,      // a number alone (blanks around it allowed), within the range asked for
    kBlank,       // Enter on an empty entry, or on one that starts with a blank
    kAbandoned,   // Esc
    kNotANumber,  // "x45", "1,5", "1.2abc": a typo, not a value
    kOutOfRange,  // a whole number outside the range
};

// A whole number from `lo` to `hi`, typed after the prompt that stands, in up to `limit`
// characters. kNumber with `n`; the bell for a refused entry (not a number, out of range) and,
// with `beep_blank`, for a blank one; Esc abandons quietly. `n` is unchanged unless kNumber.
Typed ask_whole(Console& con, long lo, long hi, long& n, bool beep_blank, int limit = 10);

// A decimal number typed after the prompt that stands, in up to `limit` characters: kNumber
// with `v`, the bell for a blank entry and for one that is not a number alone, Esc quiet. The
// range is the caller's: a value out of it is a value the caller refuses in its own way.
Typed ask_decimal(Console& con, double& v, int limit = 10);

// A question answered with one key: the bell, `question` in reverse video on the cleared
// command line, the cursor two columns back (between its closing brackets, "< >"), then one
// key, echoed (and shown at once) unless it is a control code. `meanwhile` runs once the question
// stands (a warning beside it).
enum class YesNo { kYes, kNo, kEscape };
YesNo yes_or_no(Console& con, std::string_view question,
                const std::function<void()>& meanwhile = {});

// An error: the bell, the command line cleared, `text` in reverse video and the message
// pause. A text longer than the 79 columns is cut to them, keeping its closing " !!!".
void error_pause(Console& con, std::string_view text);

}  // namespace darock
