// Key codes as the program sees them: plain keys as their byte, extended keys as a zero
// byte followed by one of the PC codes below.
#pragma once

#include <cstdint>

namespace darock {

inline constexpr uint8_t kEnter = 13;
inline constexpr uint8_t kEsc = 27;
inline constexpr uint8_t kBackspace = 8;
inline constexpr uint8_t kTab = 9;
inline constexpr uint8_t kExtended = 0;

// Second codes of extended keys.
inline constexpr uint8_t kHome = 71;
inline constexpr uint8_t kUp = 72;
inline constexpr uint8_t kPgUp = 73;
inline constexpr uint8_t kLeft = 75;
inline constexpr uint8_t kRight = 77;
inline constexpr uint8_t kEnd = 79;
inline constexpr uint8_t kDown = 80;
inline constexpr uint8_t kPgDn = 81;
inline constexpr uint8_t kIns = 82;
inline constexpr uint8_t kDel = 83;
inline constexpr uint8_t kF1 = 59;  // F1 to F10 are 59 to 68
inline constexpr uint8_t kF10 = 68;
inline constexpr uint8_t kAltK = 37;

// Alt plus a letter, by letter; 0 for a letter without a code.
constexpr uint8_t alt_code(char letter) {
    constexpr uint8_t codes[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                   49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    if (letter >= 'a' && letter <= 'z') return codes[letter - 'a'];
    if (letter >= 'A' && letter <= 'Z') return codes[letter - 'A'];
    return 0;
}

}  // namespace darock
