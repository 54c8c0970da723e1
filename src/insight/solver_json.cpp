/*
 * Writes a solver verdict as JSON and rebuilds a SolveResult from such JSON. Both directions spell
 * the same key names, so a key changed on one side must change on the other. Text goes through the
 * parser, then the typed readers, which put a default in place of a missing or mistyped field, and
 * last through range checks on tower and monitoring point numbers. An unknown verdict or a number
 * out of range yields nullopt, not a partial result. The text line is written but not read back,
 * and delta_fld and delta_ph have no key, so a rebuilt result holds their initial values.
 */
#include "insight/solver_json.h"

#include <cmath>

#include "insight/solver_fit.h"

namespace darock {

using nlohmann::json;

namespace {

// A figure, or null where it is not a number (an uncertainty the readings cannot give).
json num(double v) {
    // The null matters to the readers below: num_of and the common drifts test is_number, so an
    // infinite sigma goes out as null and comes back as INFINITY.
    return std::isfinite(v) ? json(v) : json(nullptr);
}

// Takes integers as well as fractions. A missing key, a null, a string, or a j that is not an
// object gives dflt.
double num_of(const json& j, const char* key, double dflt = 0.0) {
    auto it = j.find(key);
    return it != j.end() && it->is_number() ? it->get<double>() : dflt;
}
// A whole number within what darock writes (towers, MPs, counts); anything else, dflt.
int int_of(const json& j, const char* key, int dflt = 0) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) return dflt;
    // Unsigned values are tested before any conversion to int64_t: 18446744073709551615 would turn
    // into -1 there and pass the range test. A number written as 3.0 is a float to the parser and
    // has already given dflt.
    if (it->is_number_unsigned())
        return it->get<uint64_t>() <= 100000 ? static_cast<int>(it->get<uint64_t>()) : dflt;
    int64_t v = it->get<int64_t>();
    return v >= -100000 && v <= 100000 ? static_cast<int>(v) : dflt;
}
// An absent key and a value of another type both give the empty string; a caller that must tell
// them apart tests the type itself, as is done for "reason".
std::string str_of(const json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}
// Only a JSON true counts; 1 or "true" reads as false.
bool bool_of(const json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_boolean() && it->get<bool>();
}

// The "fitted" list separates a control that was fitted and came out at 0 from one that was not
// fitted, since both show the value 0.
json controls_json(const SolveAnswer& a) {
    json list = json::array();
    for (const TowerDrift& d : a.towers) {
        json fitted = json::array();
        if (d.field_fitted) fitted.push_back("field");
        if (d.phase_fitted) fitted.push_back("phase");
        list.push_back({{"tower", d.tower},
                        {"field_pct", num(d.field_pct)},
                        {"field_pct_sigma", num(d.field_pct_sigma)},
                        {"phase_deg", num(d.phase_deg)},
                        {"phase_deg_sigma", num(d.phase_deg_sigma)},
                        {"fitted", fitted}});
    }
    return list;
}

// Writes both keys of each drift even when it is absent, as nulls. The null "_pct" is what tells
// answer_from that there is no such drift.
void commons_json(json& j, const SolveAnswer& a) {
    auto put = [&](const char* key, const std::optional<CommonDrift>& c) {
        std::string k(key);
        j[k + "_pct"] = c ? num(c->pct) : json(nullptr);
        j[k + "_pct_sigma"] = c ? num(c->pct_sigma) : json(nullptr);
    };
    put("scale", a.scale);
    put("power", a.power);
    put("propagation", a.propagation);
}

// Carries no chi_square, so an alternative read back has 0 there.
json answer_json(const SolveAnswer& a) {
    json j = {{"controls", controls_json(a)}, {"residual_rms_pct", num(a.residual_rms_pct)}};
    commons_json(j, a);
    return j;
}

// Serves the whole result as well as each alternative, because solve_json puts the main answer's
// keys at the top level. Fields are taken as they come; tower numbers are checked later, in
// solve_result_from_json.
SolveAnswer answer_from(const json& j) {
    SolveAnswer a;
    a.residual_rms_pct = num_of(j, "residual_rms_pct");
    a.chi_square = num_of(j, "chi_square");
    if (auto it = j.find("controls"); it != j.end() && it->is_array())
        for (const json& c : *it) {
            if (!c.is_object()) continue;
            TowerDrift d;
            // A missing or unusable tower becomes 0, which the final range check rejects.
            d.tower = int_of(c, "tower");
            d.field_pct = num_of(c, "field_pct");
            // Without a figure the uncertainty is unknown, so it defaults to infinite; 0 would
            // claim an exact value.
            d.field_pct_sigma = num_of(c, "field_pct_sigma", INFINITY);
            d.phase_deg = num_of(c, "phase_deg");
            d.phase_deg_sigma = num_of(c, "phase_deg_sigma", INFINITY);
            if (auto f = c.find("fitted"); f != c.end() && f->is_array())
                for (const json& s : *f) {
                    // An element that is not a string compares unequal and is passed over; the or
                    // keeps a flag set by an earlier element.
                    d.field_fitted = d.field_fitted || s == "field";
                    d.phase_fitted = d.phase_fitted || s == "phase";
                }
            a.towers.push_back(d);
        }
    auto get = [&](const char* key) -> std::optional<CommonDrift> {
        std::string k(key);
        auto it = j.find(k + "_pct");
        if (it == j.end() || !it->is_number()) return std::nullopt;
        return CommonDrift{it->get<double>(), num_of(j, (k + "_pct_sigma").c_str(), INFINITY)};
    };
    a.scale = get("scale");
    a.power = get("power");
    a.propagation = get("propagation");
    return a;
}

