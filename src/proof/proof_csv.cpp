/*
 * Converts proofs between CSV text and the model. Both readers have CsvTable take in the text,
 * convert it cell by cell through number_at, and stop at the first bad row with its line number in
 * `why`. The full-proof reader also gathers rows into radials by bearing, sorts them and lets
 * check_full_proof judge the whole. The output is cleared once the table is read and filled row by
 * row, so after a refusal it may hold part of the data, and the return value decides whether to
 * use it.
 */
#include "proof/proof_csv.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "console/console.h"
#include "files/csv.h"
#include "proof/partial_proof.h"

namespace darock {

namespace {

// A cell by name as a number; `need` refuses an empty one.
bool number_at(const CsvTable& t, size_t row, const std::string& col, bool need,
               std::optional<double>& v, std::string& why) {
    std::string c = t.cell(row, col);
    if (!csv_number(c, v)) {
        why = "line " + std::to_string(t.line(row)) + ": " + col + " '" + c + "' is not a number";
        return false;
    }
    // An empty cell gets past csv_number with `v` unset, so absence is refused here, and just for
    // the columns that must be filled.
    if (need && !v) {
        why = "line " + std::to_string(t.line(row)) + ": " + col + " is empty";
        return false;
    }
    return true;
}

// Two absent values agree, and an absent one never agrees with a present one. The tolerance is
// relative above 1 and absolute below it: 250 may differ by 2.5e-7, 0.5 by 1e-9.
bool same(const std::optional<double>& a, const std::optional<double>& b) {
    if (!a || !b) return !a && !b;
    return std::fabs(*a - *b) <= 1e-9 * std::max(std::fabs(*a), 1.0);
}

}  // namespace

bool read_full_proof_csv(const std::string& text, FullProof& out, std::string& why) {
    CsvTable t;
    const std::vector<std::string> known = {"bearing_deg",
                                            "distance_km",
                                            "full_directional_mv_m",
                                            "full_nondirectional_mv_m",
                                            "inverse_field_mv_m",
                                            "nd_inverse_field_mv_m",
                                            "mp",
                                            "point",
                                            "description"};
    if (!t.read(text, known,
                {"bearing_deg", "distance_km", "full_directional_mv_m", "inverse_field_mv_m"}, why))
        return false;
    out.radials.clear();
    for (size_t i = 0; i < t.rows(); ++i) {
        std::optional<double> b, d, f, nd, inv, nd_inv, mp;
        if (!number_at(t, i, "bearing_deg", true, b, why) ||
            !number_at(t, i, "distance_km", true, d, why) ||
            !number_at(t, i, "full_directional_mv_m", true, f, why) ||
            !number_at(t, i, "full_nondirectional_mv_m", false, nd, why) ||
            !number_at(t, i, "inverse_field_mv_m", true, inv, why) ||
            !number_at(t, i, "nd_inverse_field_mv_m", false, nd_inv, why) ||
            !number_at(t, i, "mp", false, mp, why))
            return false;
        std::string line = "line " + std::to_string(t.line(i)) + ": ";
        if (*b < 0 || *b >= 360) {
            why = line + "bearing_deg must be at least 0 and below 360";
            return false;
        }
        // The cell arrives as a double, so 2.5 is caught by comparing it with its floor; that
        // keeps the cast to int below exact.
        if (mp && (*mp != std::floor(*mp) || *mp < 1 || *mp > 10)) {
            why = line + "mp must be an MP number, 1 to 10";
            return false;
        }
        FullProofRadial* r = nullptr;
        // Rows are held against the bearing of the radial's first row, so a radial cannot creep:
        // after 45.00, 45.04 joins it but 45.08 starts another. The folded gap also joins 359.98
        // and 0.01, and the 1e-9 lets a gap of 0.05 pass despite rounding.
        for (FullProofRadial& x : out.radials)
            if (bearing_gap(x.bearing_deg, *b) <= kProofBearingTol + 1e-9) r = &x;
        if (r == nullptr) {
            // The first row fixes the radial's bearing and inverse fields. The push may move the
            // vector's elements, so `r` is taken after it and looked up afresh for each row.
            out.radials.push_back({*b, *inv, nd_inv, {}});
            r = &out.radials.back();
        } else if (!same(r->inverse_field_mv_m, *inv) || !same(r->nd_inverse_field_mv_m, nd_inv)) {
            why = line + strprintf(
                             "the radial at %.1f deg has another inverse field on an "
                             "earlier row",
                             r->bearing_deg);
            return false;
        }
        FullProofPoint q;
        q.point = t.cell(i, "point");
        q.distance_km = *d;
        q.description = t.cell(i, "description");
        q.directional_mv_m = *f;
        q.nondirectional_mv_m = nd;
        if (mp) q.mp = static_cast<int>(*mp);
        r->points.push_back(std::move(q));
    }
    std::sort(out.radials.begin(), out.radials.end(),
              [](const FullProofRadial& a, const FullProofRadial& b) {
                  return a.bearing_deg < b.bearing_deg;
              });
    // Points at the same distance keep the order they had in the file.
    for (FullProofRadial& r : out.radials)
        std::stable_sort(r.points.begin(), r.points.end(),
                         [](const FullProofPoint& a, const FullProofPoint& b) {
                             return a.distance_km < b.distance_km;
                         });
    // Faults that span rows are found here, once the radials are complete. Just the first is
    // passed on, with no line number added.
    std::vector<std::string> bad = check_full_proof(out);
    if (!bad.empty()) {
        why = bad.front();
        return false;
    }
    return true;
}

bool read_partial_proof_csv(const std::string& text, std::vector<PartialPoint>& out,
                            std::string& why) {
    CsvTable t;
    if (!t.read(text,
                {"bearing_deg", "distance_km", "directional_mv_m", "nondirectional_mv_m", "point"},
                {"bearing_deg", "distance_km", "directional_mv_m"}, why))
        return false;
    out.clear();
    for (size_t i = 0; i < t.rows(); ++i) {
        std::optional<double> b, d, f, nd;
        if (!number_at(t, i, "bearing_deg", true, b, why) ||
            !number_at(t, i, "distance_km", true, d, why) ||
            !number_at(t, i, "directional_mv_m", true, f, why) ||
            !number_at(t, i, "nondirectional_mv_m", false, nd, why))
            return false;
        if (*b < 0 || *b >= 360) {
            why = "line " + std::to_string(t.line(i)) +
                  ": bearing_deg must be at least 0 and below 360";
            return false;
        }
        out.push_back({*b, *d, *f, nd, t.cell(i, "point")});
    }
    // A table without rows is refused here; the full-proof reader leaves that case to
    // check_full_proof.
    if (out.empty()) {
        why = "no measurements";
        return false;
    }
    return true;
}

// Repeats the radial's bearing and inverse fields on each point's row, from which the reader
// rebuilds the radials. A radial without points yields no row. Numbers keep six significant
// digits, so 1234.567 is written as 1234.57.
std::string full_proof_csv(const FullProof& fp) {
    std::string s =
        "bearing_deg,distance_km,full_directional_mv_m,full_nondirectional_mv_m,"
        "inverse_field_mv_m,nd_inverse_field_mv_m,mp,point,description\n";
    // An absent value becomes an empty cell, which reads back as absent and not as 0.
    auto opt = [](const std::optional<double>& v) {
        return v ? strprintf("%.6g", *v) : std::string();
    };
    for (const FullProofRadial& r : fp.radials)
        for (const FullProofPoint& q : r.points)
            s += strprintf("%.6g,%.6g,%.6g,", r.bearing_deg, q.distance_km, q.directional_mv_m) +
                 opt(q.nondirectional_mv_m) + "," + strprintf("%.6g", r.inverse_field_mv_m) + "," +
                 opt(r.nd_inverse_field_mv_m) + "," +
                 (q.mp ? std::to_string(*q.mp) : std::string()) + "," + csv_quote(q.point) + "," +
                 csv_quote(q.description) + "\n";
    return s;
}

}  // namespace darock
