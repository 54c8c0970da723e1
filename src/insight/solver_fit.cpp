#include "insight/solver_fit.h"

#include <Eigen/Dense>
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <utility>
#include <vector>

#include "analysis/vector_calc.h"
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

// The fit's vectors and matrices are small (at most 10 MP fields, 10 monitor values and a
// current; 12 unknowns) and the search makes many of them: a fixed largest size keeps them
// on the stack.
inline constexpr int kMaxRows = kMaxMps + 2 * (kMaxTowers - 1) + 1;
using Vec = Eigen::Matrix<double, Eigen::Dynamic, 1, 0, kMaxRows, 1>;
using Mat = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, 0, kMaxRows, kMaxRows>;

using TermRow = std::array<std::complex<double>, kMaxTowers + 1>;

// The observations and unknowns of one solve. The unknowns x: for each tower other than the
// reference, in order (tw[i]), x[2i] = ln of its field factor and x[2i+1] = its phase in
// radians; then x[nt] the common scale (the power, with a current reading) and, with a
// current reading, x[nt+1] the propagation. Every residual is over its own sigma, so that
// the cost is the chi-square.
struct Problem {
    int towers = 0, ref = 1;
    int nt = 0;          // tower unknowns, 2 (towers - 1)
    int n = 0;           // all unknowns
    bool split = false;  // power and propagation apart: a current reading
    std::array<int, kMaxTowers> tw{};
    std::vector<TermRow> term;   // per MP field: each tower's term, 1..towers
    std::vector<double> target;  // ln(reading / reference field) + ln |E(0)|
    double s_mp = 0.02;          // one MP field's sigma, on the log scale
    double s_ratio = 0.01, s_phase = 0.5 / ArrayState::rad;  // the monitor's sigmas
    // Observations of one unknown each: the monitor values and the current.
    struct Direct {
        int k;
        double value, sigma;
    };
    std::vector<Direct> direct;

    int rows() const { return static_cast<int>(target.size() + direct.size()); }
    int mp_rows() const { return static_cast<int>(target.size()); }
    bool phase_unknown(int k) const { return k < nt && k % 2 == 1; }
    double scale_of(const Vec& x) const { return x[nt] + (split ? x[nt + 1] : 0.0); }
};

// ln |E| toward one MP at x, and (when dz is given) d ln|E| / dx for the tower unknowns.
bool log_field(const Problem& p, const TermRow& row, const Vec& x, double& lf, Vec* dz) {
    std::complex<double> e = row[p.ref], c[kMaxTowers + 1];
    for (int i = 0; i < p.towers - 1; ++i) {
        int t = p.tw[i];
        c[t] = row[t] * std::polar(std::exp(x[2 * i]), x[2 * i + 1]);
        e += c[t];
    }
    double e2 = std::norm(e);
    if (!(e2 > 0.0) || !std::isfinite(e2)) return false;
    lf = 0.5 * std::log(e2);
    if (dz)
        for (int i = 0; i < p.towers - 1; ++i) {
            // d ln|E| / d ln(factor) = Re(c conj E) / |E|^2, d ln|E| / d phase =
            // -Im(c conj E) / |E|^2.
            std::complex<double> z = c[p.tw[i]] * std::conj(e);
            (*dz)[2 * i] = z.real() / e2;
            (*dz)[2 * i + 1] = -z.imag() / e2;
        }
    return true;
}

// Residuals r (observation less model, over sigma) and, when J is given, J = dr/dx. False
// when a field vanishes (the log has no value) or a number runs away.
bool eval(const Problem& p, const Vec& x, Vec& r, Mat* J) {
    const int m = p.mp_rows(), rows = p.rows();
    r.setZero(rows);
    if (J) J->setZero(rows, p.n);
    if (!x.allFinite()) return false;
    const double scale = p.scale_of(x);
    Vec dz(p.nt);
    for (int i = 0; i < m; ++i) {
        double lf = 0.0;
        if (!log_field(p, p.term[i], x, lf, J ? &dz : nullptr)) return false;
        r[i] = (p.target[i] - lf - scale) / p.s_mp;
        if (!J) continue;
        for (int k = 0; k < p.nt; ++k) (*J)(i, k) = -dz[k] / p.s_mp;
        (*J)(i, p.nt) = -1.0 / p.s_mp;
        if (p.split) (*J)(i, p.nt + 1) = -1.0 / p.s_mp;
    }
    for (size_t j = 0; j < p.direct.size(); ++j) {
        const Problem::Direct& d = p.direct[j];
        r[m + static_cast<int>(j)] = (d.value - x[d.k]) / d.sigma;
        if (J) (*J)(m + static_cast<int>(j), d.k) = -1.0 / d.sigma;
    }
    return true;
}

double cost_at(const Problem& p, const Vec& x) {
    Vec r;
    return eval(p, x, r, nullptr) ? r.squaredNorm() : INFINITY;
}

// A set of controls: x = D c, each coefficient c[u] held within lo[u]..hi[u].
struct Space {
    Mat D;
    Vec lo, hi;
    void clamp(Vec& c) const { c = c.cwiseMax(lo).cwiseMin(hi); }
};

