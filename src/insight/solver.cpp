#include "insight/solver.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "analysis/vector_calc.h"
#include "console/console.h"
#include "console/keys.h"
#include "insight/pattern.h"
#include "model/app.h"
#include "model/layout.h"
#include "model/number_text.h"

namespace darock {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kMaxRounds = 4;
// Steps of one Levenberg-Marquardt search. Readings a drifted control can explain settle
// in a few dozen; readings far from anything the array can give (a fault, or a typing
// slip) only creep, and more steps would not make their answer any more meaningful.
constexpr int kMaxIter = 100;
constexpr int kHopIter = 40;  // steps of a search from a hop, before it shows promise

// The fit's vectors and matrices are at most 10 long (10 monitoring points, 10 unknowns)
// and the search makes many of them: they live on the stack, not the heap.
inline constexpr int kMaxDim = std::max(kMaxMps, 2 * (kMaxTowers - 1));

template <typename T>
class Small {
  public:
    Small() = default;
    explicit Small(size_t n, const T& v = T()) { assign(n, v); }
    void assign(size_t n, const T& v) {
        n_ = std::min(n, static_cast<size_t>(kMaxDim));
        for (size_t i = 0; i < n_; ++i) a_[i] = v;
    }
    void push_back(const T& v) {
        if (n_ < static_cast<size_t>(kMaxDim)) a_[n_++] = v;
    }
    size_t size() const { return n_; }
    T& operator[](size_t i) { return a_[i]; }
    const T& operator[](size_t i) const { return a_[i]; }
    T* begin() { return a_; }
    T* end() { return a_ + n_; }
    const T* begin() const { return a_; }
    const T* end() const { return a_ + n_; }

  private:
    T a_[kMaxDim] = {};
    size_t n_ = 0;
};

using Vec = Small<double>;
using Mat = Small<Vec>;

// The fit's unknowns, two per tower 2 to T: x[2k] = ln of the field factor, x[2k+1] =
// the phase adjustment in radians, k = t - 2. The log of the factor keeps it positive
// and makes the problem nearer to linear; radians keep both kinds of column on a scale.
struct Problem {
    int towers = 0;
    int n = 0;                                                           // unknowns
    std::vector<std::array<std::complex<double>, kMaxTowers + 1>> term;  // [mp][t], t 1..T
    Vec target;  // ln(reading / mp_fld) + ln(e_fld): what ln|E(x)| should be
};

// Residuals r = target - ln|E(x)| and, when J is given, J = dr/dx. False when a field
// vanishes (the log has no value) or a number runs away.
bool eval(const Problem& p, const Vec& x, Vec& r, Mat* J) {
    size_t m = p.target.size();
    r.assign(m, 0.0);
    if (J) J->assign(m, Vec(p.n, 0.0));
    // Each tower's adjustment as one complex factor, the same at every point.
    std::complex<double> adj[kMaxTowers + 1], c[kMaxTowers + 1];
    for (int t = 2; t <= p.towers; ++t) {
        int k = 2 * (t - 2);
        adj[t] = std::polar(std::exp(x[k]), x[k + 1]);
        if (!std::isfinite(adj[t].real()) || !std::isfinite(adj[t].imag())) return false;
    }
    for (size_t i = 0; i < m; ++i) {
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
                (*J)[i][k] = -z.real() / e2;
                (*J)[i][k + 1] = z.imag() / e2;
            }
        }
    }
    return true;
}

double cost_of(const Vec& r) {
    double s = 0.0;
    for (double v : r) s += v * v;
    return s;
}

