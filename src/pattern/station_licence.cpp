/*
 * Copies a station file's pattern into a Licence, leaving the defaults in place where the file
 * gives no value.
 */
#include "pattern/station_licence.h"

namespace darock {

Licence licence_of(const Pattern& p) {
    Licence lic;
    for (const StationTower& t : p.towers) {
        // n indexes the height array directly, so numbers outside its range are skipped. If a
        // number comes twice, the later entry with complete constants replaces the earlier.
        if (t.n < 1 || t.n > kMaxTowers) continue;
        TowerHeight& h = lic.height[t.n];
        // A form needs all of its constants; anything less is a tower without a height.
        switch (t.kind) {
            case TowerKind::Plain:
                if (t.height_deg) h = {TowerForm::Plain, *t.height_deg, 0, 0, 0};
                break;
            case TowerKind::TopLoaded:
                if (t.a && t.b) h = {TowerForm::TopLoaded, *t.a, *t.b, 0, 0};
                break;
            case TowerKind::Sectionalized:
                if (t.a && t.b && t.c && t.d)
                    h = {TowerForm::Sectionalized, *t.a, *t.b, *t.c, *t.d};
                break;
        }
    }
    if (p.power_kw) lic.power_kw = *p.power_kw;
    lic.loss_ohms = p.loss_ohms;
    if (p.rms_mv_m) lic.rms_mv_m = *p.rms_mv_m;
    for (const Augmentation& a : p.augmentations)
        lic.augs.push_back({a.centre_deg, a.span_deg, a.value_mv_m});
    // An MP without a limit, or with a number out of range, leaves mp_limit untouched.
    for (const StationMp& m : p.mps)
        if (m.n >= 1 && m.n <= kMaxMps && m.limit) lic.mp_limit[m.n] = *m.limit;
    return lic;
}

}  // namespace darock
