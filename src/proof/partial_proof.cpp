/*
 * Compares the points of a partial proof with a full proof and gives each measured radial a new
 * inverse field to hold against the pattern. Points are matched to a radial by bearing, then to a
 * point on it; next come the checks on which radials had to be measured, and last the ratios and
 * their average, which scales the full proof's inverse field. Faults are gathered as refusals
 * while the work goes on, so results can stand beside refusals. analyse_partial does not call
 * check_full_proof, which tests the full proof on its own.
 */
#include "proof/partial_proof.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "console/console.h"

namespace darock {

namespace {

constexpr const char* kRulePoints = "73.154(a)";
constexpr const char* kRuleAdjacent = "73.154(b)";
constexpr const char* kRuleAnalysis = "73.154(c)";

std::string deg(double b) {
    return strprintf("%.1f deg", b);
}

std::string point_name(const PartialPoint& p) {
    if (!p.point.empty()) return "point " + p.point;
    return strprintf("the point at %.2f km", p.distance_km);
}

// The MP point of a radial, or null.
const FullProofPoint* mp_point(const FullProofRadial& r) {
    // The first one counts; check_full_proof reports a radial that has more.
    for (const FullProofPoint& q : r.points)
        if (q.mp) return &q;
    return nullptr;
}

}  // namespace

std::string refusal_text(const ProofRefusal& r) {
    return r.rule + ": " + r.text;
}

const char* average_name(ProofAverage a) {
    return a == ProofAverage::Log ? "log" : "arithmetic";
}

bool ProofResult::all_within() const {
    // No results at all must not pass as within. Refusals are not looked at here, so ok has to be
    // read as well.
    if (radials.empty()) return false;
    for (const RadialResult& r : radials)
        if (!r.within) return false;
    return true;
}

double bearing_gap(double a, double b) {
    // 359.9 against 0.1 differs by 359.8, which becomes 0.2.
    double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

const FullProofRadial* find_radial(const FullProof& fp, double bearing) {
    // The first match in the file's order wins, and 1e-9 lets a gap of just the tolerance pass
    // despite rounding. The pointer leads into fp and lasts only as long as fp's radials do.
    for (const FullProofRadial& r : fp.radials)
        if (bearing_gap(r.bearing_deg, bearing) <= kProofBearingTol + 1e-9) return &r;
    return nullptr;
}

std::vector<std::string> check_full_proof(const FullProof& fp) {
    std::vector<std::string> why;
    // MP numbers must be unique over the whole proof, so this set outlives the loop; point names
    // need to be unique only within their radial.
    std::set<int> mps;
    if (fp.radials.empty()) why.push_back("no radials");
    for (size_t i = 0; i < fp.radials.size(); ++i) {
        const FullProofRadial& r = fp.radials[i];
        std::string at = "radial " + deg(r.bearing_deg);
        // Each radial is compared with those before it, so a close pair is reported once. Within
        // the tolerance, find_radial could not tell the two apart.
        for (size_t j = 0; j < i; ++j)
            if (bearing_gap(fp.radials[j].bearing_deg, r.bearing_deg) <= kProofBearingTol + 1e-9)
                why.push_back(at + ": within " + strprintf("%.2f", kProofBearingTol) +
                              " deg of radial " + deg(fp.radials[j].bearing_deg));
        // The checks are written as negations so that NaN fails them too.
        if (!(r.inverse_field_mv_m > 0)) why.push_back(at + ": the inverse field must be above 0");
        if (r.nd_inverse_field_mv_m && !(*r.nd_inverse_field_mv_m > 0))
            why.push_back(at + ": the non-directional inverse field must be above 0");
        std::set<std::string> ids;
        for (const FullProofPoint& q : r.points) {
            std::string pt = at + (q.point.empty() ? strprintf(", %.2f km", q.distance_km)
                                                   : ", point " + q.point);
            if (!q.point.empty() && !ids.insert(q.point).second)
                why.push_back(at + ": point " + q.point + " twice");
            if (!(q.distance_km > 0)) why.push_back(pt + ": the distance must be above 0");
            if (!(q.directional_mv_m > 0))
                why.push_back(pt + ": the directional field must be above 0");
            if (q.nondirectional_mv_m && !(*q.nondirectional_mv_m > 0))
                why.push_back(pt + ": the non-directional field must be above 0");
            if (q.mp && !mps.insert(*q.mp).second)
                why.push_back(pt + strprintf(": MP %d is already another point", *q.mp));
        }
        // Two points with different MP numbers pass the check for repeated numbers, but mp_point
        // would see only the first, so they are counted here.
        int n_mp = 0;
        for (const FullProofPoint& q : r.points) n_mp += q.mp ? 1 : 0;
        if (n_mp > 1) why.push_back(at + ": more than one monitoring point");
    }
    return why;
}

ProofResult analyse_partial(const FullProof& fp, const PartialProof& pp, const ProofPattern& pat) {
    ProofResult res;
    res.pattern_name = pat.name;
    // Only records the fault and does not return, so one call can report many.
    auto refuse = [&](const char* rule, std::string text) {
        res.refusals.push_back({rule, std::move(text)});
    };
    if (pp.method != 1 && pp.method != 2) refuse(kRuleAnalysis, "the method is 1 or 2");

    // Each measured point placed on its full-proof radial and, where it is one, on the full
    // proof's point.
    struct Placed {
        const PartialPoint* p;
        const FullProofPoint* old;  // null for a point the full proof did not measure
    };
    // Keyed by the radial's address within fp. The map is only looked up, never walked: the order
    // of the output comes from the sorted list below, not from addresses.
    std::map<const FullProofRadial*, std::vector<Placed>> by_radial;
    for (const PartialPoint& p : pp.points) {
        const FullProofRadial* r = find_radial(fp, p.bearing_deg);
        if (r == nullptr) {
            refuse(kRuleAnalysis, "no radial of the full proof at " + deg(p.bearing_deg) + " (" +
                                      point_name(p) + ")");
            continue;
        }
        std::string at = "radial " + deg(r->bearing_deg) + ", " + point_name(p);
        const FullProofPoint* old = nullptr;
        for (const FullProofPoint& q : r->points) {
            // A name, when given, decides alone, even if the distances differ; only an unnamed
            // point is matched by distance.
            bool same = p.point.empty()
                            ? std::fabs(q.distance_km - p.distance_km) <= kProofDistanceTol + 1e-9
                            : q.point == p.point;
            if (same) {
                old = &q;
                break;
            }
        }
        // A named point must exist in the full proof under either method. An unnamed one may be
        // new under method 2, which takes its ratio from the point's own two readings.
        if (old == nullptr && !p.point.empty())
            refuse(kRuleAnalysis, at + ": the full proof has no such point on this radial");
        else if (old == nullptr && pp.method == 1)
            refuse(kRuleAnalysis, at + ": method 1 needs the full proof's field at the point");
        if (!(p.distance_km >= kProofMinKm && p.distance_km <= kProofMaxKm))
            refuse(kRulePoints, at + strprintf(": %.2f km, outside %.0f to %.0f km", p.distance_km,
                                               kProofMinKm, kProofMaxKm));
        if (!(p.directional_mv_m > 0)) refuse(kRuleAnalysis, at + ": the field must be above 0");
        if (pp.method == 2) {
            if (!p.nondirectional_mv_m)
                refuse(kRuleAnalysis, at + ": method 2 needs its non-directional field");
            else if (!(*p.nondirectional_mv_m > 0))
                refuse(kRuleAnalysis, at + ": the non-directional field must be above 0");
        }
        // Reached by refused points too, unless their bearing found no radial, so the radial still
        // counts as measured and its points are counted.
        std::vector<Placed>& list = by_radial[r];
        // Points without a match in the full proof are not compared with each other.
        if (old != nullptr)
            for (const Placed& x : list)
                if (x.old == old) refuse(kRuleAnalysis, at + ": measured twice");
        list.push_back({&p, old});
    }

    // The radials that must be measured: every one with a monitoring point and, with fewer
    // than 4 of those, the full proof's radials on either side of each.
    std::vector<const FullProofRadial*> sorted;
    for (const FullProofRadial& r : fp.radials) sorted.push_back(&r);
    std::sort(sorted.begin(), sorted.end(), [](const FullProofRadial* a, const FullProofRadial* b) {
        return a->bearing_deg < b->bearing_deg;
    });
    // This counts the full proof's radials with a monitoring point, whether measured or not.
    int monitored = 0;
    std::set<const FullProofRadial*> asked;
    for (const FullProofRadial* r : sorted) monitored += mp_point(*r) ? 1 : 0;
    for (size_t i = 0; i < sorted.size(); ++i) {
        const FullProofRadial* r = sorted[i];
        const FullProofPoint* mp = mp_point(*r);
        if (mp == nullptr) continue;
        std::string at = "radial " + deg(r->bearing_deg);
        auto it = by_radial.find(r);
        if (it == by_radial.end()) {
            refuse(kRulePoints, at + strprintf(" has MP %d and was not measured", *mp->mp));
        } else {
            bool has_mp = false;
            // Comparing addresses is enough, as both pointers lead to elements of the same
            // radial's points.
            for (const Placed& x : it->second) has_mp = has_mp || x.old == mp;
            if (!has_mp)
                refuse(kRulePoints,
                       at + strprintf(": its monitoring point (MP %d, ", *mp->mp) +
                           (mp->point.empty() ? "" : "point " + mp->point + ", ") +
                           strprintf("%.2f km) is not among the points", mp->distance_km));
        }
        // A lone radial has no neighbours.
        if (monitored >= kProofMinMonitoredRadials || sorted.size() < 2) continue;
        // The sorted radials form a ring: with 6 of them, the neighbours of index 0 are 5 and 1.
        // With only two radials both indices are the same one, and the set of those asked keeps it
        // to one refusal.
        for (size_t j : {(i + sorted.size() - 1) % sorted.size(), (i + 1) % sorted.size()}) {
            const FullProofRadial* adj = sorted[j];
            // A radial between two monitored ones is asked for once.
            if (adj == r || mp_point(*adj) || by_radial.count(adj) || !asked.insert(adj).second)
                continue;
            refuse(kRuleAdjacent,
                   strprintf("%d radial%s with a monitoring point, fewer than %d: ", monitored,
                             monitored == 1 ? "" : "s", kProofMinMonitoredRadials) +
                       "the adjacent radial " + deg(adj->bearing_deg) + " of " + at +
                       " must be measured too");
        }
    }
    for (const FullProofRadial* r : sorted) {
        auto it = by_radial.find(r);
        if (it == by_radial.end()) continue;
        std::string at = "radial " + deg(r->bearing_deg);
        const std::vector<Placed>& list = it->second;
        // Too few points are refused, yet the radial is still worked out below.
        if (static_cast<int>(list.size()) < kProofMinPoints)
            refuse(kRulePoints, at + strprintf(": %zu point%s, at least %d needed", list.size(),
                                               list.size() == 1 ? "" : "s", kProofMinPoints));
        double base = r->inverse_field_mv_m;
        if (pp.method == 2) {
            if (!r->nd_inverse_field_mv_m) {
                refuse(kRuleAnalysis,
                       at + ": method 2 needs the full proof's non-directional inverse field");
                // Without this field there is nothing to scale, so the radial gets a refusal but
                // no result.
                continue;
            }
            base = *r->nd_inverse_field_mv_m;
        }
        RadialResult rr;
        rr.bearing_deg = r->bearing_deg;
        rr.monitored = mp_point(*r) != nullptr;
        bool usable = true;
        for (const Placed& x : list) {
            // Method 1 divides the new directional field by the old one at the same point, method
            // 2 by the non-directional field measured with it. A missing value becomes 0 and is
            // caught below.
            double den = pp.method == 1 ? (x.old ? x.old->directional_mv_m : 0.0)
                                        : x.p->nondirectional_mv_m.value_or(0.0);
            double ratio = x.p->directional_mv_m / den;
            // One unusable point drops the whole radial, so an average is never taken over part of
            // its points. It also keeps the logarithm below to positive finite ratios.
            if (!(den > 0) || !(ratio > 0) || !std::isfinite(ratio)) {
                usable = false;
                break;
            }
            rr.ratios.push_back(ratio);
        }
        if (!usable || rr.ratios.empty()) continue;
        double sum = 0, logs = 0;
        for (double q : rr.ratios) {
            sum += q;
            logs += std::log(q);
        }
        double n = static_cast<double>(rr.ratios.size());
        // Ratios of 0.5 and 2 average 1.25 arithmetically but 1.0 by logarithms, so the choice of
        // average can decide whether a radial is within.
        rr.ratio_arithmetic = sum / n;
        rr.ratio_log = std::exp(logs / n);
        rr.average = pp.average == ProofAverage::Log ? rr.ratio_log : rr.ratio_arithmetic;
        rr.base_mv_m = base;
        rr.inverse_field_mv_m = rr.average * base;
        // With no pattern function the value is NaN, and the radial then counts as not within.
        rr.pattern_mv_m = pat.at ? pat.at(r->bearing_deg) : std::nan("");
        rr.within = std::isfinite(rr.pattern_mv_m) && rr.inverse_field_mv_m <= rr.pattern_mv_m;
        // An inverse field of 220 against a pattern of 200 mV/m is 10 percent above. In other
        // cases above_pct keeps its default.
        if (std::isfinite(rr.pattern_mv_m) && rr.pattern_mv_m > 0 && !rr.within)
            rr.above_pct = (rr.inverse_field_mv_m / rr.pattern_mv_m - 1.0) * 100.0;
        res.radials.push_back(std::move(rr));
    }
    // ok means that nothing was refused, not that the fields are within the pattern; all_within
    // answers that.
    res.ok = res.refusals.empty();
    return res;
}

}  // namespace darock
