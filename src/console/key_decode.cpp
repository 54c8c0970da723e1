#include "console/key_decode.h"

#include <string>

#include "console/cp437.h"
#include "console/keys.h"

namespace darock {

uint8_t pc_code(TermKeyName key) {
    switch (key) {
        case TermKeyName::Up:
            return kUp;
        case TermKeyName::Down:
            return kDown;
        case TermKeyName::Left:
            return kLeft;
        case TermKeyName::Right:
            return kRight;
        case TermKeyName::Home:
            return kHome;
        case TermKeyName::End:
            return kEnd;
        case TermKeyName::PgUp:
            return kPgUp;
        case TermKeyName::PgDn:
            return kPgDn;
        case TermKeyName::Ins:
            return kIns;
        case TermKeyName::Del:
            return kDel;
        case TermKeyName::F1:
        case TermKeyName::F2:
        case TermKeyName::F3:
        case TermKeyName::F4:
        case TermKeyName::F5:
        case TermKeyName::F6:
        case TermKeyName::F7:
        case TermKeyName::F8:
        case TermKeyName::F9:
        case TermKeyName::F10:
            return static_cast<uint8_t>(
                kF1 + (static_cast<int>(key) - static_cast<int>(TermKeyName::F1)));
        default:
            return 0;
    }
}

namespace {

// Bytes a terminal in raw mode sends for control keys.
constexpr uint8_t kCtrlAt = 0;  // Ctrl-@ and Ctrl-Space
constexpr uint8_t kCtrlC = 3;
constexpr uint8_t kCtrlZ = 26;
constexpr uint8_t kCtrlBackslash = 28;
constexpr uint8_t kDelByte = 127;

DecodedKey bytes(std::vector<uint8_t> b) {
    return {std::move(b), false};
}
DecodedKey extended(uint8_t code) {
    return bytes({kExtended, code});
}
DecodedKey extended(TermKeyName key) {
    return extended(pc_code(key));
}
DecodedKey character(char32_t cp) {
    int b = unicode_to_cp437(cp);
    if (b < 0) return {};  // no glyph for it in the code page
    return bytes({static_cast<uint8_t>(b)});
}
// Alt plus the key that sends `c`; Alt plus a key without a PC code is a key the
// program does not know, an extended key with code 0.
DecodedKey alt(uint8_t c) {
    return extended(alt_code(c < 128 ? static_cast<char>(c) : '\0'));
}

TermKeyName fkey(int n) {
    return static_cast<TermKeyName>(static_cast<int>(TermKeyName::F1) + n - 1);
}

// The key a CSI (Esc [) or SS3 (Esc O) sequence names, from its parameter bytes and its
// final byte; modifiers (the parameters after the first ';') are not looked at. Forms
// of xterm, the VT220 and rxvt.
DecodedKey named_by(bool csi, const std::string& params, uint8_t final) {
    for (char c : params)
        if (!(c >= '0' && c <= '9') && c != ';' && c != ':') return extended(0);  // private
    int first = 0;
    for (char c : params) {
        if (c < '0' || c > '9') break;
        first = first * 10 + (c - '0');
        if (first > 1000) break;
    }
    switch (final) {
        case 'A':
            return extended(TermKeyName::Up);
        case 'B':
            return extended(TermKeyName::Down);
        case 'C':
            return extended(TermKeyName::Right);
        case 'D':
            return extended(TermKeyName::Left);
        case 'H':
            return extended(TermKeyName::Home);
        case 'F':
            return extended(TermKeyName::End);
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            return extended(fkey(final - 'P' + 1));
        default:
            break;
    }
    if (csi) {
        if (final != '~') return extended(0);
        switch (first) {
            case 1:
            case 7:
                return extended(TermKeyName::Home);
            case 2:
                return extended(TermKeyName::Ins);
            case 3:
                return extended(TermKeyName::Del);
            case 4:
            case 8:
                return extended(TermKeyName::End);
            case 5:
                return extended(TermKeyName::PgUp);
            case 6:
                return extended(TermKeyName::PgDn);
            default:
                if (first >= 11 && first <= 15) return extended(fkey(first - 10));
                if (first >= 17 && first <= 21) return extended(fkey(first - 11));
                return extended(0);
        }
    }
    // The numeric keypad in application mode sends its keys as SS3 sequences.
    if (final == 'M') return bytes({kEnter});
    if (final >= 'p' && final <= 'y') return bytes({static_cast<uint8_t>('0' + final - 'p')});
    switch (final) {
        case 'j':
            return bytes({'*'});
        case 'k':
            return bytes({'+'});
        case 'l':
            return bytes({','});
        case 'm':
            return bytes({'-'});
        case 'n':
            return bytes({'.'});
        case 'o':
            return bytes({'/'});
        case 'X':
            return bytes({'='});
        default:
            return extended(0);
    }
}

}  // namespace

std::optional<TermEvent> KeyDecoder::peek(std::size_t i) {
    while (ahead_.size() <= i) {
        auto e = source_.next(false);
        if (!e) return std::nullopt;
        ahead_.push_back(*e);
    }
    return ahead_[i];
}

std::optional<DecodedKey> KeyDecoder::decode(bool block) {
    std::optional<TermEvent> ev;
    if (!ahead_.empty()) {
        ev = ahead_.front();
        ahead_.pop_front();
    } else {
        ev = source_.next(block);
    }
    if (!ev) return std::nullopt;
    if (ev->is_key) {
        if (ev->key == TermKeyName::Backspace) return bytes({kBackspace});
        if (ev->key == TermKeyName::Enter) return bytes({kEnter});
        return extended(ev->key);
    }
    uint8_t b = ev->byte;
    switch (b) {
        case kEsc:
            return after_esc();
        case kCtrlC:
            // Raw mode makes Ctrl-C a key; it cancels as Esc does.
            return bytes({kEsc});
        case kCtrlZ:
            return DecodedKey{{}, true};
        case kCtrlBackslash:
            return DecodedKey{};
        case kCtrlAt:
            // Passed on, the zero byte would make the next key the code of an extended one.
            return DecodedKey{};
        case 10:
        case 13:
            return bytes({kEnter});
        case kDelByte:
        case 8:
            return bytes({kBackspace});
        default:
            break;
    }
    if (b >= 0x80) return high_byte(b);
    return bytes({b});
}

DecodedKey KeyDecoder::after_esc() {
    auto e = peek(0);
    // An Esc alone, or an Esc with a key after it that is a key of its own: a named
    // key, a control key, a character beyond ASCII. The key is left for the next decode.
    if (!e || e->is_key) return bytes({kEsc});
    uint8_t c = e->byte;
    if (c == '[' || c == 'O') return sequence(c == '[');
    if (c < 32 || c >= kDelByte) return bytes({kEsc});
    drop(1);
    return alt(c);
}

DecodedKey KeyDecoder::sequence(bool csi) {
    // peek(0) is the '[' or 'O'; parameter and intermediate bytes follow, then the final.
    std::string params;
    uint8_t final = 0;
    std::size_t i = 1;
    for (; i < 40; ++i) {
        auto e = peek(i);
        if (!e || e->is_key) break;
        uint8_t c = e->byte;
        if (c >= 0x20 && c <= 0x3F) {
            params += static_cast<char>(c);
            continue;
        }
        if (c >= 0x40 && c <= 0x7E) final = c;
        break;
    }
    if (final == 0) {
        if (i == 1) {
            // Nothing that belongs to a sequence follows: Alt-[ or Alt-O.
            drop(1);
            return alt(csi ? '[' : 'O');
        }
        drop(i);  // cut short: what came of it is swallowed
        return extended(0);
    }
    drop(i + 1);
    if (csi && final == '[' && params.empty()) {
        // The Linux console's F1 to F5: Esc [ [ A to Esc [ [ E.
        auto e = peek(0);
        if (e && !e->is_key && e->byte >= 'A' && e->byte <= 'E') {
            drop(1);
            return extended(fkey(e->byte - 'A' + 1));
        }
        return extended(0);
    }
    return named_by(csi, params, final);
}

DecodedKey KeyDecoder::high_byte(uint8_t lead) {
    int len = lead >= 0xC2 && lead <= 0xDF   ? 2
              : lead >= 0xE0 && lead <= 0xEF ? 3
              : lead >= 0xF0 && lead <= 0xF4 ? 4
                                             : 0;
    char32_t cp = lead & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    bool whole = len > 0;
    for (int k = 0; whole && k < len - 1; ++k) {
        auto e = peek(static_cast<std::size_t>(k));
        if (!e || e->is_key || (e->byte & 0xC0) != 0x80) {
            whole = false;
            break;
        }
        // The second byte's range rules out overlong forms, surrogates and code points
        // past U+10FFFF.
        if (k == 0 && ((lead == 0xE0 && e->byte < 0xA0) || (lead == 0xED && e->byte > 0x9F) ||
                       (lead == 0xF0 && e->byte < 0x90) || (lead == 0xF4 && e->byte > 0x8F))) {
            whole = false;
            break;
        }
        cp = (cp << 6) | (e->byte & 0x3F);
    }
    if (whole) {
        drop(static_cast<std::size_t>(len - 1));
        return character(cp);
    }
    // A meta byte: the terminal sends Alt plus a key as that key's byte with the high
    // bit set.
    return alt(lead & 0x7F);
}

}  // namespace darock
