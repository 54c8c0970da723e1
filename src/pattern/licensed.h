// The pattern as a licence states it: the theoretical pattern in mV/m at 1 km at any
// elevation (its constant k from a licensed RMS or from the power and the loss
// resistance), the standard pattern that the station must stay under, and the augmented
// pattern. Pure functions over a plain description of the array, so that they serve an
// array data file, a station file and the command line alike.
//
// Angles in degrees: azimuth clockwise from true north, elevation above the horizontal
// plane, spacings and heights in electrical degrees.
#pragma once

#include <string>
#include <vector>

#include "model/licence.h"

namespace darock {

struct LicTower {
    double fld = 1.0;  // field ratio
    double ph = 0.0;   // phase, degrees, + leading
    double az = 0.0;   // orientation from the reference point, degrees true
    double sp = 0.0;   // spacing from the reference point, electrical degrees
    TowerHeight height;
};

struct PatternInput {
    std::vector<LicTower> towers;
    double power_kw = kNoValue;  // nominal power; needed by Q and by k from power
    double loss_ohms = 1.0;      // lumped loss resistance in each tower
    double rms_mv_m = kNoValue;  // the licensed theoretical RMS at 0 degrees elevation
    std::vector<LicAug> augs;
};

// The towers 1 to st.towers of an array with the licence's heights and figures: the base
// values, or the effective ones in force (fld * delta_fld, ph + delta_ph) when adjusted.
PatternInput pattern_input(const ArrayState& st, const Licence& lic, bool adjusted);

// f(elevation) of one tower: 1 at 0, 0 at 90, the three forms of the rules between.
double vertical_factor(const TowerHeight& t, double el);
// G: the apparent electrical height (plain G, top-loaded A + B, sectionalized C + D).
double apparent_height(const TowerHeight& t);

// |sum of F_i f_i(el) e^{j beta_i}| for k = 1, the tower term of analysis/phasor.h with the
// spacing projected by cos(el). f is 1 for towers without a form (callers make sure that
// an elevation above 0 has heights).
double relative_field(const PatternInput& in, double az, double el);
// The RMS over azimuth of relative_field at `el`, from 360 evenly spaced bearings.
double rms1(const PatternInput& in, double el);
// The hemispherical RMS for k = 1: sqrt of the integral of rms1(el)^2 cos(el) over 0 to
// 90 degrees, by a 10-degree trapezoid.
double hemispherical_rms(const PatternInput& in);

enum class KFrom { None, Rms, Power };

struct AppliedAug {
    LicAug aug;           // as given, az reduced to [0, 360)
    double before = 0.0;  // the field at its centre left by the augmentations before it
    double a = 0.0;       // A = mv^2 - before^2
};

struct LicensedPattern {
    PatternInput in;
    bool heights = false;  // every tower has a form
    KFrom k_from = KFrom::None;
    double k = kNoValue;           // mV/m; NaN when neither an RMS nor a power was given
    double rms1_0 = 0.0;           // rms1(0)
    double h = kNoValue;           // hemispherical_rms, with heights
    double k0 = kNoValue;          // lossless k from power, with heights and power
    double loss_kw = kNoValue;     // power lost in the loss resistances at k0
    double rss = kNoValue;         // k sqrt(sum F_i^2)
    double q0 = kNoValue;          // Q(0) = max(0.025 rss, 10 sqrt(P)), P at least 1 kW
    int shortest = -1;             // index of the tower whose f is g, -1 without heights
    std::vector<AppliedAug> augs;  // in the order applied: ascending central azimuth
};

struct LicResult {
    bool ok = false;
    LicensedPattern p;
    std::string error;  // why not, when !ok
};

// k, RSS, Q and every augmentation's A. Refused: no towers, a tower form whose f has no
// value at 0 (a zero denominator), k from power without every tower's height, a power
// or RMS not above 0, an augmentation span outside (0, 360], or an augmentation whose A
// would not be positive.
LicResult make_licensed(const PatternInput& in);

// g(el): f of the shortest tower, as the standard pattern and the augmentations taper.
// Above half a wavelength the commonly used sqrt(f^2 + 0.0625) / sqrt(1.0625).
double g_factor(const LicensedPattern& p, double el);

// Why `el` cannot be tabulated (empty when it can): above 0 needs every tower's height.
std::string elevation_error(const LicensedPattern& p, double el);

struct Fields {
    double th = kNoValue;   // theoretical, mV/m at 1 km
    double std = kNoValue;  // standard: NaN without power
    double aug = kNoValue;  // augmented: NaN without power or without augmentations
};

Fields fields_at(const LicensedPattern& p, double az, double el);

struct TableRow {
    double az = 0.0, el = 0.0;
    Fields f;
};

struct Tabulation {
    double el = 0.0;
    std::vector<TableRow> rows;  // every `step` degrees of azimuth from 0
    // Each RMS over azimuth at el, from a 1-degree sum (NaN where the field is).
    double rms_th = kNoValue, rms_std = kNoValue, rms_aug = kNoValue;
};

Tabulation tabulate(const LicensedPattern& p, double el, double step);

// The decimals that show v to 4 significant figures, as licences state RMS figures (at
// least 0; 1 for zero and for no value).
int sig4_decimals(double v);

// The figures a report carries: k, where it came from, and the horizontal RMS figures.
struct LicenceFigures {
    bool ok = false;  // k is known
    std::string why;  // when not: the licence is refused, or gives no k
    KFrom k_from = KFrom::None;
    double k = kNoValue, rms_th = kNoValue, rss = kNoValue, q = kNoValue;
    double rms_std = kNoValue, rms_aug = kNoValue;
};
LicenceFigures licence_figures(const ArrayState& st, const Licence& lic);

}  // namespace darock
