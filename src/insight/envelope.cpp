#include "insight/envelope.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <random>
#include <utility>

#include "analysis/phasor.h"
#include "analysis/vector_calc.h"
#include "model/array_state.h"

namespace darock {

namespace {

using Cplx = std::complex<double>;
constexpr double kRad = ArrayState::rad;
constexpr double kPi = std::numbers::pi;

Cplx polar(double r, double a) {
    return {r * std::cos(a), r * std::sin(a)};
}

double dot(Cplx a, Cplx b) {
    return a.real() * b.real() + a.imag() * b.imag();
}

// What one tower can contribute at one point: every phasor r * e^(i theta) with r in
// [lo, hi] and theta within w of c, an annular sector. A negative base field ratio is
// the same sector turned half a turn.
//
// Angles are radians here, each taken once from the program's degrees by dividing by
// rad like the vector routine does. Degrees cannot be wrapped by 360 before that: with
// the stored rad, 360 degrees is not exactly a full turn, and a wrapped angle would give
// a field off by parts in 1e10. The searches below work with unit phasors instead of
// angles, so that their inner loops need no trigonometry.
struct Sector {
    double c = 0.0;  // radians
    double lo = 0.0;
    double hi = 0.0;
    Cplx u;        // e^(i c)
    Cplx edge[2];  // e^(i (c - w)) and e^(i (c + w))
};

// Every tower's sector at one point, with the half-width w of the phase window.
struct Box {
    std::vector<Sector> s;
    double w = 0.0;
    double cw = 1.0, sw = 0.0;  // cos w and sin w; cw is -1 for a window of a whole turn
    double scale = 0.0;         // the sum of the largest fields
};

Box make_box(const ArrayState& st, int m, double fld_tol, double w) {
    Box b;
    b.w = w;
    b.cw = w >= kPi ? -1.0 : std::cos(w);
    b.sw = w >= kPi ? 0.0 : std::sin(w);
    for (int t = 1; t <= st.towers; ++t) {
        // The term's phase as the vector routine forms it, with no adjustment.
        double c = term_phase(st.sp[t], st.az[t], st.ph[t], st.mp_az[m]) / kRad;
        double f = st.fld[t];
        if (f < 0.0) {
            f = -f;
            c += kPi;
        }
        Sector q{c,
                 std::max(0.0, f * (1.0 - fld_tol)),
                 f * (1.0 + fld_tol),
                 polar(1.0, c),
                 {polar(1.0, c - w), polar(1.0, c + w)}};
        b.scale += q.hi;
        b.s.push_back(q);
    }
    return b;
}

// The point of a tower's sector with the greatest projection on the unit direction d: its
// phase turned as near to d as the window allows, its field the largest when that
// projection is positive and the smallest when it is not. When d lies outside the window
// the nearer edge is the one on d's side of c.
Cplx extreme(const Box& b, const Sector& q, Cplx d) {
    if (dot(d, q.u) >= b.cw) return d * q.hi;
    const Cplx e = q.edge[dot(d, q.u * Cplx{0.0, 1.0}) >= 0.0 ? 1 : 0];
    return e * (dot(d, e) > 0.0 ? q.hi : q.lo);
}

// The greatest projection of the whole box on the unit direction d, each tower on its
// own at its extreme point: cos(|angle to d| - w) is cos * cw + |sin| * sw.
double support(const Box& b, Cplx d) {
    double sum = 0.0;
    for (const Sector& q : b.s) {
        double cs = dot(d, q.u);
        cs = cs >= b.cw
                 ? 1.0
                 : cs * b.cw + std::abs(q.u.real() * d.imag() - q.u.imag() * d.real()) * b.sw;
        sum += cs * (cs > 0.0 ? q.hi : q.lo);
    }
    return sum;
}

// The greatest value of f, a function of a unit direction, and where its best few local
// peaks lie. A scan every half degree, then a golden-section search about each of the
// best local peaks of the scan. f must be smooth where it peaks or have a kink that
// points upwards there; the golden-section search closes on either.
struct Peaks {
    double best = 0.0;
    std::vector<Cplx> at;  // the directions of the refined peaks, best first
};

constexpr int kScan = 720;
constexpr double kStep = 2.0 * kPi / kScan;

const std::array<Cplx, kScan>& scan_directions() {
    static const std::array<Cplx, kScan> dirs = [] {
        std::array<Cplx, kScan> d;
        for (int k = 0; k < kScan; ++k) d[k] = polar(1.0, k * kStep);
        return d;
    }();
    return dirs;
}

template <class F>
Peaks peaks(F f) {
    constexpr size_t kRefined = 4;
    const auto& dirs = scan_directions();
    std::array<double, kScan> g;
    for (int k = 0; k < kScan; ++k) g[k] = f(dirs[k]);
    std::vector<std::pair<double, int>> top;
    for (int k = 0; k < kScan; ++k) {
        double prev = g[(k + kScan - 1) % kScan], next = g[(k + 1) % kScan];
        if (g[k] >= prev && g[k] >= next) top.push_back({g[k], k});
    }
    std::sort(top.begin(), top.end(), std::greater<>());
    Peaks p;
    p.best = *std::max_element(g.begin(), g.end());
    std::vector<std::pair<double, double>> found;
    auto fa = [&](double a) { return f(polar(1.0, a)); };
    const double phi = (std::sqrt(5.0) - 1.0) / 2.0;
    for (size_t i = 0; i < top.size() && i < kRefined; ++i) {
        double a = top[i].second * kStep - kStep, b = top[i].second * kStep + kStep;
        double x1 = b - phi * (b - a), x2 = a + phi * (b - a);
        double f1 = fa(x1), f2 = fa(x2);
        for (int it = 0; it < 60; ++it) {
            if (f1 < f2) {
                a = x1;
                x1 = x2;
                f1 = f2;
                x2 = a + phi * (b - a);
                f2 = fa(x2);
            } else {
                b = x2;
                x2 = x1;
                f2 = f1;
                x1 = b - phi * (b - a);
                f1 = fa(x1);
            }
        }
        found.push_back(f1 >= f2 ? std::pair{f1, x1} : std::pair{f2, x2});
        p.best = std::max(p.best, found.back().first);
    }
    std::sort(found.begin(), found.end(), std::greater<>());
    for (const auto& pk : found) p.at.push_back(polar(1.0, pk.second));
    return p;
}

// |E| = max over a of (the projection of E on a), and the maximum of a maximum may be
// taken in either order, so max |E| over the box is max over a of support(a): a search
// in one variable instead of twelve. support() is smooth where it peaks (its only kinks
// are where a tower's projection changes sign, and they bend upwards), so a scan every
// half degree misses the peak by at most sum(hi) * (0.0087 rad)^2 / 8, about 1e-5 of
// the sum of the fields, and the golden-section search closes even that.
double max_field(const Box& b) {
    return std::max(peaks([&](Cplx d) { return support(b, d); }).best, 0.0);
}

// The point of a tower's sector nearest to p. Inside the angular window the nearest point
// lies on p's own ray, clamped to the sector's radii; outside it, it lies on the straight
// edge on p's side (an arc's nearest point to a point beyond its ends is an end, and the
// edge at the smaller angle from p is the nearer).
Cplx nearest(const Box& b, const Sector& q, Cplx p) {
    if (q.hi == 0.0) return {0.0, 0.0};
    double r = std::abs(p);
    if (r == 0.0) return q.u * q.lo;
    if (dot(p, q.u) >= r * b.cw) return p * (std::clamp(r, q.lo, q.hi) / r);
    const Cplx e = q.edge[dot(p, q.u * Cplx{0.0, 1.0}) >= 0.0 ? 1 : 0];
    return e * std::clamp(dot(p, e), q.lo, q.hi);
}

// Tower by tower, each tower's phasor is replaced by the point of its sector nearest to
// minus the sum of the others, an exact minimisation in that tower's two values, until a
// whole round gains nothing. Returns |E|^2 at the end; e holds the setting.
double descend(const Box& b, std::vector<Cplx>& e, double tiny) {
    Cplx sum{};
    for (const Cplx& x : e) sum += x;
    double prev = std::norm(sum);
    for (int sweep = 0; sweep < 500 && prev > tiny; ++sweep) {
        for (size_t t = 0; t < b.s.size(); ++t) {
            Cplx rest = sum - e[t];
            e[t] = nearest(b, b.s[t], -rest);
            sum = rest + e[t];
        }
        double v = std::norm(sum);
        if (prev - v <= tiny) {
            prev = std::min(prev, v);
            break;
        }
        prev = v;
    }
    return prev;
}

// The least |E| has no shortcut like the greatest: the set of sums is not convex. But it
// is nearly so. Each tower's sector is convex but for its inner arc, whose chord lies at
// most lo * (1 - cos w) inside it, 0.14 % of the field at 3 degrees, and the sum of such
// sets has, as far as |E| can tell, one basin. So a descent from a handful of starts
// finds the least |E|:
//  - the settings where the convex hull of the set comes nearest the origin. The hull's
//    distance from the origin is the greatest, over directions d, of the least projection
//    of the box on d, -support(-d): a search in one angle like the greatest |E|, and a
//    lower bound of the least |E|. When a descent reaches it, no other start can do
//    better, and the search stops there;
//  - the best few vertices of the box (every field at a limit and every phase at a limit);
//  - the base setting, and a few settings drawn at random (the same ones every time).
// When the origin lies within the set, a descent closes on it: the least |E| is 0.
double min_field(const Box& b) {
    const size_t n = b.s.size();
    if (n == 0) return 0.0;
    const double tiny = 1e-15 * b.scale * b.scale;

    const Peaks hull = peaks([&](Cplx d) { return -support(b, -d); });
    const double bound = std::max(0.0, hull.best) + 1e-12 * b.scale;
    const double reached = bound * bound;

    std::vector<std::vector<Cplx>> starts;
    for (Cplx d : hull.at) {
        std::vector<Cplx> e(n);
        for (size_t t = 0; t < n; ++t) e[t] = extreme(b, b.s[t], -d);
        starts.push_back(std::move(e));
    }

    // The vertices, 4^n of them (4096 for six towers), by |E|^2; the best few are kept.
    auto vertex = [&](size_t t, unsigned k) {
        return b.s[t].edge[k >> 1] * (k & 1 ? b.s[t].hi : b.s[t].lo);
    };
    constexpr size_t kVertices = 4;
    std::vector<std::pair<double, unsigned>> best_vertices;
    auto walk = [&](auto&& self, size_t t, unsigned code, Cplx sum) -> void {
        if (t == n) {
            double v = std::norm(sum);
            if (best_vertices.size() < kVertices || v < best_vertices.back().first) {
                if (best_vertices.size() == kVertices) best_vertices.pop_back();
                auto at = std::upper_bound(best_vertices.begin(), best_vertices.end(), v,
                                           [](double x, const auto& bv) { return x < bv.first; });
                best_vertices.insert(at, {v, code});
            }
            return;
        }
        for (unsigned k = 0; k < 4; ++k) self(self, t + 1, code | k << (2 * t), sum + vertex(t, k));
    };
    walk(walk, 0, 0u, {0.0, 0.0});
    for (const auto& bv : best_vertices) {
        std::vector<Cplx> e(n);
        for (size_t t = 0; t < n; ++t) e[t] = vertex(t, bv.second >> (2 * t) & 3u);
        starts.push_back(std::move(e));
    }

    std::vector<Cplx> base(n);
    for (size_t t = 0; t < n; ++t) base[t] = b.s[t].u * ((b.s[t].lo + b.s[t].hi) / 2.0);
    starts.push_back(base);
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    constexpr int kRandom = 4;
    for (int k = 0; k < kRandom; ++k) {
        std::vector<Cplx> e(n);
        for (size_t t = 0; t < n; ++t) {
            const Sector& q = b.s[t];
            e[t] = polar(q.lo + (q.hi - q.lo) * u(rng), q.c + b.w * (2.0 * u(rng) - 1.0));
        }
        starts.push_back(std::move(e));
    }

    double best = std::numeric_limits<double>::infinity();
    for (std::vector<Cplx>& e : starts) {
        best = std::min(best, descend(b, e, tiny));
        if (best <= reached) break;
    }
    return std::sqrt(best);
}

double round_tenth(double v) {
    return std::round(v * 10.0);
}

}  // namespace

FieldRange field_extremes(const ArrayState& st, int m, double fld_tol, double ph_tol) {
    const Box b = make_box(st, m, fld_tol, ph_tol / kRad);
    return {min_field(b), max_field(b)};
}

Envelope tol_envelope(const ArrayState& st, double fld_tol, double ph_tol) {
    Envelope env;
    env.data = check_data(st);
    env.fld_tol = fld_tol;
    env.ph_tol = ph_tol;
    if (!env.data.ok) return env;
    ArrayState neutral = st;
    for (int t = 1; t <= st.towers; ++t) {
        neutral.delta_fld[t] = 1.0;
        neutral.delta_ph[t] = 0.0;
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A point on a null of the pattern has no reference, so no percentages.
    const double peak = pattern_peak(neutral);
    for (int m : env.data.mps) {
        EnvPoint p;
        p.mp = m;
        p.ref = unless_null(resultant(neutral, m), peak);
        p.field = field_extremes(st, m, fld_tol, ph_tol);
        p.lo_pct = p.ref > 0.0 ? 100.0 * p.field.lo / p.ref : nan;
        p.hi_pct = p.ref > 0.0 ? 100.0 * p.field.hi / p.ref : nan;
        p.have_reading = st.have_reading[m];
        p.reading_pct =
            p.have_reading && st.mp_fld[m] > 0.0 ? 100.0 * st.reading[m] / st.mp_fld[m] : nan;
        // Compared as the view prints them, to 0.1 %: the verdict never contradicts the
        // figures beside it, and a reading on the very edge, within the accuracy of the
        // search, is not called impossible.
        if (!std::isnan(p.reading_pct) && !std::isnan(p.lo_pct))
            p.outside = round_tenth(p.reading_pct) < round_tenth(p.lo_pct) ||
                        round_tenth(p.reading_pct) > round_tenth(p.hi_pct);
        env.points.push_back(p);
    }
    return env;
}

}  // namespace darock
