#include "commands/shared_options.h"

#include <cmath>

#include "console/console.h"
#include "console/number_text.h"
#include "insight/solver_fit.h"

namespace darock {

namespace {

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> v;
    size_t from = 0;
    for (;;) {
        size_t at = s.find(sep, from);
        v.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) return v;
        from = at + 1;
    }
}

template <typename T>
std::function<std::string(const std::string&)> check_with(
    std::optional<T> (*parse)(const std::string&, std::string&)) {
    return [parse](const std::string& s) {
        std::string why;
        return parse(s, why) ? std::string() : why;
    };
}

}  // namespace

std::optional<double> parse_number(const std::string& text) {
    double v = 0.0;
    if (!entry_double(text, v) || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<HeightValue> parse_height(const std::string& text, std::string& why) {
    const char* form = "needs T=G, T=top:A,B or T=sect:A,B,C,D";
    size_t eq = text.find('=');
    long t = 0;
    if (eq == std::string::npos || !entry_long(text.substr(0, eq), t)) {
        why = text + ": " + form;
        return std::nullopt;
    }
    if (t < 1 || t > kMaxTowers) {
        why = text + ": no such tower";
        return std::nullopt;
    }
    HeightValue h;
    h.tower = static_cast<int>(t);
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
    if (parts.size() != 3 || !(az = parse_number(parts[0])) || !(span = parse_number(parts[1])) ||
        !(mv = parse_number(parts[2])) || *span <= 0 || *span > 360 || *mv <= 0) {
        why = text + ": needs AZ/SPAN/MV (a span above 0 to 360, MV above 0)";
        return std::nullopt;
    }
    double centre = std::fmod(*az, 360.0);
    if (centre < 0) centre += 360.0;
    return Augmentation{centre, *span, *mv};
}

std::optional<double> parse_meter_accuracy(const std::string& text, std::string& why) {
    auto x = parse_number(text);
    if (!x || *x < kMeterAccuracyMin || *x > kMeterAccuracyMax) {
        why =
            strprintf("needs a percentage from %.1f to %.1f", kMeterAccuracyMin, kMeterAccuracyMax);
        return std::nullopt;
    }
    return x;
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

OptionSpec meter_accuracy_option() {
    return {"meter-accuracy", "PCT",
            strprintf("the field meter's accuracy, +/- PCT percent (default %.0f)",
                      kDefaultMeterAccuracyPct),
            false, check_with(&parse_meter_accuracy)};
}

OptionSpec pattern_option() {
    return {"pattern", "NAME", "the station file's pattern, in any case (default: the first)",
            false, [](const std::string& s) {
                return s.empty() ? std::string("needs a name") : std::string();
            }};
}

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

std::string format_of(const Args& a, const std::vector<std::string>& allowed) {
    return a.has("format") ? a.get("format") : allowed.front();
}

}  // namespace darock