// Levenberg-Marquardt over the coefficients c of space s, for at most max_iter steps, every
// step held inside the limits. Returns the final cost; c holds the minimum found.
double levenberg_marquardt(const Problem& p, const Space& s, Vec& c, int max_iter = kMaxIter) {
    s.clamp(c);
    const Eigen::Index nf = c.size();
    Vec r, rn;
    Mat Jx, Jn;
    if (!eval(p, s.D * c, r, &Jx)) return INFINITY;
    double cost = r.squaredNorm(), lambda = 1e-3;
    // Readings that no setting explains exactly leave a floor under the cost, and the
    // search can creep along it for hundreds of steps: it stops once 20 steps together
    // have gained less than a part in a million of the cost. An exact answer is not
    // cut short, as there the cost keeps falling by orders of magnitude.
    double cost_before = cost;
    for (int iter = 0; iter < max_iter && cost > 1e-28; ++iter) {
        if (iter > 0 && iter % 20 == 0) {
            if (cost_before - cost <= 1e-6 * cost_before) break;
            cost_before = cost;
        }
        Mat jf = Jx * s.D;
        Mat a = jf.transpose() * jf;
        Vec g = jf.transpose() * r;
        double maxdiag = nf ? a.diagonal().maxCoeff() : 0.0;
        if (!(maxdiag > 0.0)) break;  // no control moves any reading
        bool accepted = false;
        double step = 0.0;
        while (lambda < 1e16 && !accepted) {
            Mat damped = a;
            for (Eigen::Index u = 0; u < nf; ++u)
                damped(u, u) += lambda * std::max(a(u, u), 1e-12 * maxdiag);
            // The damped matrix is symmetric and positive definite unless the step is
            // singular to working precision, which shows as a non-finite step.
            Vec cn = c + damped.ldlt().solve(-g);
            if (cn.allFinite()) {
                s.clamp(cn);
                // The Jacobian only of a step that is taken: most trials are refused.
                double cn_cost = cost_at(p, s.D * cn);
                if (cn_cost < cost && eval(p, s.D * cn, rn, &Jn)) {
                    step = (cn - c).cwiseAbs().maxCoeff();
                    if (cost - cn_cost <= 1e-15 * cost) step = 0.0;
                    c = cn;
                    r = rn;
                    Jx = Jn;
                    cost = cn_cost;
                    lambda = std::max(lambda / 3.0, 1e-15);
                    accepted = true;
                    continue;
                }
            }
            lambda *= 4.0;
        }
        if (!accepted || step < 1e-13) break;
    }
    return cost;
}

// A phase difference in degrees, within (-180, 180].
double wrap_deg(double d) {
    d = std::remainder(d, 360.0);
    return d <= -180.0 ? d + 360.0 : d;
}

double wrap_pi(double q) {
    q = std::remainder(q, 2.0 * kPi);
    return q <= -kPi ? q + 2.0 * kPi : q;
}

// The limits of one control's coefficient: a field (or common factor) on the log scale, a
// phase in radians.
std::pair<double, double> limits(bool phase) {
    if (phase) return {-kDriftLimitDeg / ArrayState::rad, kDriftLimitDeg / ArrayState::rad};
    return {std::log1p(-kDriftLimitPct / 100), std::log1p(kDriftLimitPct / 100)};
}

// One candidate control: a direction in the unknowns, what it is called, and whether its
// coefficient is a phase.
struct ControlDir {
    Control name;
    Vec d;
    bool phase = false;
};

// The candidate controls: first one per unknown, in the unknowns' order (so that the
// controls 0..n-1 together are the full fit); then, with three towers or more, the
// reference tower's own field and phase. Its field moves every other tower's ratio
// against it by the inverse, and every MP field with it (not the current); its phase
// moves every other tower's phase the other way. (With two towers they are the other
// tower's controls.)
std::vector<ControlDir> controls_of(const Problem& p) {
    std::vector<ControlDir> out;
    for (int k = 0; k < p.n; ++k) {
        ControlDir c;
        c.d = Vec::Zero(p.n);
        c.d[k] = 1.0;
        c.phase = p.phase_unknown(k);
        if (k < p.nt)
            c.name = {p.tw[k / 2], c.phase, Common::None};
        else if (k == p.nt)
            c.name = {0, false, p.split ? Common::Power : Common::Scale};
        else
            c.name = {0, false, Common::Propagation};
        out.push_back(c);
    }
    if (p.towers < 3) return out;
    for (bool phase : {false, true}) {
        ControlDir c;
        c.d = Vec::Zero(p.n);
        for (int i = 0; i < p.towers - 1; ++i) c.d[2 * i + (phase ? 1 : 0)] = -1.0;
        if (!phase) c.d[p.split ? p.nt + 1 : p.nt] = 1.0;
        c.phase = phase;
        c.name = {p.ref, phase, Common::None};
        out.push_back(c);
    }
    return out;
}

// A candidate answer: the controls fitted (indices into the candidate controls), their
// coefficients and the unknowns they give.
struct Cand {
    std::vector<int> ctl;
    Vec c, x;
    double chi2 = INFINITY;
    bool at_limit = false;  // a coefficient on the search limits
    // From finish(): each coefficient's sigma, the unknowns' covariance, and whether the
    // readings can place the answer (and if not, the mix of coefficients they see least).
    Vec sigma;
    Mat xcov;
    bool weak = false;
    Vec weak_dir;
    int size() const { return static_cast<int>(ctl.size()); }
};

// True when cost c is as good as the best cost: the readings cannot choose between the
// two answers.
bool as_good(double c, double best) {
    return c <= best + std::max(1e-20, 1e-6 * best);
}

double norm_from_neutral(const Problem& p, const Vec& x) {
    double s = 0.0;
    for (int k = 0; k < static_cast<int>(x.size()); ++k) {
        double v = p.phase_unknown(k) ? wrap_pi(x[k]) : x[k];
        s += v * v;
    }
    return s;
}

