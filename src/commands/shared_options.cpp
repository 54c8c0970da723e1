/*
 * Turns the text of option values into checked numbers and small structs, and builds the option
 * specs that commands share. A parser returns nothing for bad text and, where it takes a why,
 * leaves the complaint there. check_with makes an option check out of such a parser, so checking a
 * value and converting it follow the same rules. Station databases are opened here too, with their
 * messages written to the caller's stream.
 */
#include "commands/shared_options.h"

#include <cmath>

#include "console/console.h"
#include "console/number_text.h"
#include "insight/solver_fit.h"

namespace darock {

namespace {

// Keeps empty parts, so the number of parts is always one more than the number of separators:
// "/-12" gives an empty part and "-12", and an empty string gives one empty part. The parsers rely
// on this when they compare the count.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> v;
    size_t from = 0;
    for (;;) {
        size_t at = s.find(sep, from);
        v.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) return v;
        // After a closing separator this equals s.size(), which find and substr both accept; the
        // last part is then empty.
        from = at + 1;
    }
}

// Runs the parser for its verdict only and drops the value. An empty result means accepted, so a
// parser wrapped here must set why whenever it fails, or its refusal would pass as a success.
template <typename T>
std::function<std::string(const std::string&)> check_with(
    std::optional<T> (*parse)(const std::string&, std::string&)) {
    return [parse](const std::string& s) {
        std::string why;
        return parse(s, why) ? std::string() : why;
    };
}

}  // namespace