// Also used for reading: the string in the file is compared with these keys, so they must stay
// distinct.
const char* why_key(AmbiguousWhy w) {
    switch (w) {
        case AmbiguousWhy::NoReadings:
            return "no_readings";
        case AmbiguousWhy::TooFew:
            return "too_few_readings";
        case AmbiguousWhy::Singular:
            return "singular";
        case AmbiguousWhy::Alternatives:
            return "alternatives";
        case AmbiguousWhy::None:
            break;
    }
    return "";
}

const char* common_key(Common c) {
    switch (c) {
        case Common::Scale:
            return "scale";
        case Common::Power:
            return "power";
        case Common::Propagation:
            return "propagation";
        case Common::None:
            break;
    }
    return "";
}

// A common control belongs to no tower, hence the null tower, which confounded_from turns into 0.
json confounded_json(const std::vector<Control>& cs) {
    json conf = json::array();
    for (const Control& c : cs)
        if (c.common == Common::None)
            conf.push_back({{"tower", c.tower}, {"control", c.phase ? "phase" : "field"}});
        else
            conf.push_back({{"tower", nullptr}, {"control", common_key(c.common)}});
    return conf;
}

std::vector<Control> confounded_from(const json& j) {
    std::vector<Control> out;
    if (!j.is_array()) return out;
    for (const json& c : j) {
        if (!c.is_object()) continue;
        std::string k = str_of(c, "control");
        Control x;
        x.tower = int_of(c, "tower");
        x.phase = k == "phase";
        // "field" has no test of its own: it is what remains when phase is false and no common
        // name matches.
        x.common = k == "scale"         ? Common::Scale
                   : k == "power"       ? Common::Power
                   : k == "propagation" ? Common::Propagation
                                        : Common::None;
        out.push_back(x);
    }
    return out;
}

}  // namespace

json solve_json(const SolveResult& r) {
    json j;
    j["verdict"] = verdict_key(r.verdict);
    j["text"] = verdict_line(r, "\u00B1");
    // For the other verdicts the controls are empty and the common drifts null, while the residual
    // and chi-square below still come from r.answer.
    bool named = r.verdict == Verdict::OneControl || r.verdict == Verdict::SeveralControls ||
                 r.verdict == Verdict::Ambiguous;
    j["controls"] = named ? controls_json(r.answer) : json::array();
    commons_json(j, named ? r.answer : SolveAnswer{});
    // Counts above 0 put "mp" and "monitor" in the list. Reading takes only "common_point" from
    // it, as the counts have keys of their own.
    json evidence = json::array();
    if (r.mp_readings) evidence.push_back("mp");
    if (r.monitor_readings) evidence.push_back("monitor");
    if (r.common_point) evidence.push_back("common_point");
    j["evidence"] = evidence;
    j["assumes_single_drift"] = r.assumes_single_drift;
    j["reference_tower"] = r.reference_tower;
    j["residual_rms_pct"] = num(r.answer.residual_rms_pct);
    j["chi_square"] = num(r.answer.chi_square);
    j["degrees_of_freedom"] = r.degrees_of_freedom;
    j["chi_square_limit"] = r.chi_square_limit;
    j["meter_accuracy_pct"] = r.meter_accuracy_pct;
    j["monitor_accuracy"] = {{"ratio_pct", r.monitor_ratio_acc_pct},
                             {"phase_deg", r.monitor_phase_acc_deg}};
    j["current_accuracy_pct"] = r.current_acc_pct;
    j["readings"] = r.readings;
    j["mp_readings"] = r.mp_readings;
    j["monitor_readings"] = r.monitor_readings;
    j["unknowns"] = r.unknowns;
    json alts = json::array();
    for (const SolveAnswer& a : r.alternatives) alts.push_back(answer_json(a));
    j["alternatives"] = alts;
    if (r.verdict == Verdict::Ambiguous) {
        j["reason"] = why_key(r.why);
        j["confounded"] = confounded_json(r.confounded);
    }
    if (r.verdict == Verdict::Ambiguous || r.assumes_single_drift) {
        // 0 stands for no monitoring point and is written as null; int_of turns the null back into
        // 0.
        j["helpful_mp"] = r.helpful_mp ? json(r.helpful_mp) : json(nullptr);
        j["helpful_monitor"] = r.helpful_monitor;
        j["helpful_bearing_deg"] = r.helpful_bearing ? json(*r.helpful_bearing) : json(nullptr);
    }
    return j;
}

