#include "console/key_decode.h"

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

std::vector<uint8_t> extended(uint8_t code) {
    return {kExtended, code};
}

// Swallows the rest of a CSI or SS3 sequence: parameters and intermediates up to the
// final byte (0x40 to 0x7E).
void skip_sequence(const std::function<std::optional<TermEvent>()>& next_now) {
    for (int n = 0; n < 32; ++n) {
        auto e = next_now();
        if (!e || e->is_key) return;
        if (e->ch >= 0x40 && e->ch <= 0x7E) return;
    }
}

}  // namespace

std::vector<uint8_t> decode_key(TermEvent ev,
                                const std::function<std::optional<TermEvent>()>& next_now) {
    if (ev.is_key) {
        if (ev.key == TermKeyName::Backspace) return {kBackspace};
        if (ev.key == TermKeyName::Enter) return {kEnter};
        return extended(pc_code(ev.key));
    }
    char32_t c = ev.ch;
    if (c == 27) {
        auto e = next_now();
        if (!e) return {kEsc};
        if (e->is_key) {
            // Alt plus a named key: take it as the key itself.
            return decode_key(*e, next_now);
        }
        if (e->ch == '[' || e->ch == 'O') {
            skip_sequence(next_now);
            return extended(0);
        }
        if (uint8_t code = alt_code(static_cast<char>(e->ch < 128 ? e->ch : 0))) {
            return extended(code);
        }
        if (e->ch == 27) return {kEsc, kEsc};
        // Alt plus a key without a PC code: nothing the program knows.
        return extended(0);
    }
    if (c == 10 || c == 13) return {kEnter};
    if (c == 127 || c == 8) return {kBackspace};
    int b = unicode_to_cp437(c);
    if (b < 0) return {};
    return {static_cast<uint8_t>(b)};
}

}  // namespace darock