// The full fit from many starts. The cost has local minima, often a few degrees from
// the answer along a narrow valley where one tower's phase trades against another's, so
// one start is not enough; and with as many readings as unknowns several answers can
// explain the readings exactly. First from neutral, from each single-control answer and
// from all of them together; then, in rounds, from the answer so far (the best, nearest
// neutral among equally good ones) with one tower's phase moved by each of kHops degrees,
// until a round finds neither a clearly better answer nor an equally good one nearer
// neutral (no hops when `hops` is false). Every minimum found is returned with its cost.
std::vector<std::pair<double, Vec>> full_fit_starts(const Problem& p, const Space& s,
                                                    const std::vector<Vec>& singles, bool hops) {
    std::vector<std::pair<double, Vec>> found;
    double best = INFINITY;
    // A search from a hop goes on only when it is near the best so far after kHopIter
    // steps: most hops fall back into a valley already known, some creep for hundreds of
    // steps along a flat one, and the time for one solve must stay small.
    auto run = [&](Vec x, bool hop = false) {
        double c = levenberg_marquardt(p, s, x, hop ? kHopIter : kMaxIter);
        if (hop && std::isfinite(c) && c < 4.0 * best + 1e-24)
            c = levenberg_marquardt(p, s, x, kMaxIter);
        if (!std::isfinite(c)) return;
        found.push_back({c, x});
        best = std::min(best, c);
    };
    auto chosen = [&](Vec& x) {
        double near = INFINITY;
        for (const auto& [c, fx] : found)
            if (as_good(c, best) && norm_from_neutral(p, fx) < near) {
                near = norm_from_neutral(p, fx);
                x = fx;
            }
        return near;
    };
    const Eigen::Index nc = s.D.cols();
    run(Vec::Zero(nc));
    Vec together = Vec::Zero(nc);
    for (const Vec& x : singles) {
        run(x);
        together += x;
    }
    run(together);
    if (!std::isfinite(best) || !hops) return found;
    static constexpr double kHops[] = {-40.0, -15.0, -5.0, 5.0, 15.0, 40.0};
    auto hops_from = [&](const Vec& base) {
        for (int k = 1; k < std::min<int>(p.nt, static_cast<int>(nc)); k += 2)
            for (double h : kHops) {
                Vec x = base;
                x[k] += h / ArrayState::rad;
                run(x, true);
            }
    };
    Vec from;
    double near = chosen(from);
    for (int round = 0; round < kMaxRounds; ++round) {
        double before = best;
        hops_from(from);
        double was = near;
        near = chosen(from);
        // An answer that explains the readings to a part in 1e8 cannot be bettered.
        bool better = best < before * (1.0 - 1e-3) && best > 1e-16 * p.rows();
        if (!better && !(near < was - 1e-9)) break;
    }
    return found;
}

// The 95 % points of the chi-square distribution for 1 to 25 degrees of freedom (the
// standard table). With none left the test cannot be made: such an answer never passes.
constexpr double kChi2Pass[] = {0,      3.841,  5.991,  7.815,  9.488,  11.070, 12.592,
                                14.067, 15.507, 16.919, 18.307, 19.675, 21.026, 22.362,
                                23.685, 24.996, 26.296, 27.587, 28.869, 30.144, 31.410,
                                32.671, 33.924, 35.172, 36.415, 37.652};

double chi2_limit(int dof) {
    return dof <= 0 ? 0.0 : kChi2Pass[std::min(dof, 25)];
}

// Two answers whose Akaike information criteria (chi-square + 2 per control) differ by
// less than this are as good as each other: the rule of thumb (a difference below 2 gives
// no ground to prefer one).
constexpr double kAsGoodChi2 = 2.0;

}  // namespace

int reference_tower_of(const ArrayState& st, const SetObservations& obs) {
    const int T = std::clamp<int>(st.towers, 0, kMaxTowers);
    if (obs.reference_tower >= 1 && obs.reference_tower <= T) return obs.reference_tower;
    for (int t = 1; t <= T; ++t) {
        const MonitorValue& lic = obs.licensed_monitor[t];
        double ratio = lic.ratio.value_or(st.fld[t]), phase = lic.phase.value_or(st.ph[t]);
        if (std::fabs(ratio - 1.0) < 1e-9 && std::fabs(wrap_deg(phase)) < 1e-9) return t;
    }
    return 1;
}

MpReadings readings_of(const ArrayState& st) {
    MpReadings r;
    for (int m = 1; m <= kMaxMps; ++m)
        if (st.have_reading[m]) r[m] = st.reading[m];
    return r;
}

