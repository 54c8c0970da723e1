// Text into an HTML document: escaped for element content and attribute values, made valid
// UTF-8 without control characters (each bad byte becomes U+FFFD), and escaped for a CSS
// string inside a <style> element.
#pragma once

#include <string>

namespace darock {

// Valid UTF-8 with &, <, >, " and ' as character references; tabs and line ends kept, other
// control characters and invalid bytes as U+FFFD.
std::string html_escape(const std::string& s);

// A CSS string's contents: quotes, backslashes, '<' and '>' (which could close the style
// element) and control characters as CSS escapes; invalid UTF-8 as U+FFFD.
std::string css_string(const std::string& s);

// "YYYY-MM-DDTHH:MM" of a day number with its minutes as a fraction (rounded to the minute).
std::string minute_text(double days);

}  // namespace darock
