#include "insight/envelope.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <utility>

#include "analysis/vector_calc.h"
#include "shell/array_state.h"

namespace darock {

namespace {

using Cplx = std::complex<double>;
constexpr double kRad = ArrayState::rad;

// What one tower can contribute at one point: every phasor r * e^(i theta) with r in
// [lo, hi] and theta within w of c, an annular sector. A negative base field ratio is
// the same sector turned half a turn.
//
// Angles are radians here, each taken once from the program's degrees by dividing by
// rad like the vector routine does. Degrees cannot be wrapped by 360 before that: with
// the stored rad, 360 degrees is not exactly a full turn, and a wrapped angle would give
// a field off by parts in 1e10.
struct Sector {
    double c = 0.0;  // radians
    double lo = 0.0;
    double hi = 0.0;
};

constexpr double kPi = 3.14159265358979323846;

Cplx polar(double r, double a) { return {r * std::cos(a), r * std::sin(a)}; }

// The difference of two angles, brought into [-pi, pi].
double wrap_pi(double d) { return std::remainder(d, 2.0 * kPi); }

std::vector<Sector> sectors(const ArrayState& st, int m, double fld_tol) {
    std::vector<Sector> s;
    for (int t = 1; t <= st.towers; ++t) {
        // The term's phase as the vector routine forms it, with no adjustment.
        double c = (st.sp[t] * std::cos((st.az[t] - st.mp_az[m]) / kRad) + st.ph[t]) / kRad;
        double f = st.fld[t];
        if (f < 0.0) {
            f = -f;
            c += kPi;
        }
        s.push_back({c, std::max(0.0, f * (1.0 - fld_tol)), f * (1.0 + fld_tol)});
    }
    return s;
}

// The greatest projection of the whole box on the direction a: each tower on
// its own turns its phase as near to a as its window allows, and takes its largest field
// when the projection is positive, its smallest when it is negative.
double support(const std::vector<Sector>& s, double w, double a) {
    double sum = 0.0;
    for (const Sector& q : s) {
        double d = wrap_pi(a - q.c);
        double cs = std::cos(d - std::clamp(d, -w, w));
        sum += cs * (cs > 0.0 ? q.hi : q.lo);
    }
    return sum;
}

// |E| = max over a of (the projection of E on a), and the maximum of a maximum may be
// taken in either order, so max |E| over the box is max over a of support(a): a search
// in one variable instead of twelve. support() is smooth where it peaks (its only kinks
// are where a tower's projection changes sign, and they bend upwards), so a scan every
// half degree misses the peak by at most sum(hi) * (0.0087 rad)^2 / 8, about 1e-5 of
// the sum of the fields, and a golden-section search about the best local peaks of the
// scan closes even that.
double max_field(const std::vector<Sector>& s, double w) {
    constexpr int kScan = 720;
    constexpr double kStep = 2.0 * kPi / kScan;
    std::vector<double> g(kScan);
    for (int k = 0; k < kScan; ++k) g[k] = support(s, w, k * kStep);
    std::vector<std::pair<double, int>> peaks;
    for (int k = 0; k < kScan; ++k) {
        double prev = g[(k + kScan - 1) % kScan], next = g[(k + 1) % kScan];
        if (g[k] >= prev && g[k] >= next) peaks.push_back({g[k], k});
    }
    std::sort(peaks.begin(), peaks.end(), std::greater<>());
    double best = *std::max_element(g.begin(), g.end());
    const double phi = (std::sqrt(5.0) - 1.0) / 2.0;
    for (size_t i = 0; i < peaks.size() && i < 4; ++i) {
        double a = peaks[i].second * kStep - kStep, b = peaks[i].second * kStep + kStep;
        double x1 = b - phi * (b - a), x2 = a + phi * (b - a);
        double f1 = support(s, w, x1), f2 = support(s, w, x2);
        for (int it = 0; it < 60; ++it) {
            if (f1 < f2) {
                a = x1;
                x1 = x2;
                f1 = f2;
                x2 = a + phi * (b - a);
                f2 = support(s, w, x2);
            } else {
                b = x2;
                x2 = x1;
                f2 = f1;
                x1 = b - phi * (b - a);
                f1 = support(s, w, x1);
            }
        }
        best = std::max({best, f1, f2});
    }
    return std::max(best, 0.0);
}

// The point of a tower's sector nearest to p. Inside the angular window the nearest point
// lies on p's own ray, clamped to the sector's radii; outside it, it lies on one of the two
// straight edges (an arc's nearest point to a point beyond its ends is an end).
Cplx nearest(const Sector& q, double w, Cplx p) {
    if (q.hi == 0.0) return {0.0, 0.0};
    double r = std::abs(p);
    if (r == 0.0) return polar(q.lo, q.c);
    double d = wrap_pi(std::arg(p) - q.c);
    if (std::abs(d) <= w) return p * (std::clamp(r, q.lo, q.hi) / r);
    Cplx best{};
    double best_d = std::numeric_limits<double>::infinity();
    for (double edge : {q.c - w, q.c + w}) {
        Cplx u = polar(1.0, edge);
        double proj = p.real() * u.real() + p.imag() * u.imag();
        Cplx cand = u * std::clamp(proj, q.lo, q.hi);
        double dist = std::norm(cand - p);
        if (dist < best_d) {
            best_d = dist;
            best = cand;
        }
    }
    return best;
}

// The least |E| has no such shortcut: the box of phasors is not convex. It is found by a
// coarse grid over every tower's sector (field ratios at the two limits and the base,
// phases at the two limits and the base, so every vertex of the box is among them), and
// then a local descent from the best grid points: tower by tower, each tower's phasor is
// replaced by the point of its sector nearest to minus the sum of the others, an exact
// minimisation in that tower's two values, until a whole round gains nothing.
double min_field(const std::vector<Sector>& s, double w) {
    const size_t n = s.size();
    if (n == 0) return 0.0;
    constexpr int kLevels = 3;
    constexpr int kPerTower = kLevels * kLevels;
    std::vector<std::array<Cplx, kPerTower>> grid(n);
    for (size_t t = 0; t < n; ++t) {
        const double radii[kLevels] = {s[t].lo, (s[t].lo + s[t].hi) / 2.0, s[t].hi};
        const double angles[kLevels] = {s[t].c - w, s[t].c, s[t].c + w};
        for (int i = 0; i < kLevels; ++i)
            for (int j = 0; j < kLevels; ++j) grid[t][i * kLevels + j] = polar(radii[i], angles[j]);
    }

    // The best few grid points, by |E|^2, with the choice made for each tower.
    constexpr size_t kStarts = 12;
    std::vector<std::pair<double, std::vector<int>>> starts;
    std::vector<int> pick(n);
    auto walk = [&](auto&& self, size_t t, Cplx sum) -> void {
        if (t == n) {
            double v = std::norm(sum);
            if (starts.size() < kStarts || v < starts.back().first) {
                if (starts.size() == kStarts) starts.pop_back();
                auto at = std::upper_bound(starts.begin(), starts.end(), v,
                                           [](double x, const auto& e) { return x < e.first; });
                starts.insert(at, {v, pick});
            }
            return;
        }
        for (int k = 0; k < kPerTower; ++k) {
            pick[t] = k;
            self(self, t + 1, sum + grid[t][k]);
        }
    };
    walk(walk, 0, {0.0, 0.0});

    double scale = 0.0;
    for (const Sector& q : s) scale += q.hi;
    const double tiny = 1e-15 * scale * scale;
    double best = std::numeric_limits<double>::infinity();
    std::vector<Cplx> e(n);
    for (const auto& start : starts) {
        for (size_t t = 0; t < n; ++t) e[t] = grid[t][start.second[t]];
        double prev = start.first;
        for (int sweep = 0; sweep < 500; ++sweep) {
            Cplx sum{};
            for (const Cplx& x : e) sum += x;
            for (size_t t = 0; t < n; ++t) {
                Cplx rest = sum - e[t];
                e[t] = nearest(s[t], w, -rest);
                sum = rest + e[t];
            }
            double v = std::norm(sum);
            if (prev - v <= tiny) {
                prev = std::min(prev, v);
                break;
            }
            prev = v;
        }
        best = std::min(best, prev);
    }
    return std::sqrt(best);
}

double round_tenth(double v) { return std::round(v * 10.0); }

}  // namespace

FieldRange field_extremes(const ArrayState& st, int m, double fld_tol, double ph_tol) {
    std::vector<Sector> s = sectors(st, m, fld_tol);
    const double w = ph_tol / kRad;
    return {min_field(s, w), max_field(s, w)};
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
    for (int m : env.data.mps) {
        EnvPoint p;
        p.mp = m;
        p.ref = resultant(neutral, m);
        p.field = field_extremes(st, m, fld_tol, ph_tol);
        p.lo_pct = p.ref > 0.0 ? 100.0 * p.field.lo / p.ref : nan;
        p.hi_pct = p.ref > 0.0 ? 100.0 * p.field.hi / p.ref : nan;
        p.have_reading = st.have_reading[m];
        p.reading_pct = p.have_reading && st.mp_fld[m] > 0.0
                            ? 100.0 * st.reading[m] / st.mp_fld[m]
                            : nan;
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
