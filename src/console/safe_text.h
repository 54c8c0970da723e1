// Text as darock stores and writes it: every stored text field is valid UTF-8 without control
// characters, and every writer passes what it writes through one of the forms below, so that
// whatever bytes a file holds (a hand edit, a damaged page) reach no terminal as an escape,
// break no JSON and make no XML ill-formed.
#pragma once

#include <string>
#include <string_view>

namespace darock {

// True for well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool valid_utf8(std::string_view s);

// The reason a text may not be stored, in words ("is not valid UTF-8", "holds a control
// character"), or empty for a text that may. Control characters are C0, DEL and C1.
std::string text_fault(std::string_view s);

// Valid UTF-8 with every byte that is no part of a well-formed sequence replaced by U+FFFD;
// valid text comes back unchanged. For JSON, which escapes control characters itself.
std::string utf8_repaired(std::string_view s);

// Text for a terminal (standard output, standard error, CSV): valid UTF-8 in which every
// control character shows in caret notation (ESC as "^[", DEL as "^?", the C1 controls as
// "M-^[" and the like), and bytes that are not UTF-8 as U+FFFD.
std::string terminal_text(std::string_view s);

// Text for XML and HTML content and attribute values: terminal_text's replacements, and
// & < > " ' as entities. Never holds a character XML forbids.
std::string xml_text(std::string_view s);

// UTF-8 text for the code page 437 screen: characters the code page has become its byte,
// control characters their caret forms, anything else '?'.
std::string screen_text(std::string_view s);

// The code page 437 bytes of an array data file's location as UTF-8, byte for byte (each
// byte its glyph; 0 to 31 and 127 as the code page's glyphs too); and back, for text that
// came from it. A character code page 437 lacks becomes '?'.
std::string cp437_text_to_utf8(std::string_view bytes);
std::string utf8_to_cp437_text(std::string_view s);

}  // namespace darock
