// libFuzzer target: any bytes as nec2c's output through the model's reader. Besides the
// sanitizers' checks, every value taken must be finite, every segment must have a tag,
// and a refused output must say why.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "mom/nec_output.h"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

bool finite(std::complex<double> z) {
    return std::isfinite(z.real()) && std::isfinite(z.imag());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace darock::mom;
    NecOutput o = parse_nec_output(std::string(reinterpret_cast<const char*>(data), size));
    if (!o.ok) {
        check(!o.error.empty());
        return 0;
    }
    check(!o.runs.empty());
    for (const RunTables& r : o.runs) {
        for (const SourceRow& s : r.sources)
            check(finite(s.v) && finite(s.i) && finite(s.z) && std::isfinite(s.power_w));
        for (const SegmentRow& s : r.segments)
            check(finite(s.i) && std::isfinite(s.length) && s.tag >= 0 && s.seg >= 0);
        for (const PatternRow& p : r.pattern)
            check(std::isfinite(p.phi) && std::isfinite(p.etheta_mag));
    }
    return 0;
}
