#include "insight/solver_fit.h"

#include <Eigen/Dense>
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <initializer_list>
#include <numbers>
#include <vector>

#include "analysis/vector_calc.h"
#include "console/console.h"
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
// With `box`, every step is held inside it (the steps are clamped to the limits).
struct Box {
    Vec lo, hi;
    void clamp(Vec& x) const { x = x.cwiseMax(lo).cwiseMin(hi); }
};

double levenberg_marquardt(const Problem& p, Vec& x, const std::vector<int>& free,
                           int max_iter = kMaxIter, const Box* box = nullptr) {
    if (box) box->clamp(x);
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
                if (box) {
                    box->clamp(xn);
                    d = Vec::Zero(nf);
                    for (size_t u = 0; u < nf; ++u) d[u] = xn[free[u]] - x[free[u]];
                }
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
                                                    const std::vector<Vec>& singles,
                                                    const Box* box = nullptr) {
    std::vector<int> all(p.n);
    for (int k = 0; k < p.n; ++k) all[k] = k;
    std::vector<std::pair<double, Vec>> found;
    double best = INFINITY;
    // A search from a hop goes on only when it is near the best so far after kHopIter
    // steps: most hops fall back into a valley already known, some creep for hundreds of
    // steps along a flat one, and the time for one solve must stay small.
    auto run = [&](Vec x, bool hop = false) {
        double c = levenberg_marquardt(p, x, all, hop ? kHopIter : kMaxIter, box);
        if (hop && std::isfinite(c) && c < 4.0 * best + 1e-24)
            c = levenberg_marquardt(p, x, all, kMaxIter, box);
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

// ---- the verdict ----------------------------------------------------------------------

namespace darock {

namespace {

// The 95 % points of the chi-square distribution for 0 to 10 degrees of freedom (the
// standard table). With none left (as many readings as controls) the test is made as with
// one: the answers are held within the drift limits, and one at a limit need not be exact.
constexpr double kChi2Pass[] = {3.841,  3.841,  5.991,  7.815,  9.488, 11.070,
                                12.592, 14.067, 15.507, 16.919, 18.307};

double chi2_limit(int dof) {
    return kChi2Pass[std::clamp(dof, 0, 10)];
}

// Two answers with the same number of controls whose chi-squares differ by less than this
// are as good as each other: the Akaike information criterion's rule of thumb (a
// difference below 2 gives no ground to prefer one).
constexpr double kAsGoodChi2 = 2.0;

// A candidate answer: the controls fitted (indices into the unknowns) and all unknowns.
struct Cand {
    std::vector<int> free;
    Vec x;
    double cost = INFINITY;
    double chi2 = INFINITY;
    Vec sigma;  // per free unknown, in the unknowns' units
    bool weak = false;
    Vec weak_dir;  // over all unknowns: the mix the readings see least
};

struct Fit {
    const ArrayState& st;
    Problem p;
    Box box;
    double s = 0.02;       // the meter accuracy as a fraction: one reading's sigma
    std::vector<int> mps;  // the monitoring point of each reading

    int n() const { return static_cast<int>(p.target.size()); }

    Cand make(std::vector<int> free, Vec x) const {
        Cand c;
        c.free = std::move(free);
        c.x = std::move(x);
        std::vector<int> f = c.free;
        c.cost = levenberg_marquardt(p, c.x, f, kMaxIter, &box);
        c.chi2 = c.cost / (s * s);
        return c;
    }

    // The covariance of the fitted unknowns at the meter accuracy, s^2 (Jf' Jf)^-1, from
    // the singular values of the Jacobian; a control is weak when the readings cannot
    // place it (the Jacobian is rank-deficient to a millionth, or its 2-sigma is wider
    // than the drift limit).
    void finish(Cand& c) const {
        size_t nf = c.free.size();
        c.sigma = Vec::Constant(nf, INFINITY);
        c.weak = true;
        c.weak_dir = Vec::Zero(p.n);
        Vec r;
        Mat J;
        if (!eval(p, c.x, r, &J)) return;
        Mat jf(J.rows(), nf);
        for (size_t u = 0; u < nf; ++u) jf.col(u) = J.col(c.free[u]);
        Eigen::JacobiSVD<Mat> svd(jf, Eigen::ComputeFullV);
        const Vec& sv = svd.singularValues();
        const Mat& V = svd.matrixV();
        for (size_t u = 0; u < nf; ++u) c.weak_dir[c.free[u]] = V(u, nf - 1);
        bool singular =
            static_cast<size_t>(sv.size()) < nf || !(sv[0] > 0.0) || sv[nf - 1] <= 1e-6 * sv[0];
        if (singular) return;
        c.weak = false;
        for (size_t u = 0; u < nf; ++u) {
            double var = 0.0;
            for (size_t j = 0; j < nf; ++j) var += V(u, j) * V(u, j) / (sv[j] * sv[j]);
            c.sigma[u] = s * std::sqrt(var);
            double width = c.free[u] % 2 ? box.hi[c.free[u]] : std::log1p(kDriftLimitPct / 100);
            if (2.0 * c.sigma[u] > width) c.weak = true;
        }
    }

    double sigma_of(const Cand& c, int k) const {
        for (size_t u = 0; u < c.free.size(); ++u)
            if (c.free[u] == k) return c.sigma[u];
        return 0.0;
    }

    // Unknown k differs between the answers by more than a tenth of a percent or degree
    // and more than twice the uncertainty of either (an unfitted control is exactly 0). An
    // answer the readings cannot place has no finite uncertainty: it differs by its value,
    // as its whole family of answers fits as well.
    bool differs_at(const Cand& a, const Cand& b, int k) const {
        auto two_sigma = [&](const Cand& c) {
            double s = sigma_of(c, k);
            return std::isfinite(s) ? 2.0 * s : 0.0;
        };
        double tol = std::max({k % 2 ? 0.1 / ArrayState::rad : 0.001, two_sigma(a), two_sigma(b)});
        return std::fabs(a.x[k] - b.x[k]) > tol;
    }
    bool distinct(const Cand& a, const Cand& b) const {
        for (int k = 0; k < p.n; ++k)
            if (differs_at(a, b, k)) return true;
        return false;
    }

    // Control k alone: a scan across the drift limits, then a search from each dip of it.
    std::vector<Cand> singles(int k) const {
        constexpr int kScan = 40;
        double lo = box.lo[k], hi = box.hi[k];
        std::vector<double> cost(kScan + 1, INFINITY);
        Vec x = Vec::Zero(p.n), r;
        for (int i = 0; i <= kScan; ++i) {
            x[k] = lo + (hi - lo) * i / kScan;
            if (eval(p, x, r, nullptr)) cost[i] = cost_of(r);
        }
        std::vector<Cand> out;
        for (int i = 0; i <= kScan; ++i) {
            bool dip = (i == 0 || cost[i] <= cost[i - 1]) && (i == kScan || cost[i] <= cost[i + 1]);
            if (!dip || !std::isfinite(cost[i])) continue;
            Vec x0 = Vec::Zero(p.n);
            x0[k] = lo + (hi - lo) * i / kScan;
            Cand c = make({k}, x0);
            if (std::isfinite(c.cost)) out.push_back(c);
        }
        return out;
    }

    // Controls a and b together, from neutral and from their single answers.
    std::vector<Cand> pairs(int a, int b, double va, double vb) const {
        std::vector<Cand> out;
        for (auto [ua, ub] : {std::pair{va, vb}, {va, 0.0}, {0.0, vb}, {0.0, 0.0}}) {
            Vec x0 = Vec::Zero(p.n);
            x0[a] = ua;
            x0[b] = ub;
            Cand c = make({a, b}, x0);
            if (std::isfinite(c.cost)) out.push_back(c);
        }
        return out;
    }

    std::vector<Cand> full(const std::vector<Cand>& single_best) const {
        std::vector<Vec> starts(p.n);
        for (int k = 0; k < p.n; ++k) starts[k] = single_best[k].x;
        std::vector<int> all(p.n);
        for (int k = 0; k < p.n; ++k) all[k] = k;
        std::vector<Cand> out;
        for (auto& [cost, x] : full_fit_starts(p, starts, &box)) {
            Cand c;
            c.free = all;
            c.x = x;
            c.cost = cost;
            c.chi2 = cost / (s * s);
            out.push_back(c);
        }
        return out;
    }

    // The monitoring point without a reading whose reading would move most along the
    // direction dir of the unknowns at x; without one, the bearing that would.
    void helpful(SolveResult& res, const Vec& x, const Vec& dir) const {
        Problem one;
        one.towers = p.towers;
        one.n = p.n;
        one.term.resize(1);
        one.target = {0.0};
        auto score = [&](double bearing) {
            for (int t = 1; t <= p.towers; ++t)
                one.term[0][t] = tower_term(st, t, bearing, Towers::Reference);
            Vec r;
            Mat J;
            if (!eval(one, x, r, &J)) return 0.0;
            return std::fabs(J.row(0).dot(dir));
        };
        double best = 1e-9;
        for (int m = 1; m <= st.mps; ++m) {
            if (st.mp_dat[m] != 0 || !(st.mp_fld[m] > 0.0)) continue;
            if (std::find(mps.begin(), mps.end(), m) != mps.end()) continue;
            if (double v = score(st.mp_az[m]); v > best) {
                best = v;
                res.helpful_mp = m;
            }
        }
        if (res.helpful_mp) return;
        for (int b = 0; b < 360; b += 5)
            if (double v = score(b); v > best) {
                best = v;
                res.helpful_bearing = b;
            }
    }

    SolveAnswer answer_of(const Cand& c) const {
        SolveAnswer a;
        a.chi_square = c.chi2;
        a.residual_rms_pct = 100.0 * std::sqrt(c.cost / n());
        for (int t = 2; t <= p.towers; ++t) {
            int kf = 2 * (t - 2), kp = kf + 1;
            TowerDrift d;
            d.tower = t;
            for (size_t u = 0; u < c.free.size(); ++u) {
                double sig = c.sigma.size() ? c.sigma[u] : 0.0;
                if (c.free[u] == kf) {
                    d.field_fitted = true;
                    d.field_pct = 100.0 * std::expm1(c.x[kf]);
                    d.field_pct_sigma = 100.0 * std::exp(c.x[kf]) * sig;
                } else if (c.free[u] == kp) {
                    d.phase_fitted = true;
                    d.phase_deg = c.x[kp] * ArrayState::rad;
                    d.phase_deg_sigma = sig * ArrayState::rad;
                }
            }
            if (d.field_fitted || d.phase_fitted) a.towers.push_back(d);
        }
        return a;
    }
};

Control control_of(int k) {
    return {k / 2 + 2, k % 2 == 1};
}

}  // namespace

MpReadings readings_of(const ArrayState& st) {
    MpReadings r;
    for (int m = 1; m <= kMaxMps; ++m)
        if (st.have_reading[m]) r[m] = st.reading[m];
    return r;
}

SolveResult solve_verdict(const ArrayState& st, const MpReadings& readings,
                          double meter_accuracy_pct) {
    SolveResult res;
    for (int t = 0; t <= kMaxTowers; ++t) res.delta_fld[t] = 1.0;
    if (!(meter_accuracy_pct >= kMeterAccuracyMin)) meter_accuracy_pct = kMeterAccuracyMin;
    res.meter_accuracy_pct = meter_accuracy_pct;
    res.why = AmbiguousWhy::NoReadings;
    int T = st.towers;
    if (T < 2 || T > kMaxTowers || first_incomplete_tower(st) != 0) return res;

    Fit f{st, {}, {}, meter_accuracy_pct / 100.0, {}};
    Problem& p = f.p;
    p.towers = T;
    p.n = 2 * (T - 1);
    res.unknowns = p.n;
    for (int m = 1; m <= std::min<int>(st.mps, kMaxMps); ++m) {
        if (st.mp_dat[m] != 0 || !readings[m] || !(*readings[m] > 0.0)) continue;
        if (!(st.mp_fld[m] > 0.0) || !std::isfinite(*readings[m])) continue;
        std::array<std::complex<double>, kMaxTowers + 1> row{};
        std::complex<double> ref = 0.0;
        for (int t = 1; t <= T; ++t) {
            row[t] = tower_term(st, t, st.mp_az[m], Towers::Reference);
            ref += row[t];
        }
        if (!(std::abs(ref) > 0.0)) continue;
        p.term.push_back(row);
        p.target.push_back(std::log(*readings[m] / st.mp_fld[m]) + std::log(std::abs(ref)));
        f.mps.push_back(m);
    }
    const int n = f.n();
    res.readings = n;
    if (n == 0) return res;
    res.why = AmbiguousWhy::None;

    f.box.lo = Vec(p.n);
    f.box.hi = Vec(p.n);
    for (int k = 0; k < p.n; ++k) {
        f.box.lo[k] = k % 2 ? -kDriftLimitDeg / ArrayState::rad : std::log1p(-kDriftLimitPct / 100);
        f.box.hi[k] = k % 2 ? kDriftLimitDeg / ArrayState::rad : std::log1p(kDriftLimitPct / 100);
    }

    Cand neutral;
    neutral.x = Vec::Zero(p.n);
    {
        Vec r;
        if (eval(p, neutral.x, r, nullptr)) neutral.cost = cost_of(r);
        neutral.chi2 = neutral.cost / (f.s * f.s);
    }
    Cand overall = neutral;  // the best setting found, for NOT THE ARRAY ALONE
    res.degrees_of_freedom = n;
    res.chi_square_limit = chi2_limit(n);
    if (neutral.chi2 <= chi2_limit(n)) {
        res.verdict = Verdict::NoChange;
        res.answer = f.answer_of(neutral);
        return res;
    }

    // The explanations of one control, of two, and of all (when there are readings
    // enough), each searched within the drift limits; a level is searched only when it
    // could hold the answer or a rival to it (see below).
    std::vector<Cand> cands, single_best(p.n);
    for (int k = 0; k < p.n; ++k) {
        single_best[k].x = Vec::Zero(p.n);
        single_best[k].cost = INFINITY;
        for (Cand& c : f.singles(k)) {
            if (c.cost < single_best[k].cost) single_best[k] = c;
            cands.push_back(std::move(c));
        }
    }
    auto best_passing_aic = [&] {
        double lowest = INFINITY;
        int size = 0;
        for (const Cand& c : cands) {
            int m = static_cast<int>(c.free.size());
            if (c.chi2 <= chi2_limit(n - m) && (size == 0 || m <= size)) {
                if (m < size) lowest = INFINITY;
                size = m;
                lowest = std::min(lowest, c.chi2 + 2.0 * m);
            }
        }
        return lowest;
    };
    if (p.n > 2 && n >= 2 && 4.0 <= best_passing_aic() + kAsGoodChi2)
        for (int a = 0; a < p.n; ++a)
            for (int b = a + 1; b < p.n; ++b)
                for (Cand& c : f.pairs(a, b, single_best[a].x[a], single_best[b].x[b]))
                    cands.push_back(std::move(c));
    if (n >= p.n && 2.0 * p.n <= best_passing_aic() + kAsGoodChi2)
        for (Cand& c : f.full(single_best)) cands.push_back(std::move(c));

    // The simplest explanation that the meter accuracy allows: one control, then two,
    // then all; the smallest set with an answer whose chi-square passes the 95 % point
    // for its degrees of freedom gives the best answer of that set. Any answer, of that
    // size or larger, whose Akaike information criterion (chi-square + 2 per control) is
    // within 2 of the best's and whose controls differ from it by more than their
    // uncertainties fits as well: the readings cannot choose between them.
    auto controls = [](const Cand& c) { return static_cast<int>(c.free.size()); };
    auto passes = [&](const Cand& c) { return c.chi2 <= chi2_limit(n - controls(c)); };
    auto aic = [&](const Cand& c) { return c.chi2 + 2.0 * controls(c); };
    const Cand* best = nullptr;
    for (const Cand& c : cands) {
        if (c.chi2 < overall.chi2) overall = c;
        if (!passes(c)) continue;
        if (!best || controls(c) < controls(*best) ||
            (controls(c) == controls(*best) && c.chi2 < best->chi2))
            best = &c;
    }
    if (best) {
        Cand b = *best;
        f.finish(b);
        const int m = controls(b);
        std::vector<Cand> rivals;
        for (const Cand& c : cands) {
            if (!passes(c) || aic(c) > aic(b) + kAsGoodChi2) continue;
            Cand cc = c;
            f.finish(cc);
            if (!f.distinct(b, cc)) continue;
            bool seen = false;
            for (const Cand& o : rivals) seen = seen || !f.distinct(o, cc);
            if (!seen) rivals.push_back(cc);
        }
        auto dist = [&](const Cand& c) { return (c.x - b.x).squaredNorm(); };
        std::sort(rivals.begin(), rivals.end(),
                  [&](const Cand& u, const Cand& v) { return dist(u) > dist(v); });
        res.answer = f.answer_of(b);
        res.degrees_of_freedom = n - m;
        res.chi_square_limit = chi2_limit(n - m);
        for (const Cand& c : rivals) res.alternatives.push_back(f.answer_of(c));
        if (b.weak) {
            res.verdict = Verdict::Ambiguous;
            res.why = AmbiguousWhy::Singular;
            for (int k = 0; k < p.n; ++k)
                if (std::fabs(b.weak_dir[k]) > 0.3) res.confounded.push_back(control_of(k));
            f.helpful(res, b.x, b.weak_dir);
        } else if (!rivals.empty()) {
            res.verdict = Verdict::Ambiguous;
            res.why = n < p.n ? AmbiguousWhy::TooFew : AmbiguousWhy::Alternatives;
            for (int k = 0; k < p.n; ++k)
                if (f.differs_at(b, rivals[0], k)) res.confounded.push_back(control_of(k));
            f.helpful(res, b.x, rivals[0].x - b.x);
        } else {
            res.verdict = m == 1 ? Verdict::OneControl : Verdict::SeveralControls;
            for (int t = 2; t <= T; ++t) {
                res.delta_fld[t] = std::exp(b.x[2 * (t - 2)]);
                res.delta_ph[t] = b.x[2 * (t - 2) + 1] * ArrayState::rad;
            }
        }
        return res;
    }
    // Fewer readings than unknowns: when all the controls together can explain them, they
    // can in more ways than one; when even they cannot, no setting can.
    bool too_few = false;
    if (n < p.n)
        for (const Cand& c : f.full(single_best)) {
            if (c.chi2 < overall.chi2) overall = c;
            too_few = too_few || c.chi2 <= chi2_limit(0);
        }
    if (!too_few) {
        res.verdict = Verdict::NotArrayAlone;
        res.degrees_of_freedom = std::max(n - p.n, 0);
        res.chi_square_limit = chi2_limit(n - p.n);
    } else {
        res.verdict = Verdict::Ambiguous;
        res.why = AmbiguousWhy::TooFew;
        std::vector<int> all(p.n);
        for (int k = 0; k < p.n; ++k) all[k] = k;
        Cand c;
        c.free = all;
        c.x = overall.x;
        f.finish(c);
        for (int k = 0; k < p.n; ++k)
            if (std::fabs(c.weak_dir[k]) > 0.3) res.confounded.push_back(control_of(k));
        f.helpful(res, c.x, c.weak_dir);
    }
    res.answer = SolveAnswer{};
    res.answer.chi_square = overall.chi2;
    res.answer.residual_rms_pct = 100.0 * std::sqrt(overall.cost / n);
    return res;
}

// ---- the verdict in words ----------------------------------------------------------------

namespace {

std::string control_text(const Control& c) {
    return strprintf("TWR %d %s", c.tower, c.phase ? "PHASE" : "FIELD");
}

// "TWR 2 FIELD +5.0 % ±0.4" or "TWR 3 PHASE -2.0 DEG ±0.3", one entry per fitted control.
std::vector<std::string> drift_texts(const SolveAnswer& a, std::string_view pm) {
    std::vector<std::string> out;
    std::string p(pm);
    for (const TowerDrift& d : a.towers) {
        if (d.field_fitted)
            out.push_back(strprintf("TWR %d FIELD %+.1f %% %s%.1f", d.tower, d.field_pct, p.c_str(),
                                    d.field_pct_sigma));
        if (d.phase_fitted)
            out.push_back(strprintf("TWR %d PHASE %+.1f DEG %s%.1f", d.tower, d.phase_deg,
                                    p.c_str(), d.phase_deg_sigma));
    }
    return out;
}

std::string joined(const std::vector<std::string>& parts, const char* sep) {
    std::string s;
    for (size_t i = 0; i < parts.size(); ++i) s += (i ? sep : "") + parts[i];
    return s;
}

// The width a text takes on screen: a UTF-8 sign counts as one column.
size_t columns(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

}  // namespace

const char* verdict_key(Verdict v) {
    switch (v) {
        case Verdict::NoChange:
            return "no_change";
        case Verdict::OneControl:
            return "one_control";
        case Verdict::SeveralControls:
            return "several_controls";
        case Verdict::Ambiguous:
            return "ambiguous";
        case Verdict::NotArrayAlone:
            break;
    }
    return "not_array_alone";
}

std::string verdict_line(const SolveResult& r, std::string_view pm, size_t width) {
    auto fits = [&](const std::string& s) { return width == 0 || columns(s) <= width; };
    // The longest form that fits the width, from the most to the least said.
    auto first_fitting = [&](std::initializer_list<std::string> forms) {
        for (const std::string& s : forms)
            if (fits(s)) return s;
        std::string s = *(forms.end() - 1);
        return s.substr(0, width);
    };
    switch (r.verdict) {
        case Verdict::NoChange:
            return first_fitting(
                {"NO CHANGE - THE READINGS ARE WITHIN THE METER ACCURACY OF THE REFERENCE",
                 "NO CHANGE"});
        case Verdict::OneControl: {
            if (r.answer.towers.empty()) break;
            const TowerDrift& d = r.answer.towers[0];
            std::string drift = drift_texts(r.answer, pm)[0];
            std::string fix = d.field_fitted ? strprintf("%+.1f %%", -d.field_pct)
                                             : strprintf("%+.1f DEG", -d.phase_deg);
            return first_fitting({"ONE CONTROL: " + drift + " DRIFTED - CORRECT BY " + fix});
        }
        case Verdict::SeveralControls: {
            std::vector<std::string> parts = drift_texts(r.answer, pm);
            std::vector<std::string> towers;
            for (const TowerDrift& d : r.answer.towers) towers.push_back(std::to_string(d.tower));
            return first_fitting(
                {"SEVERAL CONTROLS: " + joined(parts, ", ") + " DRIFTED",
                 "SEVERAL CONTROLS: " + joined(parts, ", "),
                 "SEVERAL CONTROLS DRIFTED: TWR " + joined(towers, ", ") + " - SEE THE TABLE",
                 "SEVERAL CONTROLS"});
        }
        case Verdict::Ambiguous: {
            std::string help;
            if (r.helpful_mp)
                help = strprintf(" - READ MP %d", r.helpful_mp);
            else if (r.helpful_bearing)
                help = strprintf(" - A READING AT %.0f DEG WOULD HELP", *r.helpful_bearing);
            std::vector<std::string> names;
            for (const Control& c : r.confounded) names.push_back(control_text(c));
            std::string which = joined(names, ", ");
            switch (r.why) {
                case AmbiguousWhy::NoReadings:
                    return first_fitting({"AMBIGUOUS: NO COMPLETE MONITORING POINT WITH A READING",
                                          "AMBIGUOUS: NO READING"});
                case AmbiguousWhy::TooFew: {
                    std::string head =
                        strprintf("AMBIGUOUS: %d READING%s FOR %d UNKNOWNS", r.readings,
                                  r.readings == 1 ? "" : "S", r.unknowns);
                    return first_fitting({head + " - TOO FEW" + help, head + help, head});
                }
                case AmbiguousWhy::Alternatives: {
                    std::string head =
                        strprintf("AMBIGUOUS: %zu ANSWERS FIT AS WELL", r.alternatives.size() + 1);
                    return first_fitting({head + " - " + which + help, head + help, head});
                }
                case AmbiguousWhy::Singular:
                case AmbiguousWhy::None:
                    break;
            }
            std::string head = "AMBIGUOUS: " + which + " CANNOT BE TOLD APART";
            return first_fitting({head + help, head,
                                  "AMBIGUOUS: THE READINGS CANNOT TELL THE CONTROLS APART" + help,
                                  "AMBIGUOUS: THE READINGS CANNOT TELL THE CONTROLS APART"});
        }
        case Verdict::NotArrayAlone:
            break;
    }
    return first_fitting(
        {strprintf("NOT THE ARRAY ALONE: NO SETTING WITHIN %.0f %% / %.0f DEG EXPLAINS THE "
                   "READINGS - CHECK THE MPS, THE SAMPLING SYSTEM AND THE GROUND SYSTEM",
                   kDriftLimitPct, kDriftLimitDeg),
         strprintf("NOT THE ARRAY ALONE: NO SETTING WITHIN %.0f %% / %.0f DEG EXPLAINS THE "
                   "READINGS",
                   kDriftLimitPct, kDriftLimitDeg),
         "NOT THE ARRAY ALONE"});
}

namespace {

nlohmann::json controls_json(const SolveAnswer& a) {
    nlohmann::json list = nlohmann::json::array();
    for (const TowerDrift& d : a.towers) {
        nlohmann::json fitted = nlohmann::json::array();
        if (d.field_fitted) fitted.push_back("field");
        if (d.phase_fitted) fitted.push_back("phase");
        list.push_back({{"tower", d.tower},
                        {"field_pct", d.field_pct},
                        {"field_pct_sigma", d.field_pct_sigma},
                        {"phase_deg", d.phase_deg},
                        {"phase_deg_sigma", d.phase_deg_sigma},
                        {"fitted", fitted}});
    }
    return list;
}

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

}  // namespace

nlohmann::json solve_json(const SolveResult& r) {
    nlohmann::json j;
    j["verdict"] = verdict_key(r.verdict);
    j["text"] = verdict_line(r, "\u00B1");
    bool named = r.verdict == Verdict::OneControl || r.verdict == Verdict::SeveralControls ||
                 r.verdict == Verdict::Ambiguous;
    j["controls"] = named ? controls_json(r.answer) : nlohmann::json::array();
    j["residual_rms_pct"] = r.answer.residual_rms_pct;
    j["chi_square"] = r.answer.chi_square;
    j["degrees_of_freedom"] = r.degrees_of_freedom;
    j["chi_square_limit"] = r.chi_square_limit;
    j["meter_accuracy_pct"] = r.meter_accuracy_pct;
    j["readings"] = r.readings;
    j["unknowns"] = r.unknowns;
    nlohmann::json alts = nlohmann::json::array();
    for (const SolveAnswer& a : r.alternatives)
        alts.push_back({{"controls", controls_json(a)}, {"residual_rms_pct", a.residual_rms_pct}});
    j["alternatives"] = alts;
    if (r.verdict == Verdict::Ambiguous) {
        j["reason"] = why_key(r.why);
        nlohmann::json conf = nlohmann::json::array();
        for (const Control& c : r.confounded)
            conf.push_back({{"tower", c.tower}, {"control", c.phase ? "phase" : "field"}});
        j["confounded"] = conf;
        j["helpful_mp"] = r.helpful_mp ? nlohmann::json(r.helpful_mp) : nlohmann::json(nullptr);
        j["helpful_bearing_deg"] =
            r.helpful_bearing ? nlohmann::json(*r.helpful_bearing) : nlohmann::json(nullptr);
    }
    return j;
}

}  // namespace darock