std::optional<SolveResult> solve_result_from_json(const json& j) {
    if (!j.is_object() || !j.contains("verdict") || !j["verdict"].is_string()) return std::nullopt;
    SolveResult r;
    const std::string v = j["verdict"].get<std::string>();
    bool known = false;
    // A new Verdict must be added to this list, or files holding it are refused.
    for (Verdict k : {Verdict::NoChange, Verdict::OneControl, Verdict::SeveralControls,
                      Verdict::Ambiguous, Verdict::NotArrayAlone})
        if (v == verdict_key(k)) {
            r.verdict = k;
            known = true;
        }
    if (!known) return std::nullopt;
    r.answer = answer_from(j);
    if (auto it = j.find("evidence"); it != j.end() && it->is_array())
        for (const json& e : *it) r.common_point = r.common_point || e == "common_point";
    r.assumes_single_drift = bool_of(j, "assumes_single_drift");
    r.reference_tower = int_of(j, "reference_tower", 1);
    r.degrees_of_freedom = int_of(j, "degrees_of_freedom");
    r.chi_square_limit = num_of(j, "chi_square_limit");
    r.meter_accuracy_pct = num_of(j, "meter_accuracy_pct", kDefaultMeterAccuracyPct);
    if (auto it = j.find("monitor_accuracy"); it != j.end() && it->is_object()) {
        r.monitor_ratio_acc_pct = num_of(*it, "ratio_pct", kDefaultMonitorRatioAccPct);
        r.monitor_phase_acc_deg = num_of(*it, "phase_deg", kDefaultMonitorPhaseAccDeg);
    }
    r.current_acc_pct = num_of(j, "current_accuracy_pct", kDefaultCurrentAccPct);
    r.readings = int_of(j, "readings");
    // Files kept before the monitor was read hold MP readings only.
    r.mp_readings = int_of(j, "mp_readings", r.readings);
    r.monitor_readings = int_of(j, "monitor_readings");
    r.unknowns = int_of(j, "unknowns");
    if (auto it = j.find("alternatives"); it != j.end() && it->is_array())
        for (const json& a : *it) r.alternatives.push_back(answer_from(a));
    // An absent reason is accepted, as only ambiguous verdicts write one. An unknown string leaves
    // why at its initial value.
    if (auto it = j.find("reason"); it != j.end() && !it->is_string()) return std::nullopt;
    std::string why = str_of(j, "reason");
    for (AmbiguousWhy w : {AmbiguousWhy::NoReadings, AmbiguousWhy::TooFew, AmbiguousWhy::Singular,
                           AmbiguousWhy::Alternatives})
        if (why == why_key(w)) r.why = w;
    if (auto it = j.find("confounded"); it != j.end()) r.confounded = confounded_from(*it);
    r.helpful_mp = int_of(j, "helpful_mp");
    r.helpful_monitor = bool_of(j, "helpful_monitor");
    if (auto it = j.find("helpful_bearing_deg"); it != j.end() && it->is_number())
        r.helpful_bearing = it->get<double>();
    // Tower and MP numbers index the pattern when the verdict is shown: out of range, the
    // verdict is none darock writes.
    auto tower_ok = [](int t) { return t >= 1 && t <= kMaxTowers; };
    // helpful_mp may be 0, meaning none, but the reference tower must be a real number from 1 up;
    // its default of 1 passes.
    if (!tower_ok(r.reference_tower) || r.helpful_mp < 0 || r.helpful_mp > kMaxMps)
        return std::nullopt;
    auto answer_ok = [&](const SolveAnswer& a) {
        for (const TowerDrift& d : a.towers)
            if (!tower_ok(d.tower)) return false;
        return true;
    };
    if (!answer_ok(r.answer)) return std::nullopt;
    // One bad tower in any alternative refuses the whole result.
    for (const SolveAnswer& a : r.alternatives)
        if (!answer_ok(a)) return std::nullopt;
    // Common controls are exempt, since their tower reads as 0.
    for (const Control& c : r.confounded)
        if (c.common == Common::None && !tower_ok(c.tower)) return std::nullopt;
    return r;
}

std::optional<SolveResult> solve_result_from_text(const std::string& text) {
    // With exceptions turned off, malformed text gives a discarded value instead of a throw; the
    // try below covers JSON errors raised while the fields are read.
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    try {
        return solve_result_from_json(j);
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

}  // namespace darock