namespace {

// The observations of a set that count, into p; mps[i] is the MP of field row i. False
// when no MP field counts.
bool build_problem(const ArrayState& st, const SetObservations& obs, Problem& p,
                   std::vector<int>& mps) {
    const int T = st.towers;
    p.towers = T;
    p.ref = reference_tower_of(st, obs);
    for (int t = 1, i = 0; t <= T; ++t)
        if (t != p.ref) p.tw[i++] = t;
    p.nt = 2 * (T - 1);
    p.s_mp = std::max(obs.meter_accuracy_pct, kMeterAccuracyMin) / 100.0;
    p.s_ratio = std::max(obs.monitor_ratio_acc_pct, kMonitorAccuracyMin) / 100.0;
    p.s_phase = std::max(obs.monitor_phase_acc_deg, kMonitorAccuracyMin) / ArrayState::rad;
    for (int m = 1; m <= std::min<int>(st.mps, kMaxMps); ++m) {
        const std::optional<double>& v = obs.mp[m];
        if (st.mp_dat[m] != 0 || !v || !(*v > 0.0) || !std::isfinite(*v)) continue;
        if (!(st.mp_fld[m] > 0.0)) continue;
        TermRow row{};
        std::complex<double> ref = 0.0;
        for (int t = 1; t <= T; ++t) {
            row[t] = tower_term(st, t, st.mp_az[m], Towers::Reference);
            ref += row[t];
        }
        if (!(std::abs(ref) > 0.0)) continue;
        p.term.push_back(row);
        p.target.push_back(std::log(*v / st.mp_fld[m]) + std::log(std::abs(ref)));
        mps.push_back(m);
    }
    for (int i = 0; i < T - 1; ++i) {
        const int t = p.tw[i];
        const MonitorValue &read = obs.monitor[t], &lic = obs.licensed_monitor[t];
        double ratio = lic.ratio.value_or(st.fld[p.ref] > 0 ? st.fld[t] / st.fld[p.ref] : NAN);
        double phase = lic.phase.value_or(st.ph[t] - st.ph[p.ref]);
        if (read.ratio && *read.ratio > 0 && std::isfinite(*read.ratio) && ratio > 0 &&
            std::isfinite(ratio))
            p.direct.push_back({2 * i, std::log(*read.ratio / ratio), p.s_ratio});
        if (read.phase && std::isfinite(*read.phase) && std::isfinite(phase))
            p.direct.push_back(
                {2 * i + 1, wrap_deg(*read.phase - phase) / ArrayState::rad, p.s_phase});
    }
    const std::optional<double>&cur = obs.current_a, &lic = obs.licensed_current_a;
    if (cur && lic && *cur > 0 && *lic > 0 && std::isfinite(*cur) && std::isfinite(*lic)) {
        p.split = true;
        double s = std::max(obs.current_acc_pct, kMonitorAccuracyMin) / 100.0;
        p.direct.push_back({p.nt, std::log(*cur / *lic), s});
    }
    p.n = p.nt + (p.split ? 2 : 1);
    return !p.target.empty();
}

Control unknown_name(const Problem& p, int k) {
    if (k < p.nt) return {p.tw[k / 2], k % 2 == 1, Common::None};
    if (k == p.nt) return {0, false, p.split ? Common::Power : Common::Scale};
    return {0, false, Common::Propagation};
}

// A chi-square gain by one control that the readings' noise gives by chance about once in
// 400 tries: 3 sigma, so that among a dozen candidate controls a chance one seldom reaches it.
constexpr double kSignificant = 9.0;

// The search for answers over the candidate controls, and what is said of them.
struct Search {
    const ArrayState& st;
    const Problem& p;
    std::vector<int> mps;  // the MP of each field row
    std::vector<ControlDir> ctl;

    int rows() const { return p.rows(); }

    Space space_of(const std::vector<int>& which) const {
        Space s;
        const Eigen::Index nf = static_cast<Eigen::Index>(which.size());
        s.D = Mat::Zero(p.n, nf);
        s.lo = Vec::Zero(nf);
        s.hi = Vec::Zero(nf);
        for (Eigen::Index u = 0; u < nf; ++u) {
            const ControlDir& c = ctl[static_cast<size_t>(which[u])];
            s.D.col(u) = c.d;
            std::tie(s.lo[u], s.hi[u]) = limits(c.phase);
        }
        return s;
    }

    // The candidate of controls `which` at coefficients c with chi-square chi2.
    Cand at(std::vector<int> which, const Space& s, Vec c0, double chi2) const {
        Cand c;
        c.ctl = std::move(which);
        c.c = std::move(c0);
        c.chi2 = chi2;
        c.x = s.D * c.c;
        for (Eigen::Index u = 0; u < c.c.size(); ++u) {
            double tol = 1e-9 * (s.hi[u] - s.lo[u]);
            c.at_limit = c.at_limit || c.c[u] <= s.lo[u] + tol || c.c[u] >= s.hi[u] - tol;
        }
        return c;
    }

    // The best answer of controls `which` from the start c0.
    Cand make(std::vector<int> which, Vec c0) const {
        Space s = space_of(which);
        double chi2 = levenberg_marquardt(p, s, c0);
        return at(std::move(which), s, std::move(c0), chi2);
    }

    Cand neutral() const {
        Cand c;
        c.c = Vec(0);
        c.x = Vec::Zero(p.n);
        c.chi2 = cost_at(p, c.x);
        return c;
    }

    // Control j alone: a scan across its limits, then a search from each dip of it.
    std::vector<Cand> singles(int j) const {
        constexpr int kScan = 40;
        auto [lo, hi] = limits(ctl[static_cast<size_t>(j)].phase);
        const Vec& d = ctl[static_cast<size_t>(j)].d;
        std::vector<double> cost(kScan + 1, INFINITY);
        for (int i = 0; i <= kScan; ++i) cost[i] = cost_at(p, d * (lo + (hi - lo) * i / kScan));
        std::vector<Cand> out;
        for (int i = 0; i <= kScan; ++i) {
            bool dip = (i == 0 || cost[i] <= cost[i - 1]) && (i == kScan || cost[i] <= cost[i + 1]);
            if (!dip || !std::isfinite(cost[i])) continue;
            Cand c = make({j}, Vec::Constant(1, lo + (hi - lo) * i / kScan));
            if (std::isfinite(c.chi2)) out.push_back(std::move(c));
        }
        return out;
    }

    // Some control alone, within the limits, gains more than kSignificant of the
    // chi-square at neutral and passes. Found by the search itself, not to first order: at
    // a symmetric array's reference the field does not move with a mirror drift at all.
    bool one_stands_out(const std::vector<Cand>& singles, const Cand& neutral) const {
        for (const Cand& c : singles)
            if (passes(c) && neutral.chi2 - c.chi2 > kSignificant) return true;
        return false;
    }

    // Every control alone; single_best: each control's best.
    std::vector<Cand> singles_only(std::vector<Cand>& single_best) const {
        std::vector<Cand> cands;
        single_best.assign(ctl.size(), Cand{});
        for (int j = 0; j < static_cast<int>(ctl.size()); ++j)
            for (Cand& c : singles(j)) {
                if (c.chi2 < single_best[static_cast<size_t>(j)].chi2)
                    single_best[static_cast<size_t>(j)] = c;
                cands.push_back(std::move(c));
            }
        return cands;
    }

