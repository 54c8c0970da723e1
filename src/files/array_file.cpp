#include "files/array_file.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "console/number_text.h"

namespace darock {

namespace {

constexpr char kCtrlZ = 0x1a;

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view skip_blanks(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && is_blank(s[i])) ++i;
    return s.substr(i);
}

// The tower and MP counts: an optional sign and the leading digits; nothing without a
// digit. Pinned to the long range, so that a long run of digits is still refused.
std::optional<long> whole_number(std::string_view line) {
    WholeText n = leading_whole(line);
    if (!n.found) return std::nullopt;
    return n.value;
}

// A flag byte: the low 8 bits of the line's whole number, taken exactly however long the
// number is (two's complement for a negative one, so -1 gives 255); nothing without a digit.
std::optional<uint8_t> low_8_bits(std::string_view line) {
    std::string_view s = skip_blanks(line);
    bool negative = false;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i == s.size() || !is_digit(s[i])) return std::nullopt;
    unsigned n = 0;
    for (; i < s.size() && is_digit(s[i]); ++i) n = (n * 10 + unsigned(s[i] - '0')) & 0xffu;
    if (negative) n = (0x100u - n) & 0xffu;
    return static_cast<uint8_t>(n);
}

// The value of a numeric line, by the shared reader (the leading number, whatever follows
// it, independent of the locale): kNoNumber without one, kOutOfBounds when |value| > bound
// (an overflow to infinity included). Underflow reads as the tiny value or 0.
std::optional<ArrayFileError> real_number(std::string_view line, double bound, double& value) {
    NumberText n = leading_number(line);
    if (!n.found) return ArrayFileError::kNoNumber;
    value = n.value;
    if (!(std::fabs(value) <= bound)) return ArrayFileError::kOutOfBounds;
    return std::nullopt;
}

std::string pad_left(std::string s, int width) {
    if (static_cast<int>(s.size()) < width)
        s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
    return s;
}

std::string whole(int value, int width) {
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    if (r.ec != std::errc{}) return pad_left("*over*", width);  // no int is that long
    return pad_left(std::string(buf, r.ptr), width);
}

}  // namespace

const char* describe(ArrayFileError e) {
    switch (e) {
        case ArrayFileError::kNotText:
            return "not a text file";
        case ArrayFileError::kTooLarge:
            return "too large";
        case ArrayFileError::kBadTowerCount:
            return "tower count not 0 to 6";
        case ArrayFileError::kBadMpCount:
            return "monitoring point count not 0 to 10";
        case ArrayFileError::kTooShort:
            return "ends before the lines its counts call for";
        case ArrayFileError::kNoNumber:
            return "no number";
        case ArrayFileError::kOutOfBounds:
            return "a value beyond its bounds";
    }
    return "?";
}

std::string describe(const ArrayFileParse& p) {
    std::string s;
    if (p.line > 0) s = "line " + std::to_string(p.line);
    if (!p.item.empty()) s += (s.empty() ? "" : ", ") + p.item;
    if (!s.empty()) s += ": ";
    if (p.error == ArrayFileError::kOutOfBounds && p.bound > 0.0) {
        // The bounds are whole numbers.
        std::string b = std::to_string(static_cast<long>(p.bound));
        return s + "outside -" + b + " to " + b;
    }
    return s + describe(p.error);
}

std::string fixed(double value, int width, int decimals) {
    // The longest fixed text of a finite double: a sign, 309 digits, the point, decimals.
    char buf[320 + 16];
    if (!std::isfinite(value) || decimals < 0 || decimals > 12) return pad_left("*over*", width);
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (r.ec != std::errc{}) return pad_left("*over*", width);
    return pad_left(std::string(buf, r.ptr), width);
}

