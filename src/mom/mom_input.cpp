/*
 * Gathers the model's input from a stored pattern or from the array state, with the command line's
 * values taking precedence over both. Each model_input checks the tower numbers named in the
 * options, refuses a tower with missing values, copies the towers and then settles frequency,
 * power and title; the input is complete only when ok is set. The rest carries the model's monitor
 * values back into a pattern and parses impedance and sampling options.
 */
#include "mom/mom_input.h"

#include <cmath>

namespace darock::mom {

namespace {

// Names only the first value missing, and says spacing when none of the three bits tested is set,
// so call it only for a tower known to lack something.
std::string missing_words(uint8_t flags) {
    if (flags & kMissFld) return "field ratio";
    if (flags & kMissPh) return "phase";
    if (flags & kMissAz) return "azimuth";
    return "spacing";
}

// Every tower number the command line names must be one of the array's.
template <typename T>
bool known(const std::map<int, T>& m, int towers, const char* option, std::string& why) {
    // A map runs in ascending order, so the lowest bad number is the one reported: with 6 towers,
    // radii for 0 and 7 give "--radius 0: no such tower".
    for (const auto& [t, v] : m)
        if (t < 1 || t > towers) {
            why = std::string(option) + " " + std::to_string(t) + ": no such tower";
            return false;
        }
    return true;
}

bool check_numbers(const ModelAsk& ask, int towers, std::string& why) {
    // Stops at the first option that fails, so why holds one message.
    return known(ask.radius_m, towers, "--radius", why) &&
           known(ask.height_deg, towers, "--height", why) &&
           known(ask.shunt_pf, towers, "--base-shunt", why) &&
           known(ask.series_uh, towers, "--feed-series", why) &&
           known(ask.measured, towers, "--measured", why);
}

void apply_ask(ModelTower& t, const ModelAsk& ask) {
    if (auto it = ask.height_deg.find(t.n); it != ask.height_deg.end()) {
        t.height_deg = it->second;
        // A height from the command line replaces the tower's form as well: a top-loaded or
        // sectionalized tower is then modelled as a plain one of that height, and one of unknown
        // form becomes plain.
        t.form = TowerForm::Plain;
    }
    if (auto it = ask.radius_m.find(t.n); it != ask.radius_m.end()) t.radius_m = it->second;
    if (auto it = ask.shunt_pf.find(t.n); it != ask.shunt_pf.end()) t.shunt_pf = it->second;
    if (auto it = ask.series_uh.find(t.n); it != ask.series_uh.end()) t.series_uh = it->second;
    if (auto it = ask.measured.find(t.n); it != ask.measured.end()) t.measured = it->second;
}

void common(InputResult& r, const ModelAsk& ask) {
    r.in.loop_deg = ask.loop_deg;
    r.in.monitor_ref = ask.monitor_ref;
}

}  // namespace

InputResult model_input(const Station& s, const Pattern& p, const ModelAsk& ask) {
    InputResult r;
    // The count serves as the highest valid tower number, which relies on the pattern holding
    // towers 1 to n.
    const int n = static_cast<int>(p.towers.size());
    if (n == 0) {
        r.error = "pattern " + p.name + " has no towers";
        return r;
    }
    if (!check_numbers(ask, n, r.error)) return r;
    for (const StationTower& st : p.towers) {
        if (st.flags & kTowerAllMissing) {
            r.error = "tower " + std::to_string(st.n) + " has no " + missing_words(st.flags);
            return r;
        }
        ModelTower t;
        t.n = st.n;
        t.fld = st.fld;
        t.ph = st.ph;
        t.az = st.az;
        t.sp = st.sp;
        switch (st.kind) {
            case TowerKind::TopLoaded:
                t.form = TowerForm::TopLoaded;
                break;
            case TowerKind::Sectionalized:
                t.form = TowerForm::Sectionalized;
                break;
            case TowerKind::Plain:
                // A plain tower without a height is marked unknown; apply_ask makes it plain again
                // if the command line gives one.
                t.form = st.height_deg ? TowerForm::Plain : TowerForm::Unknown;
                break;
        }
        if (st.height_deg) t.height_deg = *st.height_deg;
        if (st.radius_m) t.radius_m = *st.radius_m;
        t.lic_ratio = st.monitor_ratio;
        t.lic_phase = st.monitor_phase;
        // Must follow the copying above, or the licence's values would overwrite the command
        // line's.
        apply_ask(t, ask);
        r.in.towers.push_back(t);
    }
    // The command line wins over the station. With neither, kNoValue is passed on and not refused
    // here.
    r.in.freq_khz = ask.freq_khz ? *ask.freq_khz : s.freq_khz ? *s.freq_khz : kNoValue;
    if (ask.power_kw) {
        r.in.power_kw = *ask.power_kw;
    } else if (p.power_kw) {
        r.in.power_kw = *p.power_kw;
    } else {
        r.in.power_kw = kDefaultPowerKw;
        // Tells the caller that the power is the default and was given by nobody.
        r.power_assumed = true;
    }
    r.in.title = (s.call_sign.empty() ? std::string("station") : s.call_sign) + " " + p.name;
    common(r, ask);
    r.ok = true;
    return r;
}

InputResult model_input(const ArrayState& st, const ModelAsk& ask) {
    InputResult r;
    const int n = st.towers;
    if (n <= 0) {
        r.error = "the array has no towers";
        return r;
    }
    if (!check_numbers(ask, n, r.error)) return r;
    // Towers are numbered from 1 in these arrays, and the second bound keeps k within kMaxTowers
    // whatever count the state holds.
    for (int k = 1; k <= n && k <= kMaxTowers; ++k) {
        if (st.da_dat[k] & kTowerAllMissing) {
            r.error = "tower " + std::to_string(k) + " has no " + missing_words(st.da_dat[k]);
            return r;
        }
        ModelTower t;
        t.n = k;
        t.fld = st.fld[k];
        t.ph = st.ph[k];
        t.az = st.az[k];
        t.sp = st.sp[k];
        // No height or radius is read from the array state, so here they can come only from the
        // command line.
        apply_ask(t, ask);
        r.in.towers.push_back(t);
    }
    r.in.freq_khz = ask.freq_khz ? *ask.freq_khz : kNoValue;
    r.in.power_kw = ask.power_kw ? *ask.power_kw : kDefaultPowerKw;
    r.power_assumed = !ask.power_kw;
    std::string loc(st.location);
    while (!loc.empty() && loc.back() == ' ') loc.pop_back();
    // A location of nothing but blanks has been trimmed to empty and gives "array".
    r.in.title = loc.empty() ? std::string("array") : loc;
    common(r, ask);
    r.ok = true;
    return r;
}

// Matches towers by number; one without a result keeps the monitor values it had.
void monitor_values_from_model(Pattern& p, const ModelResult& r) {
    for (StationTower& t : p.towers)
        for (const TowerResult& m : r.towers)
            if (m.n == t.n) {
                // Three decimals for the ratio and one for the phase: 0.98765 becomes 0.988, and a
                // phase of -0.04 rounds to -0.0, which the test below turns into 0.
                t.monitor_ratio = std::round(m.monitor_ratio * 1000.0) / 1000.0;
                double ph = std::round(m.monitor_phase_deg * 10.0) / 10.0;
                t.monitor_phase = ph == 0.0 ? 0.0 : ph;  // no -0.0
            }
}

namespace {

// Takes decimals too; "whole" means that the entire string must be the number, so "50x" fails.
// Infinities, NaN and hexadecimal forms, which stod accepts, are refused. v may have changed even
// when the result is false.
bool whole_number(const std::string& s, double& v) {
    if (s.empty() || s.size() > 40) return false;
    size_t used = 0;
    try {
        v = std::stod(s, &used);
    } catch (...) {
        return false;
    }
    return used == s.size() && std::isfinite(v) && s.find_first_of("xXpP") == std::string::npos;
}

}  // namespace

bool parse_impedance(const std::string& text, Complex& z) {
    std::string s;
    for (char c : text)
        if (c != ' ') s += c;
    // The sign that separates R from jX: the last + or - that is not an exponent's.
    size_t at = std::string::npos;
    // Starts at 1 so that a leading sign stays with R: "-5-j3" splits at the second minus, and
    // "1e-3+j2" at the plus.
    for (size_t i = 1; i < s.size(); ++i)
        if ((s[i] == '+' || s[i] == '-') && s[i - 1] != 'e' && s[i - 1] != 'E') at = i;
    if (at == std::string::npos) return false;
    std::string r = s.substr(0, at), x = s.substr(at + 1);
    bool neg = s[at] == '-';
    // The j may stand before or after the number: "50-j20" and "50-20j" both give 50 - j20.
    // Without a j the text is refused.
    if (!x.empty() && (x.front() == 'j' || x.front() == 'J'))
        x.erase(0, 1);
    else if (!x.empty() && (x.back() == 'j' || x.back() == 'J'))
        x.pop_back();
    else
        return false;
    double rv = 0, xv = 0;
    if (!whole_number(r, rv) || !whole_number(x, xv) || x[0] == '+' || x[0] == '-') return false;
    // z is written only here, so a refused text leaves the caller's value alone.
    z = Complex(rv, neg ? -xv : xv);
    return true;
}

bool parse_sample(const std::string& text, double& loop_deg) {
    if (text == "base") {
        // kNoValue as the loop height stands for sampling at the base; "loop:45" sets 45.
        loop_deg = kNoValue;
        return true;
    }
    if (text.rfind("loop:", 0) != 0) return false;
    // Parsed into a local, so that a bad or non-positive height leaves loop_deg unchanged.
    double v = 0;
    if (!whole_number(text.substr(5), v) || v <= 0.0) return false;
    loop_deg = v;
    return true;
}

}  // namespace darock::mom