    // Controls a and b together, from neutral and from their single answers.
    std::vector<Cand> pairs(int a, int b, double va, double vb) const {
        std::vector<Cand> out;
        for (auto [ua, ub] : {std::pair{va, vb}, {0.0, 0.0}}) {
            Vec c0(2);
            c0 << ua, ub;
            Cand c = make({a, b}, c0);
            if (std::isfinite(c.chi2)) out.push_back(std::move(c));
        }
        return out;
    }

    // The first `count` unknowns free (all of them, or the towers' alone), from many starts
    // (see full_fit_starts).
    std::vector<Cand> full(const std::vector<Cand>& single_best, int count) const {
        std::vector<int> all(static_cast<size_t>(count));
        for (int k = 0; k < count; ++k) all[static_cast<size_t>(k)] = k;
        Space s = space_of(all);
        std::vector<Vec> starts;
        for (const Cand& c : single_best)
            if (std::isfinite(c.chi2)) starts.push_back(c.x.head(count));
        std::vector<Cand> out;
        // With fewer readings than unknowns a family of settings fits alike: the starts
        // alone find one when there is one, and hopping along the family finds no other.
        bool hops = rows() > count;
        for (auto& [cost, x] : full_fit_starts(p, s, starts, hops))
            out.push_back(at(all, s, x, cost));
        return out;
    }

    bool passes(const Cand& c) const {
        int dof = rows() - c.size();
        return !c.at_limit && dof >= 1 && c.chi2 <= chi2_limit(dof);
    }
    double aic(const Cand& c) const { return c.chi2 + 2.0 * c.size(); }

    // The covariance of the coefficients, (Jc' Jc)^-1 from the singular values of the
    // weighted Jacobian; the answer is weak when the readings cannot place it (the Jacobian
    // is rank-deficient to a millionth, or a 2-sigma is wider than the drift limit).
    void finish(Cand& c) const {
        Space s = space_of(c.ctl);
        const Eigen::Index nf = c.size();
        c.sigma = Vec::Constant(nf, INFINITY);
        c.xcov = Mat::Zero(p.n, p.n);
        c.weak = true;
        c.weak_dir = Vec::Zero(nf);
        Vec r;
        Mat J;
        if (nf == 0 || !eval(p, c.x, r, &J)) return;
        Eigen::JacobiSVD<Mat> svd(J * s.D, Eigen::ComputeFullV);
        const Vec& sv = svd.singularValues();
        const Mat& V = svd.matrixV();
        c.weak_dir = V.col(nf - 1);
        if (sv.size() < nf || !(sv[0] > 0.0) || sv[nf - 1] <= 1e-6 * sv[0]) return;
        Mat cov = V * sv.cwiseInverse().cwiseAbs2().asDiagonal() * V.transpose();
        c.xcov = s.D * cov * s.D.transpose();
        c.weak = false;
        for (Eigen::Index u = 0; u < nf; ++u) {
            c.sigma[u] = std::sqrt(cov(u, u));
            double width = s.hi[u];
            if (2.0 * c.sigma[u] > width) c.weak = true;
        }
    }

    // The readings fix every unknown at x: as many readings as unknowns at least, and no
    // mix of the unknowns that moves none of them. dir: the mix they see least.
    bool determined(const Vec& x, Vec* dir = nullptr) const {
        Vec r;
        Mat J;
        if (!eval(p, x, r, &J)) return false;
        Eigen::JacobiSVD<Mat> svd(J, Eigen::ComputeFullV);
        const Vec& sv = svd.singularValues();
        if (dir) *dir = svd.matrixV().col(p.n - 1);
        return rows() >= p.n && sv[0] > 0.0 && sv[p.n - 1] > 1e-6 * sv[0];
    }

    double x_sigma(const Cand& c, int k) const {
        if (c.xcov.rows() != p.n) return 0.0;
        double v = c.xcov(k, k);
        return std::isfinite(v) ? std::sqrt(std::max(v, 0.0)) : 0.0;
    }

    // Unknown k differs between the answers by more than a tenth of a percent or degree
    // and more than twice the uncertainty of either (an unfitted control is exactly 0).
    bool differs_at(const Cand& a, const Cand& b, int k) const {
        double tol = std::max({p.phase_unknown(k) ? 0.1 / ArrayState::rad : 0.001,
                               2.0 * x_sigma(a, k), 2.0 * x_sigma(b, k)});
        return std::fabs(a.x[k] - b.x[k]) > tol;
    }
    bool distinct(const Cand& a, const Cand& b) const {
        for (int k = 0; k < p.n; ++k)
            if (differs_at(a, b, k)) return true;
        return false;
    }

    void add_name(std::vector<Control>& out, const Control& c) const {
        if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
    }

    // The controls of a or b whose values differ between them.
    std::vector<Control> confounded(const Cand& a, const Cand& b) const {
        auto value = [](const Cand& c, int j, double& sig) {
            for (int u = 0; u < c.size(); ++u)
                if (c.ctl[static_cast<size_t>(u)] == j) {
                    sig = c.sigma.size() && std::isfinite(c.sigma[u]) ? c.sigma[u] : 0.0;
                    return c.c[u];
                }
            sig = 0.0;
            return 0.0;
        };
        std::vector<Control> out;
        for (const Cand* c : {&a, &b})
            for (int j : c->ctl) {
                double sa = 0, sb = 0, va = value(a, j, sa), vb = value(b, j, sb);
                double tol =
                    std::max({ctl[static_cast<size_t>(j)].phase ? 0.1 / ArrayState::rad : 0.001,
                              2.0 * sa, 2.0 * sb});
                if (std::fabs(va - vb) > tol) add_name(out, ctl[static_cast<size_t>(j)].name);
            }
        for (int k = 0; out.empty() && k < p.n; ++k)
            if (differs_at(a, b, k)) add_name(out, unknown_name(p, k));
        return out;
    }

