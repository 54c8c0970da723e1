/*
 * Checks a station and its patterns field by field and answers with the first fault in words, or
 * an empty string when there is none. One pair of functions looks at text fields; the other looks
 * mainly at numbers, their ranges and the numbering of towers and MPs. Both rest on small
 * predicates that reject NaN and infinity, and an optional value that is absent passes.
 */
#include "station/stored_values.h"

#include <cmath>
#include <optional>

#include "console/console.h"
#include "console/safe_text.h"
#include "files/array_file.h"
#include "insight/solver_fit.h"
#include "model/reading_bounds.h"

namespace darock {

// The solver's readings (S, solve) and every other entry path share one range.
static_assert(kReadingMin == kMpFieldMin && kReadingMax == kMpFieldMax);

namespace {

// An empty result from text_fault is handed on as it is, so the callers can test for a fault with
// empty().
std::string field(const std::string& name, const std::string& text) {
    std::string f = text_fault(text);
    return f.empty() ? f : name + " " + f;
}

// The bound itself is allowed, on both sides of zero.
bool finite_within(double v, double bound) {
    return std::isfinite(v) && std::fabs(v) <= bound;
}

bool opt_ok(const std::optional<double>& v, bool (*ok)(double)) {
    return !v || ok(*v);
}

bool positive(double v) {
    return std::isfinite(v) && v > 0;
}
bool not_negative(double v) {
    return std::isfinite(v) && v >= 0;
}
bool finite(double v) {
    return std::isfinite(v);
}

}  // namespace

std::string station_text_fault(const Station& s) {
    for (auto [name, text] :
         {std::pair<const char*, const std::string*>{"the call sign", &s.call_sign},
          {"the location", &s.location},
          {"the notes", &s.notes}})
        if (std::string f = field(name, *text); !f.empty()) return f;
    return "";
}

// A description is named by the MP's own number, not by its place in the list.
std::string pattern_text_fault(const Pattern& p) {
    if (std::string f = field("the pattern name", p.name); !f.empty()) return f;
    if (std::string f = field("the pattern's location", p.location); !f.empty()) return f;
    for (const StationMp& m : p.mps)
        if (std::string f = field(strprintf("the description of MP %d", m.n), m.description);
            !f.empty())
            return f;
    return "";
}

std::string stored_station_fault(const Station& s) {
    if (!opt_ok(s.freq_khz, positive)) return "the frequency is not a number above 0";
    // Written as a negated range because NaN fails every comparison: it is refused here, where a
    // test for below or above the limits would let it pass.
    if (!(s.meter_accuracy_pct >= kMeterAccuracyMin && s.meter_accuracy_pct <= kMeterAccuracyMax))
        return "the meter accuracy is out of range";
    return "";
}

std::string stored_pattern_fault(const Pattern& p) {
    if (p.name.empty()) return "a pattern has no name";
    // Ends each message about a part of the pattern, as in "tower 2 of pattern DAY is not numbered
    // in order". The name may come from the file, so it is made fit for the terminal first.
    const std::string in = " of pattern " + terminal_text(p.name);
    // Together with the numbering tests below this keeps each n between 1 and the maximum, which
    // array_of relies on when it uses n as an index.
    if (p.towers.size() > static_cast<size_t>(kMaxTowers) ||
        p.mps.size() > static_cast<size_t>(kMaxMps))
        return "too many towers or MPs" + in;
    // The array data file's numbers: towers and MPs numbered 1, 2, ... in order.
    for (size_t i = 0; i < p.towers.size(); ++i) {
        const StationTower& t = p.towers[i];
        std::string who = strprintf("tower %zu", i + 1) + in;
        // Gaps, duplicates and a wrong order all fail: with numbers 1, 3 the second tower should
        // be 2 and is reported as tower 2.
        if (t.n != static_cast<int>(i) + 1) return who + " is not numbered in order";
        if (!finite_within(t.fld, kMaxLoadedFieldRatio) || !finite_within(t.ph, kMaxLoadedAngle) ||
            !finite_within(t.az, kMaxLoadedAngle) || !finite_within(t.sp, kMaxLoadedAngle))
            return who + ": an array value is out of range";
        if (!opt_ok(t.monitor_ratio, monitor_ratio_ok) ||
            !opt_ok(t.monitor_phase, monitor_phase_ok))
            return who + ": a licensed monitor value is out of range";
        if (!opt_ok(t.radius_m, positive)) return who + ": the radius is not a number above 0";
        // These need only be finite; zero and negative values pass.
        for (const auto* x : {&t.height_deg, &t.a, &t.b, &t.c, &t.d})
            if (!opt_ok(*x, finite)) return who + ": a height is not a number";
    }
    for (size_t i = 0; i < p.mps.size(); ++i) {
        const StationMp& m = p.mps[i];
        std::string who = strprintf("MP %zu", i + 1) + in;
        if (m.n != static_cast<int>(i) + 1) return who + " is not numbered in order";
        if (!finite_within(m.bearing, kMaxLoadedAngle) ||
            !finite_within(m.reference, kMaxLoadedMpField))
            return who + ": an array value is out of range";
        if (!opt_ok(m.limit, positive)) return who + ": the limit is not a number above 0";
    }
    const Tolerances& t = p.tol;
    for (double v : {t.ratio_pct, t.phase_deg, t.var_ratio_pct, t.var_phase_deg, t.var_mp_pct})
        if (!not_negative(v)) return "a tolerance" + in + " is not a number of 0 or more";
    if (!opt_ok(p.power_kw, positive) || !opt_ok(p.rms_mv_m, positive) ||
        !not_negative(p.loss_ohms))
        return "the power, loss or RMS" + in + " is out of range";
    // A span of 360 passes and one of 0 does not; the negated form refuses NaN as well.
    for (const Augmentation& g : p.augmentations)
        if (!finite_within(g.centre_deg, kMaxLoadedAngle) ||
            !(g.span_deg > 0 && g.span_deg <= 360) || !positive(g.value_mv_m))
            return "an augmentation" + in + " is out of range";
    // Measured in code page 437, where a character takes one byte; in UTF-8 an accented letter
    // takes two and would count double.
    if (utf8_to_cp437_text(p.location).size() > static_cast<size_t>(kLocationLen))
        return "the location" + in + " is too long";
    return "";
}

}  // namespace darock
