// The array data file as bytes: what a save writes and what a load accepts. Pure functions
// over memory, no console and no file system, so that every rule of the format can be tested
// (and fuzzed) on its own.
//
// The file is text, one item per line, 3 + 5T + 3M lines for T towers and M monitoring
// points: the location; T; M; the T field ratios, phases, azimuths, spacings and flag bytes;
// the M azimuths, fields and flag bytes. Lines are written with CR LF; a line feed with or
// without a carriage return before it ends a line when reading, and the last line may lack
// its line end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/array_state.h"

namespace darock {

// The largest file a load looks at. What the program writes is well under 1 KB; anything
// this big is not an array data file (and a device such as /dev/zero never ends).
inline constexpr std::size_t kMaxArrayFileBytes = 1 << 20;

// What a file holds, with the same indexing as ArrayState: towers 1..towers, points
// 1..mps; the other entries are zero and mean nothing.
struct ArrayFileData {
    std::string location;  // the first line without its line end, at most 57 characters
    int towers = 0;        // 0 to 6
    int mps = 0;           // 0 to 10
    double fld[kMaxTowers + 1] = {};
    double ph[kMaxTowers + 1] = {};
    double az[kMaxTowers + 1] = {};
    double sp[kMaxTowers + 1] = {};
    uint8_t da_dat[kMaxTowers + 1] = {};
    double mp_az[kMaxMps + 1] = {};
    double mp_fld[kMaxMps + 1] = {};
    uint8_t mp_dat[kMaxMps + 1] = {};

    friend bool operator==(const ArrayFileData&, const ArrayFileData&) = default;
};

// The bounds of a loaded value, far outside what data entry accepts (field ratios up to 10,
// angles within -720 to 720, MP fields up to 9999.9) so that hand-written files a little
// outside the entry ranges still load, yet every sum and ratio the program forms from them
// stays finite and every number it prints stays a few characters long. Within the bounds
// means |value| <= bound.
inline constexpr double kMaxLoadedFieldRatio = 100.0;
inline constexpr double kMaxLoadedAngle = 3600.0;  // phase, azimuths, spacing (degrees)
inline constexpr double kMaxLoadedMpField = 1e6;   // mV/m

// Why a file was refused. The user sees one message for all of them; the reason is for
// tests and for callers without a screen.
enum class ArrayFileError {
    kNotText,        // a NUL or other control byte (tab aside) outside the line ends
    kTooLarge,       // more than kMaxArrayFileBytes
    kBadTowerCount,  // the tower count is not 0 to 6
    kBadMpCount,     // the monitoring point count is not 0 to 10
    kTooShort,       // fewer lines than the counts call for
    kNoNumber,       // a line of the layout's numbers that holds none
    kOutOfBounds,    // a value beyond its bound above (or beyond a double)
};

const char* describe(ArrayFileError e);

struct ArrayFileParse {
    std::optional<ArrayFileData> data;                // set when the file is accepted
    ArrayFileError error = ArrayFileError::kNotText;  // meaningful only without data
    int line = 0;        // the 1-based line at fault; 0 when the fault is the whole file
    std::string item;    // what that line holds in the layout ("field ratio of tower 2")
    double bound = 0.0;  // the bound a value exceeded (kOutOfBounds)
};

// The reason for a refusal in one line, with the line and what belongs there, for
// `report` and `pattern` to print: "line 4, field ratio of tower 1: outside -100 to 100".
std::string describe(const ArrayFileParse& p);

// Reads a whole file's bytes. Every line where the layout has a number (the counts, the
// values, the flag bytes) must begin with one, blanks and tabs before it allowed; what
// follows the number on its line is ignored, as earlier versions ignored it. A flag line
// gives the low 8 bits of its whole number, a location line over 57 characters keeps its
// first 57, and lines after the ones the counts call for are ignored (a DOS end-of-file
// byte, Ctrl-Z, at the very end as well). Refused (see ArrayFileError): anything that is
// not text, counts out of range, too few lines, a line without its number, and a value
// beyond the bounds above.
//
// Numbers are plain decimal (blanks and tabs, a sign, digits, a point, an exponent); "inf",
// "nan" and hex forms are no numbers here. The conversion does not depend on the locale.
ArrayFileParse parse_array_file(std::string_view bytes);

// The file's bytes for the state as it stands: base values (no adjustments), every value
// written whatever its flag says, CR LF line ends. Formats: the location as held, the counts
// and flags "%2d"/"%2u", field ratios "%6.3f", angles "%6.1f", MP fields "%6.2f", minimum
// widths that grow for longer numbers. Independent of the locale.
std::string format_array_file(const ArrayState& st);

// Stores a parsed file into the state the way a load does: location, both counts, towers
// 1..towers and points 1..mps. Everything else (entries above the counts, adjustments,
// reference vectors, fname, tower) keeps what it held.
void apply_array_file(ArrayState& st, const ArrayFileData& data);

// printf's "%*.*f" for finite values, but always with a decimal point, whatever the locale.
// A value that is not finite gives "*over*", right-aligned in `width`.
std::string fixed(double value, int width, int decimals);

}  // namespace darock