// Solves the small system A d = b by Gaussian elimination with partial pivoting; false
// when it is singular to working precision.
bool solve_linear(Mat a, Vec b, Vec& d) {
    size_t n = b.size();
    for (size_t col = 0; col < n; ++col) {
        size_t piv = col;
        for (size_t i = col + 1; i < n; ++i)
            if (std::fabs(a[i][col]) > std::fabs(a[piv][col])) piv = i;
        if (!(std::fabs(a[piv][col]) > 1e-300)) return false;
        std::swap(a[piv], a[col]);
        std::swap(b[piv], b[col]);
        for (size_t i = col + 1; i < n; ++i) {
            double f = a[i][col] / a[col][col];
            for (size_t j = col; j < n; ++j) a[i][j] -= f * a[col][j];
            b[i] -= f * b[col];
        }
    }
    d.assign(n, 0.0);
    for (size_t i = n; i-- > 0;) {
        double s = b[i];
        for (size_t j = i + 1; j < n; ++j) s -= a[i][j] * d[j];
        d[i] = s / a[i][i];
    }
    return true;
}

// Eigenvalues of a small symmetric matrix by cyclic Jacobi rotations.
Vec sym_eigenvalues(Mat a) {
    size_t n = a.size();
    for (int sweep = 0; sweep < 100; ++sweep) {
        double off = 0.0;
        for (size_t i = 0; i < n; ++i)
            for (size_t j = i + 1; j < n; ++j) off += a[i][j] * a[i][j];
        if (off < 1e-300) break;
        for (size_t pi = 0; pi < n; ++pi) {
            for (size_t q = pi + 1; q < n; ++q) {
                if (a[pi][q] == 0.0) continue;
                double theta = (a[q][q] - a[pi][pi]) / (2.0 * a[pi][q]);
                double t =
                    (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
                for (size_t k = 0; k < n; ++k) {
                    double akp = a[k][pi], akq = a[k][q];
                    a[k][pi] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (size_t k = 0; k < n; ++k) {
                    double apk = a[pi][k], aqk = a[q][k];
                    a[pi][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
            }
        }
    }
    Vec ev(n);
    for (size_t i = 0; i < n; ++i) ev[i] = a[i][i];
    return ev;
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
        Mat a(nf, Vec(nf, 0.0));
        Vec g(nf, 0.0);
        double maxdiag = 0.0;
        for (size_t i = 0; i < r.size(); ++i) {
            double row[kMaxDim];
            for (size_t u = 0; u < nf; ++u) row[u] = J[i][free[u]];
            for (size_t u = 0; u < nf; ++u) {
                g[u] += row[u] * r[i];
                for (size_t v = 0; v <= u; ++v) a[u][v] += row[u] * row[v];
            }
        }
        for (size_t u = 0; u < nf; ++u)
            for (size_t v = 0; v < u; ++v) a[v][u] = a[u][v];
        for (size_t u = 0; u < nf; ++u) maxdiag = std::max(maxdiag, a[u][u]);
        if (!(maxdiag > 0.0)) break;  // no control moves any reading
        bool accepted = false;
        double step = 0.0;
        while (lambda < 1e16) {
            Mat damped = a;
            Vec rhs(nf);
            for (size_t u = 0; u < nf; ++u) {
                damped[u][u] += lambda * std::max(a[u][u], 1e-12 * maxdiag);
                rhs[u] = -g[u];
            }
            Vec d;
            Vec xn = x;
            Vec rn;
            Mat Jn;
            if (solve_linear(damped, rhs, d)) {
                for (size_t u = 0; u < nf; ++u) xn[free[u]] += d[u];
                // The Jacobian only of a step that is taken: most trials are refused.
                if (eval(p, xn, rn, nullptr) && cost_of(rn) < cost && eval(p, xn, rn, &Jn)) {
                    step = 0.0;
                    for (size_t u = 0; u < nf; ++u) step = std::max(step, std::fabs(d[u]));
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
    for (size_t k = 0; k < x.size(); ++k) {
        double v = (k % 2) ? wrap_pi(x[k]) : x[k];
        s += v * v;
    }
    return s;
}

// Fits control k alone: a coarse scan over its range, so that the search starts in the
// right valley, then Levenberg-Marquardt. x comes back with that control set.
double fit_single(const Problem& p, int k, Vec& x) {
    x.assign(p.n, 0.0);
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
    run(Vec(p.n, 0.0));
    Vec together(p.n, 0.0);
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
    if (norm_from_neutral(from) > 0.0) hops_from(Vec(p.n, 0.0));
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

    Vec x0(p.n, 0.0), r;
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
    Mat a(p.n, Vec(p.n, 0.0));
    for (int i = 0; i < nr; ++i)
        for (int u = 0; u < p.n; ++u)
            for (int v = 0; v < p.n; ++v) a[u][v] += J[i][u] * J[i][v];
    Vec ev = sym_eigenvalues(a);
    double emax = *std::max_element(ev.begin(), ev.end());
    double emin = *std::min_element(ev.begin(), ev.end());
    if (!(emax > 0.0) || emin <= 1e-12 * emax) {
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

// ---- the S dialogue ------------------------------------------------------------------

namespace {

// A percentage for the command line, held to what the field can show.
double shown_pct(double fraction) {
    return std::min(100.0 * fraction, 999.99);
}

std::string single_text(const ControlFit& c) {
    if (c.phase)
        return strprintf("TWR %d PHASE %+.1f DEG  RMS %.2f %%", c.tower, c.value, shown_pct(c.rms));
    return strprintf("TWR %d FIELD %+.1f %%  RMS %.2f %%", c.tower, 100.0 * (c.value - 1.0),
                     shown_pct(c.rms));
}

// Tower t's fitted change for the message row, in the 11 columns that end under the
// tower's column: the field change in percent, then the phase change in degrees (the
// degree sign is code page 437 byte 0xF8).
// A tower's fitted change in the 10 columns inside its cell, so that the bar column
// between two towers stays blank: "+5.0%-1.5" then the degree sign, fewer decimals for
// larger changes.
std::string tower_fit_text(double factor, double phase) {
    double pct = 100.0 * (factor - 1.0);
    std::string s = strprintf("%+.1f%%%+.1f\xF8", pct, phase);
    if (s.size() > 10) s = strprintf("%+.0f%%%+.0f\xF8", pct, phase);
    if (s.size() > 10) s = "*over*";
    return std::string(10 - s.size(), ' ') + s;
}

void show_fit(App& app, const SolverResult& res) {
    Console& con = app.con;
    con.gotoxy(1, kMessageRow);
    con.clreol();
    std::string line;
    switch (res.status) {
        case FitStatus::Ok:
            con.rev_printf(strprintf("FIT (RMS %.2f %%):", shown_pct(res.rms)));
            for (int t = 2; t <= app.st.towers; ++t) {
                con.gotoxy(tower_x(t), kMessageRow);
                con.cputs(tower_fit_text(res.delta_fld[t], res.delta_ph[t]));
            }
            break;
        case FitStatus::TooFew:
            con.rev_printf(
                strprintf(kSolverTooFew, res.readings, res.readings == 1 ? "" : "S", res.unknowns));
            break;
        case FitStatus::Singular:
            con.rev_printf(kSolverSingular);
            break;
        case FitStatus::NoReadings:
            con.rev_printf(kSolverNoMpMsg);
            break;
    }
}

// Sets the adjustments of towers 1 to towers and shows them as increment mode would:
// the tower cells with their effective values, the monitoring point rows recalculated.
void apply(App& app, const double* dfld, const double* dph) {
    ArrayState& st = app.st;
    for (int t = 1; t <= st.towers; ++t) {
        st.delta_fld[t] = dfld[t];
        st.delta_ph[t] = dph[t];
    }
    re_mark(app);
    app.con.textattr(kNormal);
    calc_mp(app);
}

void clear_message_row(Console& con) {
    con.gotoxy(1, kMessageRow);
    con.textattr(kNormal);
    con.clreol();
}

// Asks today's reading at monitoring point m until a usable one is typed; Enter keeps
// the reference field, Esc gives none (the dialogue ends).
std::optional<double> ask_reading(App& app, int m) {
    Console& con = app.con;
    ArrayState& st = app.st;
    for (;;) {
        con.clr_cmd_line();
        con.clr_kybrd();
        con.rev_printf(strprintf(kReadingPrompt, m, st.mp_fld[m]));
        con.puts(" ");
        int entry_x = con.wherex();
        // The point being read blinks in its MP FLD cell while its reading is typed.
        con.do_blink(mp_x(m), kMpFldRow, kMpCellWidth);
        con.gotoxy(entry_x, kCmdRow);
        char buf[20];
        bool entered = get_kybrd(con, buf, 10);
        con.un_blink(mp_x(m), kMpFldRow, kMpCellWidth);
        if (!entered) return std::nullopt;
        if (buf[0] == ' ') return st.mp_fld[m];
        double v = 0.0;
        if (entry_double(buf, v) && v > kReadingMin && v <= kReadingMax) return v;
        con.beep();
    }
}

}  // namespace

void solver_cmd(App& app) {
    Console& con = app.con;
    ArrayState& st = app.st;
    if (int t = first_incomplete_tower(st)) {
        test_twr(app, t);  // its message and pause on the message row
        return;
    }
    if (st.towers < 2) {
        con.clr_cmd_line();
        con.beep();
        con.message_pause(kSolverTowersMsg);
        return;
    }
    // Esc at any reading ends the dialogue with the readings as they were before it.
    const ArrayState before = st;
    bool any = false;
    for (int m = 1; m <= st.mps; ++m) {
        st.have_reading[m] = false;
        if (st.mp_dat[m] == 0 && st.e_fld[m] > 0.0) any = true;
    }
    if (!any) {
        con.clr_cmd_line();
        con.beep();
        con.message_pause(kSolverNoMpMsg);
        return;
    }
    for (int m = 1; m <= st.mps; ++m) {
        if (st.mp_dat[m] != 0 || !(st.e_fld[m] > 0.0)) continue;
        std::optional<double> r = ask_reading(app, m);
        if (!r) {
            std::copy(std::begin(before.reading), std::end(before.reading), st.reading);
            std::copy(std::begin(before.have_reading), std::end(before.have_reading),
                      st.have_reading);
            con.clr_cmd_line();
            return;
        }
        st.reading[m] = *r;
        st.have_reading[m] = true;
    }

    SolverResult res = solve_readings(st);
    show_fit(app, res);
    bool can_apply = res.status == FitStatus::Ok;
    std::string prompt = res.have_best ? "BEST: " + single_text(res.best) : std::string();
    if (res.ties > 0) prompt += strprintf(" (+%d AS GOOD)", res.ties);
    const char* keys = can_apply ? kSolverKeysFit : kSolverKeysBest;
    if (prompt.size() + std::strlen(keys) > 79) prompt.resize(79 - std::strlen(keys));
    prompt += keys;

    con.clr_cmd_line();
    con.rev_printf(prompt);
    con.puts("\b\b");
    int key_x = con.wherex();
    for (;;) {
        con.gotoxy(key_x, kCmdRow);
        con.clr_kybrd();
        uint8_t ch = con.getch();
        if (ch == kEsc || ch == kEnter || ch == 'Q' || ch == 'q') {
            clear_message_row(con);
            return;
        }
        if ((ch == 'A' || ch == 'a') && can_apply) {
            clear_message_row(con);
            apply(app, res.delta_fld, res.delta_ph);
            return;
        }
        if ((ch == 'B' || ch == 'b') && res.have_best) {
            double dfld[kMaxTowers + 1], dph[kMaxTowers + 1];
            for (int t = 0; t <= kMaxTowers; ++t) {
                dfld[t] = 1.0;
                dph[t] = 0.0;
            }
            if (res.best.phase)
                dph[res.best.tower] = res.best.value;
            else
                dfld[res.best.tower] = res.best.value;
            clear_message_row(con);
            apply(app, dfld, dph);
            return;
        }
        if (ch == kExtended && con.kbhit()) con.getch();
        con.beep();
    }
}

}  // namespace darock