    // The unknowns of a direction dx that count in it.
    std::vector<Control> named_in(const Vec& dx) const {
        std::vector<Control> out;
        double top = dx.cwiseAbs().maxCoeff();
        for (int k = 0; k < p.n; ++k)
            if (std::fabs(dx[k]) > 0.3 * top) add_name(out, unknown_name(p, k));
        return out;
    }

    // Where a reading would help most: `mp_score(bearing)` and `monitor_score` in sigmas of
    // the reading each would give. A monitoring point not read, or the monitor, whichever
    // tells more; else a bearing.
    template <class MpScore>
    void helpful(SolveResult& res, MpScore mp_score, double monitor_score) const {
        double best = 0.1;
        for (int m = 1; m <= std::min<int>(st.mps, kMaxMps); ++m) {
            if (st.mp_dat[m] != 0 || !(st.mp_fld[m] > 0.0)) continue;
            if (std::find(mps.begin(), mps.end(), m) != mps.end()) continue;
            if (double v = mp_score(st.mp_az[m]); v > best) {
                best = v;
                res.helpful_mp = m;
            }
        }
        if (monitor_score > best) {
            res.helpful_mp = 0;
            res.helpful_monitor = true;
            return;
        }
        if (res.helpful_mp) return;
        for (int b = 0; b < 360; b += 5)
            if (double v = mp_score(b); v > best) {
                best = v;
                res.helpful_bearing = b;
            }
    }

    // The most a monitor reading not taken would show of the change dx, in its sigmas.
    double monitor_score(const Vec& dx) const {
        double best = 0.0;
        for (int k = 0; k < p.nt; ++k) {
            bool read = false;
            for (const Problem::Direct& d : p.direct) read = read || d.k == k;
            if (!read) best = std::max(best, std::fabs(dx[k]) / (k % 2 ? p.s_phase : p.s_ratio));
        }
        return best;
    }

    TermRow row_at(double bearing) const {
        TermRow row{};
        for (int t = 1; t <= p.towers; ++t) row[t] = tower_term(st, t, bearing, Towers::Reference);
        return row;
    }

    // What would tell answer a from answer b.
    void helpful_between(SolveResult& res, const Vec& a, const Vec& b) const {
        auto score = [&](double bearing) {
            TermRow row = row_at(bearing);
            double la = 0, lb = 0;
            if (!log_field(p, row, a, la, nullptr) || !log_field(p, row, b, lb, nullptr))
                return 0.0;
            return std::fabs(la + p.scale_of(a) - lb - p.scale_of(b)) / p.s_mp;
        };
        helpful(res, score, monitor_score(a - b));
    }

    // What would show the change dx of the unknowns at x (a direction: the scores compare).
    void helpful_along(SolveResult& res, const Vec& x, const Vec& dx) const {
        auto score = [&](double bearing) {
            double lf = 0;
            Vec dz(p.nt);
            if (!log_field(p, row_at(bearing), x, lf, &dz)) return 0.0;
            return std::fabs(dz.dot(dx.head(p.nt)) + p.scale_of(dx)) / p.s_mp;
        };
        helpful(res, score, monitor_score(dx));
    }

    CommonDrift common_drift(double v, const Vec& e, const Cand& c) const {
        double var = c.xcov.rows() == p.n ? e.dot(c.xcov * e) : 0.0;
        double sig = std::isfinite(var) ? std::sqrt(std::max(var, 0.0)) : INFINITY;
        return {100.0 * std::expm1(v), 100.0 * std::exp(v) * sig};
    }

    SolveAnswer answer_of(const Cand& c) const;
    void set_adjustments(SolveResult& res, const Cand& c) const;
};

SolveAnswer Search::answer_of(const Cand& c) const {
    SolveAnswer a;
    a.chi_square = c.chi2;
    Vec r;
    double ss = 0.0;
    if (eval(p, c.x, r, nullptr)) ss = r.head(p.mp_rows()).squaredNorm() * p.s_mp * p.s_mp;
    a.residual_rms_pct = 100.0 * std::sqrt(ss / p.mp_rows());
    bool common = false;
    for (int u = 0; u < c.size(); ++u) {
        const ControlDir& d = ctl[static_cast<size_t>(c.ctl[static_cast<size_t>(u)])];
        double v = c.c[u], sig = c.sigma.size() ? c.sigma[u] : 0.0;
        if (d.name.common != Common::None) {
            common = true;
            continue;
        }
        auto it = std::find_if(a.towers.begin(), a.towers.end(),
                               [&](const TowerDrift& t) { return t.tower == d.name.tower; });
        if (it == a.towers.end()) {
            a.towers.push_back({});
            it = a.towers.end() - 1;
            it->tower = d.name.tower;
        }
        if (d.phase) {
            it->phase_fitted = true;
            it->phase_deg = v * ArrayState::rad;
            it->phase_deg_sigma = sig * ArrayState::rad;
        } else {
            it->field_fitted = true;
            it->field_pct = 100.0 * std::expm1(v);
            it->field_pct_sigma = 100.0 * std::exp(v) * sig;
        }
    }
    std::sort(a.towers.begin(), a.towers.end(),
              [](const TowerDrift& u, const TowerDrift& v) { return u.tower < v.tower; });
    if (!common) return a;
    bool power = false, propagation = false;
    for (int j : c.ctl) {
        power = power || ctl[static_cast<size_t>(j)].name.common == Common::Power;
        propagation = propagation || ctl[static_cast<size_t>(j)].name.common == Common::Propagation;
    }
    Vec ep = Vec::Zero(p.n), eq = Vec::Zero(p.n);
    ep[p.nt] = 1.0;
    if (power) a.power = common_drift(c.x[p.nt], ep, c);
    if (p.split) eq[p.nt + 1] = 1.0;
    if (propagation) a.propagation = common_drift(c.x[p.nt + 1], eq, c);
    a.scale = common_drift(p.scale_of(c.x), ep + eq, c);
    return a;
}

// The adjustments that reproduce the readings: each tower's drift against the reference,
// the reference tower's own drift set on that tower.
void Search::set_adjustments(SolveResult& res, const Cand& c) const {
    Vec x = c.x;
    for (int u = 0; u < c.size(); ++u) {
        const ControlDir& d = ctl[static_cast<size_t>(c.ctl[static_cast<size_t>(u)])];
        if (d.name.common != Common::None || d.name.tower != p.ref) continue;
        x -= d.d * c.c[u];
        if (d.phase)
            res.delta_ph[p.ref] = c.c[u] * ArrayState::rad;
        else
            res.delta_fld[p.ref] = std::exp(c.c[u]);
    }
    for (int i = 0; i < p.towers - 1; ++i) {
        res.delta_fld[p.tw[i]] = std::exp(x[2 * i]);
        res.delta_ph[p.tw[i]] = x[2 * i + 1] * ArrayState::rad;
    }
}

}  // namespace

