// libFuzzer target: any bytes through the array data file's parse. Besides the sanitizers'
// checks, an accepted file must hold counts in range, a location the screen can show and
// values within their bounds, a refused one a reason, and saving what was loaded and
// loading it again must change nothing more.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "files/array_file.h"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace darock;
    ArrayFileParse p =
        parse_array_file(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!p.data) {
        check(!describe(p).empty());
        return 0;
    }
    const ArrayFileData& d = *p.data;
    check(d.towers >= 0 && d.towers <= kMaxTowers);
    check(d.mps >= 0 && d.mps <= kMaxMps);
    check(d.location.size() <= static_cast<std::size_t>(kLocationLen));
    for (char c : d.location) check(static_cast<unsigned char>(c) >= 32);
    auto within = [](double v, double bound) { return std::fabs(v) <= bound; };
    for (int t = 1; t <= d.towers; ++t) {
        check(within(d.fld[t], kMaxLoadedFieldRatio));
        check(within(d.ph[t], kMaxLoadedAngle) && within(d.az[t], kMaxLoadedAngle) &&
              within(d.sp[t], kMaxLoadedAngle));
    }
    for (int m = 1; m <= d.mps; ++m)
        check(within(d.mp_az[m], kMaxLoadedAngle) && within(d.mp_fld[m], kMaxLoadedMpField));

    ArrayState st;
    apply_array_file(st, d);
    check(std::strlen(st.location) == d.location.size());
    std::string once = format_array_file(st);
    ArrayFileParse again = parse_array_file(once);
    check(again.data.has_value());
    check(again.data->towers == d.towers && again.data->mps == d.mps);
    check(again.data->location == d.location);
    for (int t = 1; t <= d.towers; ++t) check(again.data->da_dat[t] == d.da_dat[t]);
    for (int m = 1; m <= d.mps; ++m) check(again.data->mp_dat[m] == d.mp_dat[m]);
    ArrayState st2;
    apply_array_file(st2, *again.data);
    check(format_array_file(st2) == once);
    return 0;
}