// Infinity and NaN are refused here for all the parsers below. NaN would otherwise slip through a
// test such as "below the minimum or above the maximum", as both comparisons are false for it.
std::optional<double> parse_number(const std::string& text) {
    double v = 0.0;
    if (!entry_double(text, v) || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Reads the tower before the first "=", then the kind from the prefix, then the numbers that kind
// needs. "2=top:90,15" gives tower 2, top-loaded, with a = 90, b = 15 and c and d left at 0.
std::optional<HeightValue> parse_height(const std::string& text, std::string& why) {
    const char* form = "needs T=G, T=top:A,B or T=sect:A,B,C,D";
    size_t eq = text.find('=');
    long t = 0;
    if (eq == std::string::npos || !entry_long(text.substr(0, eq), t)) {
        why = text + ": " + form;
        return std::nullopt;
    }
    // Tested while t is still a long, so the cast to int below cannot lose anything.
    if (t < 1 || t > kMaxTowers) {
        why = text + ": no such tower";
        return std::nullopt;
    }
    HeightValue h;
    h.tower = static_cast<int>(t);
    // list starts as the whole value because a plain height has no prefix to cut off. In that case
    // no branch sets the kind, so a new HeightValue must start as Plain.
    std::string val = text.substr(eq + 1), list = val;
    if (val.rfind("top:", 0) == 0) {
        h.kind = TowerKind::TopLoaded;
        list = val.substr(4);
    } else if (val.rfind("sect:", 0) == 0) {
        h.kind = TowerKind::Sectionalized;
        list = val.substr(5);
    }
    std::vector<std::string> parts = split(list, ',');
    size_t want = h.kind == TowerKind::Plain ? 1 : h.kind == TowerKind::TopLoaded ? 2 : 4;
    double n[4] = {0, 0, 0, 0};
    bool ok = parts.size() == want;
    // A wrong count has already made ok false, so the loop runs only for 1, 2 or 4 parts and
    // cannot write past n[3].
    for (size_t i = 0; ok && i < parts.size(); ++i) {
        auto x = parse_number(parts[i]);
        ok = x && *x >= 0;
        if (ok) n[i] = *x;
    }
    if (!ok) {
        why = text + ": " + form + ", none below 0";
        return std::nullopt;
    }
    h.a = n[0];
    h.b = n[1];
    h.c = n[2];
    h.d = n[3];
    return h;
}

// Carries the four numbers over unchanged; which of them count depends on the form, and those the
// form does not use are 0 when h comes from parse_height.
TowerHeight tower_height(const HeightValue& h) {
    TowerHeight t;
    t.form = h.kind == TowerKind::Plain       ? TowerForm::Plain
             : h.kind == TowerKind::TopLoaded ? TowerForm::TopLoaded
                                              : TowerForm::Sectionalized;
    t.a = h.a;
    t.b = h.b;
    t.c = h.c;
    t.d = h.d;
    return t;
}

std::optional<Augmentation> parse_aug(const std::string& text, std::string& why) {
    auto parts = split(text, '/');
    std::optional<double> az, span, mv;
    // The order of the tests matters: span and mv are dereferenced only after all three parts have
    // parsed.
    if (parts.size() != 3 || !(az = parse_number(parts[0])) || !(span = parse_number(parts[1])) ||
        !(mv = parse_number(parts[2])) || *span <= 0 || *span > 360 || *mv <= 0) {
        why = text + ": needs AZ/SPAN/MV (a span above 0 to 360, MV above 0)";
        return std::nullopt;
    }
    // Brings any bearing into one turn. fmod keeps the sign, hence the second step: 370 gives 10,
    // while -30 stays -30 and becomes 330.
    double centre = std::fmod(*az, 360.0);
    if (centre < 0) centre += 360.0;
    return Augmentation{centre, *span, *mv};
}

// Both limits are themselves allowed, and the message prints the same constants, so it follows any
// change to them.
std::optional<double> parse_meter_accuracy(const std::string& text, std::string& why) {
    auto x = parse_number(text);
    if (!x || *x < kMeterAccuracyMin || *x > kMeterAccuracyMax) {
        why =
            strprintf("needs a percentage from %.1f to %.1f", kMeterAccuracyMin, kMeterAccuracyMax);
        return std::nullopt;
    }
    return x;
}

// Both parts must be given, unlike a monitor value. They share the lower limit but have separate
// upper ones, the ratio in percent and the phase in degrees.
std::optional<MonitorAccuracy> parse_monitor_accuracy(const std::string& text, std::string& why) {
    auto parts = split(text, '/');
    std::optional<double> r, p;
    if (parts.size() != 2 || !(r = parse_number(parts[0])) || !(p = parse_number(parts[1])) ||
        *r < kMonitorAccuracyMin || *r > kMonitorRatioAccMax || *p < kMonitorAccuracyMin ||
        *p > kMonitorPhaseAccMax) {
        why = strprintf(
            "needs RATIO/PHASE: a percentage from %.2f to %.0f and degrees from %.2f to %.0f",
            kMonitorAccuracyMin, kMonitorRatioAccMax, kMonitorAccuracyMin, kMonitorPhaseAccMax);
        return std::nullopt;
    }
    return MonitorAccuracy{*r, *p};
}

// "3=0.85/-12" gives tower 3 with both values, "3=/-12" leaves the ratio unset, and "3=/" is
// refused because it says nothing.
std::optional<MonitorValueArg> parse_monitor_value(const std::string& text, std::string& why) {
    const std::string form = text + ": needs T=RATIO/PHASE (either part may be left out)";
    size_t eq = text.find('=');
    std::optional<int> t;
    if (eq == std::string::npos || !(t = parse_tower(text.substr(0, eq), why))) {
        // Replaces whatever parse_tower put in why, so the message shows the whole form and not
        // just the range of towers.
        why = form;
        return std::nullopt;
    }
    auto parts = split(text.substr(eq + 1), '/');
    MonitorValueArg v;
    v.tower = *t;
    bool ok = parts.size() == 2 && !(parts[0].empty() && parts[1].empty());
    // Assigns and tests in one go. An empty part skips this and leaves the optional unset, so a
    // caller can tell "not given" from a number.
    if (ok && !parts[0].empty()) ok = (v.ratio = parse_number(parts[0])) && *v.ratio > 0;
    if (ok && !parts[1].empty())
        ok = (v.phase = parse_number(parts[1])) && std::fabs(*v.phase) <= 360;
    if (!ok) {
        why = form + ", a ratio above 0, a phase -360 to 360";
        return std::nullopt;
    }
    return v;
}

std::optional<double> parse_current(const std::string& text, std::string& why) {
    auto x = parse_number(text);
    if (!x || *x <= 0) {
        why = "needs amperes above 0";
        return std::nullopt;
    }
    return x;
}

// The lower limit is the monitor's and the upper one the field meter's, so changing either
// constant moves this range as well.
std::optional<double> parse_current_accuracy(const std::string& text, std::string& why) {
    auto x = parse_number(text);
    if (!x || *x < kMonitorAccuracyMin || *x > kMeterAccuracyMax) {
        why = strprintf("needs a percentage from %.2f to %.0f", kMonitorAccuracyMin,
                        kMeterAccuracyMax);
        return std::nullopt;
    }
    return x;
}

// The range is tested on the long, before the cast, so a huge number is refused and not cut down
// to a valid tower.
std::optional<int> parse_tower(const std::string& text, std::string& why) {
    long t = 0;
    if (!entry_long(text, t) || t < 1 || t > kMaxTowers) {
        why = strprintf("needs a tower, 1 to %d", kMaxTowers);
        return std::nullopt;
    }
    return static_cast<int>(t);
}

OptionSpec height_option() {
    return {"height", "T=G|T=top:A,B|T=sect:A,B,C,D",
            "tower T's electrical height (plain, top-loaded or sectionalized), degrees", true,
            check_with(&parse_height)};
}

OptionSpec aug_option() {
    return {"aug", "AZ/SPAN/MV",
            "an augmentation: centre, span (degrees) and radiation at the centre", true,
            check_with(&parse_aug)};
}

// The default is printed without decimals, so one with a fraction would show rounded in the help.
OptionSpec meter_accuracy_option() {
    return {"meter-accuracy", "PCT",
            strprintf("the field meter's accuracy, +/- PCT percent (default %.0f)",
                      kDefaultMeterAccuracyPct),
            false, check_with(&parse_meter_accuracy)};
}

OptionSpec monitor_accuracy_option() {
    return {"monitor-accuracy", "R/P",
            strprintf("the antenna monitor's accuracy, +/- R %% and P deg (default %g/%g)",
                      kDefaultMonitorRatioAccPct, kDefaultMonitorPhaseAccDeg),
            false, check_with(&parse_monitor_accuracy)};
}

// The caller words the help, while the name, the form and the check stay the same wherever the
// option is used.
OptionSpec monitor_value_option(const std::string& help) {
    return {"monitor", "T=RATIO/PHASE", help, true, check_with(&parse_monitor_value)};
}

OptionSpec current_option() {
    return {"current", "AMPS", "the common-point current as read", false,
            check_with(&parse_current)};
}

OptionSpec licensed_current_option() {
    return {"licensed-current", "AMPS", "the licensed common-point current", false,
            check_with(&parse_current)};
}

OptionSpec current_accuracy_option() {
    return {"current-accuracy", "PCT",
            strprintf("the common-point ammeter's accuracy, +/- PCT %% (default %g)",
                      kDefaultCurrentAccPct),
            false, check_with(&parse_current_accuracy)};
}

OptionSpec monitor_reference_option() {
    return {"monitor-reference", "T", "the antenna monitor's reference tower", false,
            check_with(&parse_tower)};
}

OptionSpec pattern_option() {
    return {"pattern", "NAME", "the station file's pattern, in any case (default: the first)",
            false, [](const std::string& s) {
                return s.empty() ? std::string("needs a name") : std::string();
            }};
}

// Joins the names for the help and the complaint, as in text|csv|json|html. allowed must not be
// empty, since its first entry is the default. The check keeps its own copies because it outlives
// this call, and it compares exactly, so "CSV" is refused.
OptionSpec format_option(const std::vector<std::string>& allowed) {
    std::string list;
    for (const std::string& f : allowed) list += (list.empty() ? "" : "|") + f;
    return {"format", list, "output format (default " + allowed.front() + ")", false,
            [allowed, list](const std::string& s) {
                for (const std::string& f : allowed)
                    if (s == f) return std::string();
                return "unknown format '" + s + "' (" + list + ")";
            }};
}

// Must be given the same list as format_option, or the default used would differ from the one in
// the help.
std::string format_of(const Args& a, const std::vector<std::string>& allowed) {
    return a.has("format") ? a.get("format") : allowed.front();
}

// Returns null once the reason is on err, so a caller need only return a failing status. Otherwise
// the caller owns the database.
std::unique_ptr<StationDb> open_db(const std::string& path, std::FILE* err, bool for_writing) {
    StationDb::Status status;
    std::string why;
    auto db = StationDb::open(path, status, why);
    if (!db) {
        std::fprintf(err, "darock: %s: %s\n", path.c_str(), why.c_str());
        return nullptr;
    }
    // A read-only file is still good for reading, so it is refused only when the caller means to
    // write.
    if (for_writing && db->read_only()) {
        std::fprintf(err, "darock: %s: the station file is read-only\n", path.c_str());
        return nullptr;
    }
    // The callback is kept by the database and may run after this function has returned, so it
    // holds its own copy of the path. err is only a pointer and must stay open as long as the
    // database can wait.
    db->on_wait([err, path] {
        std::fprintf(err, "darock: %s is locked by another program; waiting for it\n",
                     path.c_str());
    });
    return db;
}

}  // namespace darock