namespace {

double at_least(double v, double lo) {
    return v >= lo ? v : lo;  // NaN too becomes lo
}

// The explanations of one control, of two, and of all (when there are readings enough),
// each searched within the drift limits; a level is searched only when it could hold the
// answer or a rival to it (see with_answer). single_best: each control's best alone;
// `cands` the singles when they are searched already (with single_best).
std::vector<Cand> search_levels(const Search& s, std::vector<Cand>& single_best,
                                std::vector<Cand> cands) {
    const int nc = static_cast<int>(s.ctl.size());
    if (cands.empty()) cands = s.singles_only(single_best);
    // The lowest criterion among the passing answers of the fewest controls.
    auto best_passing_aic = [&] {
        double lowest = INFINITY;
        int size = 0;
        for (const Cand& c : cands) {
            if (!s.passes(c) || (size != 0 && c.size() > size)) continue;
            if (c.size() < size) lowest = INFINITY;
            size = c.size();
            lowest = std::min(lowest, s.aic(c));
        }
        return lowest;
    };
    auto value = [&](int j) {
        const Cand& c = single_best[static_cast<size_t>(j)];
        return c.c.size() == 1 ? c.c[0] : 0.0;
    };
    if (nc > 2 && s.rows() >= 3 && 4.0 <= best_passing_aic() + kAsGoodChi2)
        for (int a = 0; a < nc; ++a)
            for (int b = a + 1; b < nc; ++b)
                for (Cand& c : s.pairs(a, b, value(a), value(b))) cands.push_back(std::move(c));
    // Every tower's field and phase, the common factors neutral; then every unknown.
    const int nt = s.p.nt;
    if (nt > 2 && s.rows() > nt && 2.0 * nt <= best_passing_aic() + kAsGoodChi2)
        for (Cand& c : s.full(single_best, nt)) cands.push_back(std::move(c));
    if (s.rows() > s.p.n && 2.0 * s.p.n <= best_passing_aic() + kAsGoodChi2)
        for (Cand& c : s.full(single_best, s.p.n)) cands.push_back(std::move(c));
    return cands;
}

// The simplest explanation that the accuracies allow: one control, then two, then all; the
// smallest set with an answer whose chi-square passes the 95 % point for its degrees of
// freedom gives the best answer of that set.
const Cand* simplest(const Search& s, const std::vector<Cand>& cands) {
    const Cand* best = nullptr;
    for (const Cand& c : cands) {
        if (!s.passes(c)) continue;
        if (!best || c.size() < best->size() || (c.size() == best->size() && c.chi2 < best->chi2))
            best = &c;
    }
    return best;
}

// Any passing answer, of the best's size or larger, whose criterion is within 2 of the
// best's and whose unknowns differ from it by more than their uncertainties fits as well:
// the readings cannot choose between them. The most different first.
std::vector<Cand> rivals_of(const Search& s, const std::vector<Cand>& cands, const Cand& b) {
    std::vector<Cand> rivals;
    for (const Cand& c : cands) {
        if (!s.passes(c) || s.aic(c) > s.aic(b) + kAsGoodChi2) continue;
        // The best with more controls besides is the same explanation refined (its chi-square
        // can only be lower), not another.
        bool nested = c.size() > b.size();
        for (int j : b.ctl)
            nested = nested && std::find(c.ctl.begin(), c.ctl.end(), j) != c.ctl.end();
        if (nested) continue;
        Cand cc = c;
        s.finish(cc);
        if (!s.distinct(b, cc)) continue;
        bool seen = false;
        for (const Cand& o : rivals) seen = seen || !s.distinct(o, cc);
        if (!seen) rivals.push_back(std::move(cc));
    }
    auto dist = [&](const Cand& c) { return (c.x - b.x).squaredNorm(); };
    std::sort(rivals.begin(), rivals.end(),
              [&](const Cand& u, const Cand& v) { return dist(u) > dist(v); });
    return rivals;
}

void with_answer(const Search& s, const std::vector<Cand>& cands, Cand b, SolveResult& res) {
    s.finish(b);
    std::vector<Cand> rivals = rivals_of(s, cands, b);
    res.answer = s.answer_of(b);
    res.degrees_of_freedom = s.rows() - b.size();
    res.chi_square_limit = chi2_limit(res.degrees_of_freedom);
    for (const Cand& c : rivals) res.alternatives.push_back(s.answer_of(c));
    Vec null_dir;
    const bool fixed = s.determined(b.x, &null_dir);
    if (b.weak) {
        res.verdict = Verdict::Ambiguous;
        res.why = AmbiguousWhy::Singular;
        Vec dx = s.space_of(b.ctl).D * b.weak_dir;
        for (int u = 0; u < b.size(); ++u)
            if (std::fabs(b.weak_dir[u]) > 0.3)
                s.add_name(res.confounded,
                           s.ctl[static_cast<size_t>(b.ctl[static_cast<size_t>(u)])].name);
        s.helpful_along(res, b.x, dx);
    } else if (!rivals.empty()) {
        res.verdict = Verdict::Ambiguous;
        res.why = s.rows() < s.p.n ? AmbiguousWhy::TooFew : AmbiguousWhy::Alternatives;
        res.confounded = s.confounded(b, rivals[0]);
        s.helpful_between(res, b.x, rivals[0].x);
    } else if (b.size() > 1 && !fixed) {
        // Several controls where the readings cannot fix every unknown: other mixes of
        // controls may fit as well, unseen.
        res.verdict = Verdict::Ambiguous;
        res.why = AmbiguousWhy::TooFew;
        res.confounded = s.named_in(null_dir);
        s.helpful_along(res, b.x, null_dir);
    } else {
        res.verdict = b.size() == 1 ? Verdict::OneControl : Verdict::SeveralControls;
        s.set_adjustments(res, b);
        if (!fixed) {
            res.assumes_single_drift = true;
            s.helpful_along(res, b.x, null_dir);
        }
    }
}

// No answer passes. When one with no degrees of freedom left explains the readings, within
// the limits, they are too few to test it; otherwise no setting within the limits explains
// them.
void without_answer(const Search& s, std::vector<Cand>& cands, const std::vector<Cand>& singles,
                    const Cand& neutral, SolveResult& res) {
    bool full = false;
    for (const Cand& c : cands) full = full || c.size() == s.p.n;
    if (!full)
        for (Cand& c : s.full(singles, s.p.n)) cands.push_back(std::move(c));
    const Cand* overall = &neutral;
    const Cand* exact = nullptr;
    for (const Cand& c : cands) {
        if (c.chi2 < overall->chi2) overall = &c;
        // Fewer readings than controls leave a family of exact answers: one on a limit
        // does not mean that none lies within.
        bool inside = !c.at_limit || s.rows() < c.size();
        if (inside && s.rows() <= c.size() && c.chi2 <= chi2_limit(1) &&
            (!exact || c.chi2 < exact->chi2))
            exact = &c;
    }
    if (exact) {
        res.verdict = Verdict::Ambiguous;
        res.why = AmbiguousWhy::TooFew;
        Vec dir;
        s.determined(exact->x, &dir);
        res.confounded = s.named_in(dir);
        s.helpful_along(res, exact->x, dir);
    } else {
        res.verdict = Verdict::NotArrayAlone;
    }
    res.degrees_of_freedom = std::max(s.rows() - s.p.n, 0);
    res.chi_square_limit = chi2_limit(s.rows() - s.p.n);
    SolveAnswer a = s.answer_of(*overall);
    res.answer = SolveAnswer{};
    res.answer.chi_square = a.chi_square;
    res.answer.residual_rms_pct = a.residual_rms_pct;
}

}  // namespace