ArrayFileParse parse_array_file(std::string_view bytes) {
    ArrayFileParse out;
    auto refuse = [&](ArrayFileError e, int line = 0, std::string item = {}) {
        out.error = e;
        out.line = line;
        out.item = std::move(item);
        return out;
    };
    if (bytes.size() > kMaxArrayFileBytes) return refuse(ArrayFileError::kTooLarge);
    if (!bytes.empty() && bytes.back() == kCtrlZ) bytes.remove_suffix(1);

    // Text only: a carriage return only as part of a line end (or as the very last byte, a
    // CR LF cut short), a tab only as a blank; every other control byte means the file is
    // not text.
    int line_no = 1;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '\n') ++line_no;
        if (c >= 32 || c == '\n' || c == '\t') continue;
        if (c == '\r' && (i + 1 == bytes.size() || bytes[i + 1] == '\n')) continue;
        return refuse(ArrayFileError::kNotText, line_no);
    }

    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < bytes.size();) {
        std::size_t end = bytes.find('\n', start);
        std::size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = next;
    }

    if (lines.size() < 3)
        return refuse(ArrayFileError::kTooShort, 0,
                      std::to_string(lines.size()) + " of at least 3 lines");
    ArrayFileData d;
    std::string_view loc = lines[0].substr(0, kLocationLen);
    // The location is shown on the screen as it is; a tab there would show as a glyph.
    if (loc.find('\t') != std::string_view::npos)
        return refuse(ArrayFileError::kNotText, 1, "location");
    d.location = std::string(loc);

    std::optional<long> towers = whole_number(lines[1]);
    if (!towers) return refuse(ArrayFileError::kNoNumber, 2, "tower count");
    if (*towers < 0 || *towers > kMaxTowers) return refuse(ArrayFileError::kBadTowerCount, 2);
    std::optional<long> mps = whole_number(lines[2]);
    if (!mps) return refuse(ArrayFileError::kNoNumber, 3, "monitoring point count");
    if (*mps < 0 || *mps > kMaxMps) return refuse(ArrayFileError::kBadMpCount, 3);
    d.towers = static_cast<int>(*towers);
    d.mps = static_cast<int>(*mps);
    std::size_t need = static_cast<std::size_t>(3 + 5 * d.towers + 3 * d.mps);
    if (lines.size() < need)
        return refuse(ArrayFileError::kTooShort, 0,
                      std::to_string(lines.size()) + " of " + std::to_string(need) + " lines");

    std::size_t n = 3;
    // What line n + 1 holds, for the reason of a refusal.
    auto item = [](const char* what, const char* whose, int i) {
        return std::string(what) + " of " + whose + " " + std::to_string(i);
    };
    struct Values {
        double* table;
        const char* what;
        double bound;
    };
    auto read_values = [&](const Values& v, int count, const char* whose) -> bool {
        for (int i = 1; i <= count; ++i, ++n) {
            auto e = real_number(lines[n], v.bound, v.table[i]);
            if (!e) continue;
            refuse(*e, static_cast<int>(n + 1), item(v.what, whose, i));
            out.bound = v.bound;
            return false;
        }
        return true;
    };
    auto read_flags = [&](uint8_t* table, int count, const char* whose) -> bool {
        for (int i = 1; i <= count; ++i, ++n) {
            std::optional<uint8_t> f = low_8_bits(lines[n]);
            if (!f) {
                refuse(ArrayFileError::kNoNumber, static_cast<int>(n + 1), item("flags", whose, i));
                return false;
            }
            table[i] = *f;
        }
        return true;
    };
    const Values tower_values[] = {{d.fld, "field ratio", kMaxLoadedFieldRatio},
                                   {d.ph, "phase", kMaxLoadedAngle},
                                   {d.az, "azimuth", kMaxLoadedAngle},
                                   {d.sp, "spacing", kMaxLoadedAngle}};
    for (const Values& v : tower_values)
        if (!read_values(v, d.towers, "tower")) return out;
    if (!read_flags(d.da_dat, d.towers, "tower")) return out;
    const Values mp_values[] = {{d.mp_az, "azimuth", kMaxLoadedAngle},
                                {d.mp_fld, "field", kMaxLoadedMpField}};
    for (const Values& v : mp_values)
        if (!read_values(v, d.mps, "MP")) return out;
    if (!read_flags(d.mp_dat, d.mps, "MP")) return out;

    out.data = std::move(d);
    return out;
}

std::string format_array_file(const ArrayState& st) {
    constexpr const char* kEnd = "\r\n";
    // The counts never leave their ranges; clamping keeps a damaged state from reading
    // past the tables.
    int towers = st.towers < 0 ? 0 : (st.towers > kMaxTowers ? kMaxTowers : st.towers);
    int mps = st.mps < 0 ? 0 : (st.mps > kMaxMps ? kMaxMps : st.mps);
    std::string out;
    out += std::string_view(st.location, strnlen(st.location, sizeof st.location));
    out += kEnd;
    out += whole(towers, 2) + kEnd;
    out += whole(mps, 2) + kEnd;
    for (int t = 1; t <= towers; ++t) out += fixed(st.fld[t], 6, 3) + kEnd;
    for (int t = 1; t <= towers; ++t) out += fixed(st.ph[t], 6, 1) + kEnd;
    for (int t = 1; t <= towers; ++t) out += fixed(st.az[t], 6, 1) + kEnd;
    for (int t = 1; t <= towers; ++t) out += fixed(st.sp[t], 6, 1) + kEnd;
    for (int t = 1; t <= towers; ++t) out += whole(st.da_dat[t], 2) + kEnd;
    for (int m = 1; m <= mps; ++m) out += fixed(st.mp_az[m], 6, 1) + kEnd;
    for (int m = 1; m <= mps; ++m) out += fixed(st.mp_fld[m], 6, 2) + kEnd;
    for (int m = 1; m <= mps; ++m) out += whole(st.mp_dat[m], 2) + kEnd;
    return out;
}

void apply_array_file(ArrayState& st, const ArrayFileData& d) {
    std::memset(st.location, 0, sizeof st.location);
    std::memcpy(st.location, d.location.data(),
                d.location.size() < std::size_t(kLocationLen) ? d.location.size() : kLocationLen);
    st.towers = static_cast<int16_t>(d.towers);
    st.mps = static_cast<int16_t>(d.mps);
    for (int t = 1; t <= d.towers; ++t) {
        st.fld[t] = d.fld[t];
        st.ph[t] = d.ph[t];
        st.az[t] = d.az[t];
        st.sp[t] = d.sp[t];
        st.da_dat[t] = d.da_dat[t];
    }
    for (int m = 1; m <= d.mps; ++m) {
        st.mp_az[m] = d.mp_az[m];
        st.mp_fld[m] = d.mp_fld[m];
        st.mp_dat[m] = d.mp_dat[m];
    }
}

}  // namespace darock
