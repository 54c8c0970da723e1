// darock model: the moment-method model of a station pattern or an array data file on nec2c.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/shared_options.h"
#include "console/console.h"
#include "mom/mom_input.h"
#include "mom/mom_model.h"
#include "mom/mom_report.h"
#include "source/array_source.h"

namespace darock {

namespace {

const std::vector<std::string> kModelFormats = {"text", "json"};

// "T=VALUE": a tower number 1 to 6 and the text after the '='.
bool tower_value(const std::string& s, int& t, std::string& value) {
    // Splits at the first '=', so "2=41.2-j3.5" gives t 2 and value "41.2-j3.5". The floor test
    // refuses a fraction such as 2.5. The text after the '=' is handed on unchecked and may be
    // empty. On a false return t and value keep what they held before.
    size_t eq = s.find('=');
    if (eq == std::string::npos) return false;
    auto n = parse_number(s.substr(0, eq));
    if (!n || *n != std::floor(*n) || *n < 1 || *n > kMaxTowers) return false;
    t = static_cast<int>(*n);
    value = s.substr(eq + 1);
    return true;
}

// T=NUMBER with the number above 0 (or, with `zero`, 0 or more).
std::function<std::string(const std::string&)> tower_number(const char* form, bool zero) {
    // The lambda keeps the pointer `form`, not a copy of its text, so a caller must pass a string
    // that outlives the option, as the literals in model_command do. An empty result means the
    // value is accepted; other text is the complaint.
    return [form, zero](const std::string& s) {
        int t = 0;
        std::string v;
        if (!tower_value(s, t, v)) return std::string("takes ") + form + ", not '" + s + "'";
        auto x = parse_number(v);
        // With `zero` false "1=0" is refused, as for a radius; with it true "1=0" passes and only
        // negative numbers are refused, as for a shunt or feed value.
        if (!x || (zero ? *x < 0 : *x <= 0))
            return std::string("takes ") + form + " with a value " +
                   (zero ? "of 0 or more" : "above 0") + ", not '" + s + "'";
        return std::string();
    };
}

std::string check_positive(const std::string& s) {
    auto x = parse_number(s);
    return x && *x > 0 ? std::string() : "needs a number above 0, not '" + s + "'";
}

// Parses with the same two functions run_model uses later and drops the result, so a value that
// passes here can be parsed there without a second test.
std::string check_measured(const std::string& s) {
    int t = 0;
    std::string v;
    mom::Complex z;
    if (!tower_value(s, t, v) || !mom::parse_impedance(v, z))
        return "takes T=R+jX, as 2=41.2-j3.5, not '" + s + "'";
    return "";
}

std::string check_sample(const std::string& s) {
    double h = 0;
    return mom::parse_sample(s, h) ? std::string() : "takes base or loop:DEG, not '" + s + "'";
}

// Collects a repeatable T=NUMBER option into a map from tower to number. It must only see values
// that tower_number has accepted, because neither parse is tested and the optional is dereferenced
// directly. A tower given twice keeps its last value: "1=0.3" then "1=0.5" leaves 0.5. Towers not
// named have no entry.
std::map<int, double> tower_numbers(const Args& a, const char* name) {
    std::map<int, double> m;
    for (const std::string& s : a.all(name)) {
        int t = 0;
        std::string v;
        tower_value(s, t, v);
        m[t] = *parse_number(v);
    }
    return m;
}

// Gathers the options into a ModelAsk, loads the file, builds the engine's input from both, runs
// the engine and prints its report. Each stage stops the command on failure with a message on err,
// so nothing reaches out until the model has succeeded. Option values are dereferenced without a
// test and must have passed their checks first.
int run_model(const Args& a, std::FILE* out, std::FILE* err) {
    const std::string& file = a.positional[0];
    std::string format = format_of(a, kModelFormats);
    mom::ModelAsk ask;
    std::string why;
    // Assigned only when the option is given, so otherwise ModelAsk keeps its own initial value
    // and model_input can tell what was asked.
    if (a.has("freq")) ask.freq_khz = *parse_number(a.get("freq"));
    if (a.has("power")) ask.power_kw = *parse_number(a.get("power"));
    ask.radius_m = tower_numbers(a, "radius");
    ask.shunt_pf = tower_numbers(a, "base-shunt");
    ask.series_uh = tower_numbers(a, "feed-series");
    for (const std::string& s : a.all("height")) {
        HeightValue h = *parse_height(s, why);
        // Refused before the file is read, since ModelAsk takes just one height in degrees per
        // tower and has no place for the further figures of a top-loaded or sectionalized one.
        if (h.kind != TowerKind::Plain) {
            std::fprintf(err,
                         "darock: tower %d is %s: the model is of plain series-fed towers only\n",
                         h.tower, h.kind == TowerKind::TopLoaded ? "top-loaded" : "sectionalized");
            return 1;
        }
        ask.height_deg[h.tower] = h.a;
    }
    for (const std::string& s : a.all("measured")) {
        int t = 0;
        std::string v;
        tower_value(s, t, v);
        // The index creates the tower's entry and the parser fills it in place. The result can be
        // ignored because check_measured ran the same parser on the same text.
        mom::parse_impedance(v, ask.measured[t]);
    }
    if (a.has("sample")) mom::parse_sample(a.get("sample"), ask.loop_deg);

    ArraySource src;
    if (SourceStatus s = load_array_source(file, {a.get("pattern"), false}, src, why);
        s != SourceStatus::kLoaded) {
        std::fprintf(err, "darock: %s\n", why.c_str());
        return source_exit_status(s);
    }
    // A station file supplies its station details and the chosen pattern; an array data file
    // supplies only the array state, which has no frequency, so --freq has to come through `ask`.
    mom::InputResult in = src.station ? mom::model_input(src.about, src.pattern, ask)
                                      : mom::model_input(src.state, ask);
    if (!in.ok) {
        std::fprintf(err, "darock: %s: %s\n", file.c_str(), in.error.c_str());
        return 1;
    }
    mom::EngineOptions eo;
    eo.keep_dir = a.get("keep");
    mom::ModelResult r = mom::run_model(in.in, eo);
    if (!r.ok) {
        std::fprintf(err, "darock: %s: %s\n", file.c_str(), r.error.c_str());
        return 1;
    }
    mom::ReportHead head;
    // A station is headed by its call sign, or by the file name when the call sign is empty,
    // followed by the pattern's name; an array data file is headed by its file name alone.
    head.what = src.station ? (src.about.call_sign.empty() ? file : src.about.call_sign) +
                                  " PATTERN " + src.pattern.name
                            : file;
    head.power_assumed = in.power_assumed;
    if (format == "json") {
        std::fputs((mom::json_report(r, head).dump(2) + "\n").c_str(), out);
    } else {
        for (const std::string& l : mom::text_report(r, head)) std::fprintf(out, "%s\n", l.c_str());
        // Said only in the text form: an extra line after the JSON would leave output that no
        // longer parses as one document.
        if (!eo.keep_dir.empty())
            std::fprintf(out, "\nThe decks and nec2c's outputs are in %s (matrix.*, drive.*).\n",
                         eo.keep_dir.c_str());
    }
    // The earlier writes may still sit in the stream's buffer, so a full disk or closed pipe can
    // first show at this flush, which then decides the exit status.
    return std::fflush(out) == 0 ? 0 : 1;
}

}  // namespace

// The checks attached here are what lets run_model parse the same values again without testing
// them. An option added with a dereference in run_model needs a check here too. --keep has none,
// as its text is used as it stands.
Command model_command() {
    auto value = [](const char* name, const char* v, const char* help, bool repeat,
                    std::function<std::string(const std::string&)> check) {
        return OptionSpec{name, v, help, repeat, std::move(check)};
    };
    return {"model",
            "the moment-method model of the towers on nec2c: impedances, drives, monitor values",
            {{"FILE", "a station file or an array data file"}},
            {pattern_option(),
             value("freq", "KHZ", "the frequency, kHz (an array data file has none)", false,
                   check_positive),
             value("power", "KW", "the power, kW (default the pattern's, else 1)", false,
                   check_positive),
             value("radius", "T=M", "tower T's equivalent radius, metres", true,
                   tower_number("T=M", false)),
             height_option(),
             value("base-shunt", "T=PF", "a capacitance across tower T's base, pF", true,
                   tower_number("T=PF", true)),
             value("feed-series", "T=UH", "the series inductance of tower T's feed, uH", true,
                   tower_number("T=UH", true)),
             value("sample", "base|loop:DEG",
                   "the monitor samples base currents, or loops DEG above the bases", false,
                   check_sample),
             value("measured", "T=R+jX", "tower T's open-circuit base impedance as measured", true,
                   check_measured),
             value("keep", "DIR", "keep the decks and nec2c's outputs in DIR", false, {}),
             format_option(kModelFormats)},
            {},
            run_model,
            "Each tower a vertical wire of its electrical height and equivalent radius over\n"
            "perfect ground, fed at its base, in segments of at most 10 degrees, each at\n"
            "least 8 radii long. Z is the inverse of the short-circuit admittance matrix;\n"
            "the drives give each tower a current moment in the ratio and phase of its\n"
            "field parameters. Not modelled: tower lighting chokes, base networks beyond\n"
            "--base-shunt and --feed-series, ground loss. Needs nec2c (apt install nec2c).\n"
            "\n"
            "A measured impedance passes when R and X are each within 2 ohms or 4 % of the\n"
            "model's (the larger); licensed monitor values within 5 % and 3 degrees.\n"
            "\n"
            "Exit status: 0 on success, 1 for a refused input or an engine failure, 2 for a\n"
            "usage error."};
}

}  // namespace darock
