/*
 * Computes an array's theoretical, standard and augmented fields from its towers' ratios, phases,
 * positions and heights. The core is a sum of one complex term per tower at a bearing; what
 * depends only on elevation is worked out once in a Slice and shared over the bearings.
 * make_licensed checks the input and settles k, Q and the augmentations in that order, as each
 * needs the one before. The functions that give fields and tables then only read its result. A
 * figure that is not known is carried as NaN and tested with isfinite.
 */
#include "pattern/licensed.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "analysis/phasor.h"
#include "model/array_state.h"

namespace darock {

namespace {

// Degrees to radians as every other angle of the program is turned, by the stored rad.
double sind(double x) {
    return std::sin(x / ArrayState::rad);
}
double cosd(double x) {
    return std::cos(x / ArrayState::rad);
}

// 1 kW radiated over a hemisphere gives E1 at 1 km; a tower's loop current is its field
// at 1 km over C60 (1 - cos G): the constants of the published pattern computations,
// eta0 = 376.730313 ohm, E1 = sqrt(eta0 * 1000 W / (2 pi (1000 m)^2)), C60 = eta0 / 2 pi.
constexpr double kE1 = 244.86423;
constexpr double kC60 = 59.958491;
// The standard pattern lies 5 percent above the root of theoretical squared plus Q squared.
constexpr double kStdFactor = 1.05;
constexpr int kRmsBearings = 360;

// The denominator of f at 0 elevation (f's value there is 1 by the forms' construction).
double denominator_at_0(const TowerHeight& t) {
    // Zero when the form degenerates, as for a plain tower of 360 degrees (1 - cos 360).
    // make_licensed refuses such towers before any division by this value.
    switch (t.form) {
        case TowerForm::Plain:
            return 1.0 - cosd(t.a);
        case TowerForm::TopLoaded:
            return cosd(t.b) - cosd(t.a + t.b);
        case TowerForm::Sectionalized: {
            double g = t.a + t.b, h = t.c + t.d, delta = h - t.a;
            // This is the numerator of vertical_factor's sectionalized form with s = 0. The two
            // must change together, or f no longer tends to 1 at 0 elevation.
            return sind(delta) * (cosd(t.b) - cosd(g)) + sind(t.b) * (cosd(t.d) - cosd(delta));
        }
        case TowerForm::Unknown:
            break;
    }
    return 1.0;
}

// What each elevation shares over all bearings: the projected spacings and the factors.
struct Slice {
    double cos_el = 1.0;
    // One factor per tower in the order of in.towers; field_of uses the same index for both.
    std::vector<double> f;
};

Slice slice_of(const PatternInput& in, double el) {
    Slice s;
    s.cos_el = el == 0.0 ? 1.0 : cosd(el);
    for (const LicTower& t : in.towers) s.f.push_back(vertical_factor(t.height, el));
    return s;
}

double field_of(const PatternInput& in, const Slice& s, double az) {
    std::complex<double> e = 0.0;
    for (size_t i = 0; i < in.towers.size(); ++i) {
        const LicTower& t = in.towers[i];
        // At 0 elevation cos_el and f are exactly 1, so this is the horizontal pattern's
        // sum to the last bit.
        e += term(t.fld * s.f[i], term_phase(t.sp * s.cos_el, t.az, t.ph, az));
    }
    return magnitude(e);
}

double rms_of(const PatternInput& in, const Slice& s) {
    double sum = 0.0;
    for (int m = 0; m < kRmsBearings; ++m) {
        double v = field_of(in, s, 360.0 * m / kRmsBearings);
        sum += v * v;
    }
    return std::sqrt(sum / kRmsBearings);
}

// Angular distance from the augmentation's centre, through 0/360 where that is nearer.
double distance_from(double az, double centre) {
    // 350 against 10 degrees differs by 340, which becomes 20.
    double d = std::fmod(std::fabs(az - centre), 360.0);
    return d <= 180.0 ? d : 360.0 - d;
}

// The sum over augmentations of A [cos(180 DA / S)]^2 at az (times g^2 by the caller).
double aug_sum(const std::vector<AppliedAug>& augs, double az) {
    double sum = 0.0;
    for (const AppliedAug& x : augs) {
        double da = distance_from(az, x.aug.az);
        // At the edge of the span the cosine is cos 90 = 0, so the cut leaves no step. With a span
        // of 40 degrees, a bearing 10 degrees off centre gives cos 45 squared, half of A.
        if (da > x.aug.span / 2.0) continue;
        double c = cosd(180.0 * da / x.aug.span);
        sum += x.a * c * c;
    }
    return sum;
}

// th is the field itself, not its square. With th = 30, q0 = 40 and g = 1 the result is 1.05 * 50
// = 52.5.
double theoretical_sq_to_std(const LicensedPattern& p, double th, double g) {
    double q = g * p.q0;
    return kStdFactor * std::sqrt(th * th + q * q);
}

std::string tower_name(size_t i) {
    return "tower " + std::to_string(i + 1);
}

}  // namespace

// The state's and the licence's arrays count towers from 1, in.towers from 0: tower 1 becomes
// towers[0], which is why tower_name adds one.
PatternInput pattern_input(const ArrayState& st, const Licence& lic, bool adjusted) {
    PatternInput in;
    for (int t = 1; t <= st.towers; ++t) {
        LicTower x;
        x.fld = adjusted ? st.fld[t] * st.delta_fld[t] : st.fld[t];
        x.ph = adjusted ? st.ph[t] + st.delta_ph[t] : st.ph[t];
        x.az = st.az[t];
        x.sp = st.sp[t];
        x.height = lic.height[t];
        in.towers.push_back(x);
    }
    in.power_kw = lic.power_kw;
    in.loss_ohms = lic.loss_ohms;
    in.rms_mv_m = lic.rms_mv_m;
    in.augs = lic.augs;
    return in;
}

double vertical_factor(const TowerHeight& t, double el) {
    if (t.form == TowerForm::Unknown || el == 0.0) return 1.0;
    // Every form divides by cos(el), so 90 degrees must be caught before the switch.
    if (el >= 90.0) return 0.0;  // the limit of every form; never tabulated
    double s = sind(el), c = cosd(el);
    switch (t.form) {
        case TowerForm::Plain:
            // A 90-degree tower at 30 degrees elevation: (cos 45 - cos 90) / (1 * cos 30) =
            // 0.8165.
            return (cosd(t.a * s) - cosd(t.a)) / ((1.0 - cosd(t.a)) * c);
        case TowerForm::TopLoaded: {
            double g = t.a + t.b;
            // With b = 0 this reduces to the plain form.
            return (cosd(t.b) * cosd(t.a * s) - s * sind(t.b) * sind(t.a * s) - cosd(g)) /
                   ((cosd(t.b) - cosd(g)) * c);
        }
        case TowerForm::Sectionalized: {
            double g = t.a + t.b, h = t.c + t.d, delta = h - t.a;
            double num = sind(delta) * (cosd(t.b) * cosd(t.a * s) - cosd(g)) +
                         sind(t.b) * (cosd(t.d) * cosd(t.c * s) - s * sind(t.d) * sind(t.c * s) -
                                      cosd(delta) * cosd(t.a * s));
            return num / (c * denominator_at_0(t));
        }
        case TowerForm::Unknown:
            break;
    }
    return 1.0;
}

double apparent_height(const TowerHeight& t) {
    switch (t.form) {
        case TowerForm::Plain:
            return t.a;
        case TowerForm::TopLoaded:
            return t.a + t.b;
        case TowerForm::Sectionalized:
            return t.c + t.d;
        case TowerForm::Unknown:
            break;
    }
    return kNoValue;
}

double relative_field(const PatternInput& in, double az, double el) {
    // The slice is built anew for a single bearing; loops over bearings build it once and call
    // field_of or fields_in instead.
    return field_of(in, slice_of(in, el), az);
}

double rms1(const PatternInput& in, double el) {
    return rms_of(in, slice_of(in, el));
}

double hemispherical_rms(const PatternInput& in) {
    // The 90-degree term is 0 (cos 90 = 0); 0 degrees carries half weight.
    double r0 = rms1(in, 0.0);
    double sum = r0 * r0 / 2.0;
    for (int m = 1; m <= 8; ++m) {
        double r = rms1(in, 10.0 * m);
        sum += r * r * cosd(10.0 * m);
    }
    // pi / 18 is the 10-degree step in radians. A field of 1 at every elevation sums to about
    // 5.715 and gives 0.9987, close to the exact 1.
    return std::sqrt(std::numbers::pi / 18.0 * sum);
}

// On a refusal the returned result still holds what p had gathered so far, so only ok tells
// whether p may be used.
LicResult make_licensed(const PatternInput& in) {
    LicResult r;
    LicensedPattern& p = r.p;
    p.in = in;
    auto refuse = [&](std::string why) {
        r.ok = false;
        r.error = std::move(why);
        return r;
    };
    if (in.towers.empty()) return refuse("no towers");
    // A tower without a form is no error yet: the horizontal pattern needs no heights. Only k from
    // the power, further down, insists on them.
    p.heights = true;
    for (size_t i = 0; i < in.towers.size(); ++i) {
        const TowerHeight& t = in.towers[i].height;
        if (t.form == TowerForm::Unknown) {
            p.heights = false;
            continue;
        }
        double den = denominator_at_0(t);
        if (!std::isfinite(den) || std::fabs(den) < 1e-9)
            return refuse(tower_name(i) +
                          ": its height gives no vertical factor (a zero "
                          "denominator at 0 degrees elevation)");
    }
    bool have_power = std::isfinite(in.power_kw);
    bool have_rms = std::isfinite(in.rms_mv_m);
    if (have_power && !(in.power_kw > 0.0)) return refuse("the power must be above 0 kW");
    if (have_rms && !(in.rms_mv_m > 0.0)) return refuse("the RMS must be above 0 mV/m");
    // Written as a negation so that NaN is refused as well. For the power and the RMS above, a
    // value that is not finite means not given.
    if (!(in.loss_ohms >= 0.0)) return refuse("the loss resistance must not be negative");

    p.rms1_0 = rms1(in, 0.0);
    if (!(p.rms1_0 > 0.0)) return refuse("the pattern is zero everywhere");
    if (p.heights) {
        // The strict comparison keeps the first of several equally short towers.
        p.shortest = 0;
        for (size_t i = 1; i < in.towers.size(); ++i)
            if (apparent_height(in.towers[i].height) <
                apparent_height(in.towers[p.shortest].height))
                p.shortest = static_cast<int>(i);
        p.h = hemispherical_rms(in);
    }
    if (have_power && p.heights) {
        // The k that would radiate the whole power with no loss. It goes with the square root of
        // the power: at h = 1, 1 kW gives 244.86 and 4 kW twice that.
        p.k0 = kE1 * std::sqrt(in.power_kw) / p.h;
        double loss_w = 0.0;
        for (const LicTower& tw : in.towers) {
            const TowerHeight& t = tw.height;
            double e = p.k0 * std::fabs(tw.fld);
            double g = apparent_height(t);
            double i = 0.0;
            if (t.form == TowerForm::Sectionalized) {
                double delta = t.c + t.d - t.a;
                double dn = denominator_at_0(t);
                // Two currents are worked out for this form, and the larger in magnitude counts
                // for the loss.
                i = std::max(std::fabs(e * sind(delta) / (kC60 * dn)),
                             std::fabs(e * sind(t.b) / (kC60 * dn)));
            } else {
                // A field in mV/m at 1 km, times that distance, is in volts, so dividing by ohms
                // gives amperes, and i * i * loss_ohms below is in watts. A 30-degree tower's
                // current is then halved by sin 30, its loss quartered.
                i = e / (kC60 * denominator_at_0(t));
                if (g < 90.0) i *= sind(g);  // the loss sits at the base of a short tower
                i = std::fabs(i);
            }
            loss_w += in.loss_ohms * i * i;
        }
        p.loss_kw = loss_w / 1000.0;
    }
    // A licensed RMS takes precedence over the power. k is scaled so that the horizontal RMS comes
    // out as licensed: 300 mV/m over an rms1_0 of 1.5 gives k = 200.
    if (have_rms) {
        p.k_from = KFrom::Rms;
        p.k = in.rms_mv_m / p.rms1_0;
    } else if (have_power) {
        if (!p.heights) {
            for (size_t i = 0; i < in.towers.size(); ++i)
                if (in.towers[i].height.form == TowerForm::Unknown)
                    return refuse("k from the power needs every tower's height (" + tower_name(i) +
                                  " has none)");
        }
        // At k0 the array radiates power_kw and loses loss_kw on top of it; the factor brings the
        // sum back to power_kw. 5 kW with 0.25 kW lost gives 0.9759 k0.
        p.k_from = KFrom::Power;
        // Radiated and lost power both grow with k^2.
        p.k = p.k0 * std::sqrt(in.power_kw / (in.power_kw + p.loss_kw));
    }
    // Neither figure was given: this is a success with k left NaN, and only relative fields have a
    // meaning.
    if (p.k_from == KFrom::None) {
        if (!in.augs.empty()) return refuse("augmentations need the power");
        r.ok = true;
        return r;
    }
    double sum_sq = 0.0;
    for (const LicTower& t : in.towers) sum_sq += t.fld * t.fld;
    p.rss = p.k * std::sqrt(sum_sq);
    // 5 kW gives 10 sqrt(5) = 22.4, so an RSS of 1000 mV/m decides with 25. Without a power q0
    // stays NaN, and with it the standard pattern.
    if (have_power) p.q0 = std::max(0.025 * p.rss, 10.0 * std::sqrt(std::max(in.power_kw, 1.0)));

    if (!in.augs.empty() && !have_power) return refuse("augmentations need the power");
    std::vector<LicAug> order = in.augs;
    for (LicAug& a : order) {
        a.az = std::fmod(a.az, 360.0);
        if (a.az < 0.0) a.az += 360.0;
        // Adding 360 to a tiny negative azimuth can round to exactly 360, which would sort last
        // instead of first.
        if (a.az >= 360.0) a.az = 0.0;
    }
    // One after the other from true north: each A uses the field at its own centre that
    // the augmentations before it left.
    std::stable_sort(order.begin(), order.end(),
                     [](const LicAug& x, const LicAug& y) { return x.az < y.az; });
    Slice flat = slice_of(in, 0.0);
    for (const LicAug& a : order) {
        if (!(a.span > 0.0 && a.span <= 360.0))
            return refuse("augmentation at " + std::to_string(a.az) +
                          " degrees: the span must be above 0 and at most 360 degrees");
        double std0 = theoretical_sq_to_std(p, p.k * field_of(in, flat, a.az), 1.0);
        // p.augs holds only the augmentations already applied, because each is appended at the end
        // of its own turn.
        double before = std::sqrt(std0 * std0 + aug_sum(p.augs, a.az));
        // A field of 30 raised to 50 mV/m gives A = 2500 - 900 = 1600, and at the centre sqrt(900
        // + 1600) restores the 50.
        double big_a = a.mv * a.mv - before * before;
        if (!(big_a > 0.0)) {
            char buf[160];
            std::snprintf(buf, sizeof buf,
                          "augmentation at %.1f degrees: %.2f mV/m is not above the %.2f mV/m "
                          "the pattern already has there",
                          a.az, a.mv, before);
            return refuse(buf);
        }
        p.augs.push_back({a, before, big_a});
    }
    r.ok = true;
    return r;
}

double g_factor(const LicensedPattern& p, double el) {
    // Without heights there is no shortest tower and g stays 1, which is its proper value only at
    // 0 elevation.
    if (p.shortest < 0 || el == 0.0) return 1.0;
    const TowerHeight& t = p.in.towers[p.shortest].height;
    double f = vertical_factor(t, el);
    // Beyond half a wavelength the rule's own g could not be found as text; this is the
    // form in common use, 1 at 0 and never below 0.25 / sqrt(1.0625).
    if (apparent_height(t) > 180.0) return std::sqrt(f * f + 0.0625) / std::sqrt(1.0625);
    return f;
}

std::string elevation_error(const LicensedPattern& p, double el) {
    // The negated range also turns away NaN.
    if (!(el >= 0.0 && el < 90.0)) return "the elevation must be from 0 to below 90 degrees";
    if (el != 0.0 && !p.heights) {
        for (size_t i = 0; i < p.in.towers.size(); ++i)
            if (p.in.towers[i].height.form == TowerForm::Unknown)
                return "an elevation above 0 needs every tower's height (" + tower_name(i) +
                       " has none)";
    }
    return "";
}

namespace {

Fields fields_in(const LicensedPattern& p, const Slice& s, double g, double az) {
    Fields f;
    double rel = field_of(p.in, s, az);
    f.th = p.k * rel;
    // std stays NaN without Q, and aug stays NaN without augmentations as well. Each A was found
    // at 0 elevation, so it is tapered by g squared here.
    if (std::isfinite(p.q0)) {
        f.std = theoretical_sq_to_std(p, f.th, g);
        if (!p.augs.empty()) f.aug = std::sqrt(f.std * f.std + g * g * aug_sum(p.augs, az));
    }
    return f;
}

}  // namespace

// The elevation is not checked here; elevation_error tells beforehand whether el can be used.
Fields fields_at(const LicensedPattern& p, double az, double el) {
    return fields_in(p, slice_of(p.in, el), g_factor(p, el), az);
}

Tabulation tabulate(const LicensedPattern& p, double el, double step) {
    Tabulation t;
    t.el = el;
    Slice s = slice_of(p.in, el);
    double g = g_factor(p, el);
    // step must be above 0, or the loop never reaches its break. The azimuth is multiplied out
    // rather than added up, so rounding does not build up, and the small margin keeps a row at 360
    // from repeating the one at 0.
    for (int i = 0;; ++i) {
        double az = i * step;
        if (az >= 360.0 - 1e-9) break;
        t.rows.push_back({az, el, fields_in(p, s, g, az)});
    }
    double th = 0.0, sd = 0.0, au = 0.0;
    // The RMS figures use their own 360 bearings, so they do not depend on step. A NaN field makes
    // its sum NaN.
    for (int m = 0; m < kRmsBearings; ++m) {
        Fields f = fields_in(p, s, g, 360.0 * m / kRmsBearings);
        th += f.th * f.th;
        sd += f.std * f.std;
        au += f.aug * f.aug;
    }
    t.rms_th = std::sqrt(th / kRmsBearings);
    t.rms_std = std::sqrt(sd / kRmsBearings);
    t.rms_aug = std::sqrt(au / kRmsBearings);
    return t;
}

int sig4_decimals(double v) {
    if (!std::isfinite(v) || v == 0.0) return 1;
    double a = std::fabs(v);
    // 41.95 has log10 1.62, floored to 1, so 2 decimals; 0.01234 gets 5.
    int d = 3 - static_cast<int>(std::floor(std::log10(a)));
    // 9999.6 rounds to 10000 at 0 decimals: one figure more, one decimal less.
    if (d >= 0 && std::round(a * std::pow(10.0, d)) >= 10000.0) --d;
    return std::max(0, d);
}

LicenceFigures licence_figures(const ArrayState& st, const Licence& lic) {
    LicenceFigures f;
    LicResult r = make_licensed(pattern_input(st, lic, false));
    if (!r.ok) {
        f.why = r.error;
        return f;
    }
    // make_licensed counts a licence without k as a success, but a report has no figures to show
    // for it.
    if (r.p.k_from == KFrom::None) {
        f.why = "no licensed RMS and no power";
        return f;
    }
    // Only the RMS figures are wanted, so a step of 360 keeps the table to a single row.
    Tabulation t = tabulate(r.p, 0.0, 360.0);
    f.ok = true;
    f.k_from = r.p.k_from;
    f.k = r.p.k;
    f.rms_th = t.rms_th;
    f.rss = r.p.rss;
    f.q = r.p.q0;
    f.rms_std = t.rms_std;
    f.rms_aug = t.rms_aug;
    return f;
}

}  // namespace darock
