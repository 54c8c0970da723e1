#include "insight/solver_fit.h"

#include <Eigen/Dense>
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "insight/pattern.h"

namespace darock {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kMaxRounds = 4;
// Steps of one Levenberg-Marquardt search. Readings a drifted control can explain settle
// in a few dozen; readings far from anything the array can give (a fault, or a typing
// slip) only creep, and more steps would not make their answer any more meaningful.
constexpr int kMaxIter = 100;
constexpr int kHopIter = 40;  // steps of a search from a hop, before it shows promise

// The fit's vectors and matrices are at most 10 long (10 monitoring points, 10 unknowns)
// and the search makes many of them: a fixed largest size keeps them on the stack.
inline constexpr int kMaxDim = std::max(kMaxMps, 2 * (kMaxTowers - 1));
using Vec = Eigen::Matrix<double, Eigen::Dynamic, 1, 0, kMaxDim, 1>;
using Mat = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, 0, kMaxDim, kMaxDim>;

// The fit's unknowns, two per tower 2 to T: x[2k] = ln of the field factor, x[2k+1] =
// the phase adjustment in radians, k = t - 2. The log of the factor keeps it positive
// and makes the problem nearer to linear; radians keep both kinds of column on a scale.
struct Problem {
    int towers = 0;
    int n = 0;                                                           // unknowns
    std::vector<std::array<std::complex<double>, kMaxTowers + 1>> term;  // [mp][t], t 1..T
    std::vector<double> target;  // ln(reading / mp_fld) + ln(e_fld): what ln|E(x)| should be
};

// Residuals r = target - ln|E(x)| and, when J is given, J = dr/dx. False when a field
// vanishes (the log has no value) or a number runs away.
bool eval(const Problem& p, const Vec& x, Vec& r, Mat* J) {
    int m = static_cast<int>(p.target.size());
    r.setZero(m);
    if (J) J->setZero(m, p.n);
    // Each tower's adjustment as one complex factor, the same at every point.
    std::complex<double> adj[kMaxTowers + 1], c[kMaxTowers + 1];
    for (int t = 2; t <= p.towers; ++t) {
        int k = 2 * (t - 2);
        adj[t] = std::polar(std::exp(x[k]), x[k + 1]);
        if (!std::isfinite(adj[t].real()) || !std::isfinite(adj[t].imag())) return false;
    }
    for (int i = 0; i < m; ++i) {
        std::complex<double> e = p.term[i][1];
        c[1] = e;
        for (int t = 2; t <= p.towers; ++t) {
            c[t] = p.term[i][t] * adj[t];
            e += c[t];
        }
        double e2 = std::norm(e);
        if (!(e2 > 0.0) || !std::isfinite(e2)) return false;
        r[i] = p.target[i] - 0.5 * std::log(e2);
        if (J) {
            // d ln|E| / d ln(factor) = Re(c conj E) / |E|^2, d ln|E| / d phase =
            // -Im(c conj E) / |E|^2; the residual has the opposite signs.
            for (int t = 2; t <= p.towers; ++t) {
                std::complex<double> z = c[t] * std::conj(e);
                int k = 2 * (t - 2);
                (*J)(i, k) = -z.real() / e2;
                (*J)(i, k + 1) = z.imag() / e2;
            }
        }
    }
    return true;
}

double cost_of(const Vec& r) {
    return r.squaredNorm();
}

// Levenberg-Marquardt over the unknowns listed in `free` (the others stay as in x), for
// at most max_iter steps. Returns the final cost; x holds the minimum found.
double levenberg_marquardt(const Problem& p, Vec& x, const std::vector<int>& free,
                           int max_iter = kMaxIter) {
    Vec r;
    Mat J;
    if (!eval(p, x, r, &J)) return INFINITY;
    double cost = cost_of(r);
    double lambda = 1e-3;
    size_t nf = free.size();
    // Readings that no setting explains exactly leave a floor under the cost, and the
    // search can creep along it for hundreds of steps: it stops once 20 steps together
    // have gained less than a part in a million of the cost. An exact answer is not
    // cut short, as there the cost keeps falling by orders of magnitude.
    double cost_before = cost;
    for (int iter = 0; iter < max_iter && cost > 1e-32; ++iter) {
        if (iter > 0 && iter % 20 == 0) {
            if (cost_before - cost <= 1e-6 * cost_before) break;
            cost_before = cost;
        }
        Mat jf(r.size(), nf);
        for (size_t u = 0; u < nf; ++u) jf.col(u) = J.col(free[u]);
        Mat a = jf.transpose() * jf;
        Vec g = jf.transpose() * r;
        double maxdiag = nf ? a.diagonal().maxCoeff() : 0.0;
        if (!(maxdiag > 0.0)) break;  // no control moves any reading
        bool accepted = false;
        double step = 0.0;
        while (lambda < 1e16) {
            Mat damped = a;
            for (size_t u = 0; u < nf; ++u)
                damped(u, u) += lambda * std::max(a(u, u), 1e-12 * maxdiag);
            // The damped matrix is symmetric and positive definite unless the step is
            // singular to working precision, which shows as a non-finite step.
            Vec d = damped.ldlt().solve(-g);
            Vec xn = x;
            Vec rn;
            Mat Jn;
            if (d.allFinite()) {
                for (size_t u = 0; u < nf; ++u) xn[free[u]] += d[u];
                // The Jacobian only of a step that is taken: most trials are refused.
                if (eval(p, xn, rn, nullptr) && cost_of(rn) < cost && eval(p, xn, rn, &Jn)) {
                    step = d.cwiseAbs().maxCoeff();
                    double gain = cost - cost_of(rn);
                    x = xn;
                    r = rn;
                    J = Jn;
                    cost = cost_of(rn);
                    lambda = std::max(lambda / 3.0, 1e-15);
                    accepted = true;
                    if (gain <= 1e-15 * cost) step = 0.0;
                    break;
                }
            }
            lambda *= 4.0;
        }
        if (!accepted || step < 1e-13) break;
    }
    return cost;
}

double wrap_pi(double q) {
    q = std::remainder(q, 2.0 * kPi);
    return q <= -kPi ? q + 2.0 * kPi : q;
}

double norm_from_neutral(const Vec& x) {
    double s = 0.0;
    for (Eigen::Index k = 0; k < x.size(); ++k) {
        double v = (k % 2) ? wrap_pi(x[k]) : x[k];
        s += v * v;
    }
    return s;
}

// Fits control k alone: a coarse scan over its range, so that the search starts in the
// right valley, then Levenberg-Marquardt. x comes back with that control set.
double fit_single(const Problem& p, int k, Vec& x) {
    x.setZero(p.n);
    Vec r;
    double best = INFINITY, best_v = 0.0;
    bool phase = k % 2 == 1;
    int steps = phase ? 180 : 160;
    for (int s = 0; s <= steps; ++s) {
        // Phase -180 to +180 degrees in 2-degree steps; factor 0.2 to 5 on a log scale.
        double v = phase ? -kPi + 2.0 * kPi * s / steps
                         : std::log(0.2) + (std::log(5.0) - std::log(0.2)) * s / steps;
        x[k] = v;
        if (eval(p, x, r, nullptr) && cost_of(r) < best) {
            best = cost_of(r);
            best_v = v;
        }
    }
    // Neutral itself, so that a control that moves nothing stays neutral.
    x[k] = 0.0;
    if (eval(p, x, r, nullptr) && cost_of(r) <= best) {
        best = cost_of(r);
        best_v = 0.0;
    }
    x[k] = best_v;
    return levenberg_marquardt(p, x, {k});
}

// True when cost c is as good as the best cost: the readings cannot choose between the
// two answers.
bool as_good(double c, double best) {
    return c <= best + std::max(1e-20, 1e-6 * best);
}

// The full fit from many starts. The cost has local minima, often a few degrees from
// the answer along a narrow valley where one tower's phase trades against another's, so
// one start is not enough; and with as many readings as unknowns several answers can
// explain the readings exactly. First from neutral, from each single-control answer and
// from all of them together; then from neutral and, in rounds, from the answer so far
// (the best, nearest neutral among equally good ones) with one tower's phase moved by
// each of kHops degrees, until a round finds neither a clearly better answer nor an
// equally good one nearer neutral. Every minimum found is returned with its cost.
std::vector<std::pair<double, Vec>> full_fit_starts(const Problem& p,
                                                    const std::vector<Vec>& singles) {
    std::vector<int> all(p.n);
    for (int k = 0; k < p.n; ++k) all[k] = k;
    std::vector<std::pair<double, Vec>> found;
    double best = INFINITY;
    // A search from a hop goes on only when it is near the best so far after kHopIter
    // steps: most hops fall back into a valley already known, some creep for hundreds of
    // steps along a flat one, and the time for one solve must stay small.
    auto run = [&](Vec x, bool hop = false) {
        double c = levenberg_marquardt(p, x, all, hop ? kHopIter : kMaxIter);
        if (hop && std::isfinite(c) && c < 4.0 * best + 1e-24) c = levenberg_marquardt(p, x, all);
        if (!std::isfinite(c)) return;
        found.push_back({c, x});
        best = std::min(best, c);
    };
    // The answer the next round starts from, and its distance from neutral.
    auto chosen = [&](Vec& x) {
        double near = INFINITY;
        for (const auto& [c, fx] : found)
            if (as_good(c, best) && norm_from_neutral(fx) < near) {
                near = norm_from_neutral(fx);
                x = fx;
            }
        return near;
    };
    run(Vec::Zero(p.n));
    Vec together = Vec::Zero(p.n);
    for (int k = 0; k < p.n; ++k) {
        run(singles[k]);
        together[k] = singles[k][k];
    }
    run(together);
    if (!std::isfinite(best)) return found;
    static constexpr double kHops[] = {-40.0, -15.0, -5.0, 5.0, 15.0, 40.0};
    Vec from;
    chosen(from);
    auto hops_from = [&](const Vec& base) {
        for (int k = 1; k < p.n; k += 2)
            for (double h : kHops) {
                Vec x = base;
                x[k] += h / ArrayState::rad;
                run(x, true);
            }
    };
    // Near neutral first: of equally good answers the one nearest neutral is wanted, and
    // the search from neutral itself may have run off to a farther one.
    if (norm_from_neutral(from) > 0.0) hops_from(Vec::Zero(p.n));
    double near = chosen(from);
    for (int round = 0; round < kMaxRounds; ++round) {
        double before = best;
        hops_from(from);
        double was = near;
        near = chosen(from);
        // An answer that explains the readings to a part in 1e8 cannot be bettered.
        bool better = best < before * (1.0 - 1e-3) && best > 1e-16 * p.target.size();
        if (!better && !(near < was - 1e-9)) break;
    }
    return found;
}

}  // namespace