SolveResult solve_verdict(const ArrayState& st, const SetObservations& obs) {
    SolveResult res;
    res.meter_accuracy_pct = at_least(obs.meter_accuracy_pct, kMeterAccuracyMin);
    res.why = AmbiguousWhy::NoReadings;
    const int T = st.towers;
    if (T < 2 || T > kMaxTowers || first_incomplete_tower(st) != 0) return res;
    SetObservations o = obs;
    o.meter_accuracy_pct = res.meter_accuracy_pct;
    o.monitor_ratio_acc_pct = at_least(o.monitor_ratio_acc_pct, kMonitorAccuracyMin);
    o.monitor_phase_acc_deg = at_least(o.monitor_phase_acc_deg, kMonitorAccuracyMin);
    o.current_acc_pct = at_least(o.current_acc_pct, kMonitorAccuracyMin);
    res.monitor_ratio_acc_pct = o.monitor_ratio_acc_pct;
    res.monitor_phase_acc_deg = o.monitor_phase_acc_deg;
    res.current_acc_pct = o.current_acc_pct;
    Problem p;
    std::vector<int> mps;
    const bool any = build_problem(st, o, p, mps);
    res.reference_tower = p.ref;
    res.readings = p.rows();
    res.mp_readings = p.mp_rows();
    res.monitor_readings = p.rows() - p.mp_rows() - (p.split ? 1 : 0);
    res.common_point = p.split;
    res.unknowns = p.n;
    if (!any) return res;
    res.why = AmbiguousWhy::None;

    Search s{st, p, mps, controls_of(p)};
    Cand neutral = s.neutral();
    res.degrees_of_freedom = s.rows();
    res.chi_square_limit = chi2_limit(s.rows());
    std::vector<Cand> singles;
    std::vector<Cand> cands;
    if (neutral.chi2 <= res.chi_square_limit) {
        // The test over every reading together is weak where one reading alone stands out
        // (a monitor value 5 sigma off among 14 readings passes it): NO CHANGE only when no
        // control alone gains a chi-square of kSignificant either.
        cands = s.singles_only(singles);
        if (!s.one_stands_out(cands, neutral)) {
            res.verdict = Verdict::NoChange;
            res.answer = s.answer_of(neutral);
            return res;
        }
    }
    cands = search_levels(s, singles, std::move(cands));
    if (const Cand* b = simplest(s, cands))
        with_answer(s, cands, *b, res);
    else
        without_answer(s, cands, singles, neutral, res);
    return res;
}

SolveResult solve_verdict(const ArrayState& st, const MpReadings& readings,
                          double meter_accuracy_pct) {
    SetObservations obs;
    obs.mp = readings;
    obs.meter_accuracy_pct = meter_accuracy_pct;
    return solve_verdict(st, obs);
}

}  // namespace darock