SolverResult solve_readings(const ArrayState& st) {
    SolverResult res;
    for (int t = 1; t <= kMaxTowers; ++t) res.delta_fld[t] = 1.0;
    int T = st.towers;
    Problem p;
    p.towers = T;
    p.n = T >= 2 ? 2 * (T - 1) : 0;
    res.unknowns = p.n;
    for (int m = 1; m <= st.mps; ++m) {
        if (st.mp_dat[m] != 0 || !st.have_reading[m]) continue;
        if (!(st.e_fld[m] > 0.0) || !(st.mp_fld[m] > 0.0) || !(st.reading[m] > 0.0)) continue;
        std::array<std::complex<double>, kMaxTowers + 1> row{};
        for (int t = 1; t <= T; ++t) row[t] = tower_term(st, t, st.mp_az[m], Towers::Reference);
        p.term.push_back(row);
        p.target.push_back(std::log(st.reading[m] / st.mp_fld[m]) + std::log(st.e_fld[m]));
    }
    int nr = static_cast<int>(p.target.size());
    res.readings = nr;
    if (nr == 0 || T < 2) return res;

    Vec x0 = Vec::Zero(p.n), r;
    if (eval(p, x0, r, nullptr)) res.rms_neutral = std::sqrt(cost_of(r) / nr);

    // Every control alone.
    std::vector<Vec> singles(p.n);
    std::vector<double> single_rms(p.n, INFINITY);
    for (int k = 0; k < p.n; ++k) {
        double c = fit_single(p, k, singles[k]);
        single_rms[k] = std::sqrt(c / nr);
    }
    int kb = 0;
    for (int k = 1; k < p.n; ++k)
        if (single_rms[k] < single_rms[kb]) kb = k;
    if (std::isfinite(single_rms[kb])) {
        res.have_best = true;
        res.best.tower = kb / 2 + 2;
        res.best.phase = kb % 2 == 1;
        double v = singles[kb][kb];
        res.best.value = res.best.phase ? wrap_pi(v) * ArrayState::rad : std::exp(v);
        res.best.rms = single_rms[kb];
        for (int k = 0; k < p.n; ++k)
            if (k != kb && single_rms[k] - single_rms[kb] < 5e-5) ++res.ties;
    }

    if (nr < p.n) {
        res.status = FitStatus::TooFew;
        return res;
    }

    // The full fit, by Levenberg-Marquardt from several starts (see full_fit_starts); of
    // the answers that explain the readings equally well, the one nearest neutral (the
    // smallest change of the array) is taken.
    std::vector<std::pair<double, Vec>> found = full_fit_starts(p, singles);
    double best_cost = INFINITY;
    for (const auto& f : found) best_cost = std::min(best_cost, f.first);
    if (!std::isfinite(best_cost)) {
        res.status = FitStatus::Singular;
        return res;
    }
    Vec best_x;
    double near = INFINITY;
    for (const auto& [c, x] : found) {
        if (as_good(c, best_cost) && norm_from_neutral(x) < near) {
            near = norm_from_neutral(x);
            best_x = x;
        }
    }

    // Rank at the answer: when the smallest singular value of the Jacobian is a
    // millionth of the largest, some mix of controls moves no reading, and the readings
    // cannot tell those controls apart.
    Mat J;
    eval(p, best_x, r, &J);
    Vec sv = Eigen::JacobiSVD<Mat>(J).singularValues();
    if (!(sv[0] > 0.0) || sv[p.n - 1] <= 1e-6 * sv[0]) {
        res.status = FitStatus::Singular;
        return res;
    }

    res.status = FitStatus::Ok;
    res.rms = std::sqrt(best_cost / nr);
    for (int t = 2; t <= T; ++t) {
        int k = 2 * (t - 2);
        res.delta_fld[t] = std::exp(best_x[k]);
        res.delta_ph[t] = wrap_pi(best_x[k + 1]) * ArrayState::rad;
    }
    return res;
}

}  // namespace darock
