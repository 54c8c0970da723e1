#include "station/licence_view.h"

#include <string>

#include "console/console.h"
#include "console/keys.h"
#include "model/app.h"
#include "station/station_session.h"

namespace darock {

namespace {

std::string opt(const std::optional<double>& x, const char* fmt) {
    return x ? strprintf(fmt, *x) : std::string("-");
}

std::string printable(std::string s, size_t n) {
    s = s.substr(0, n);
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
    return s;
}

}  // namespace

void licence_view(App& app) {
    Console& con = app.con;
    StationSession& s = *app.station;
    const Pattern& p = s.pattern;
    con.push_scrn();
    con.textattr(kNormal);
    con.clrscr();
    std::string head = strprintf("LICENCE DATA  %s  %s  PATTERN %s", s.station.call_sign.c_str(),
                                 opt(s.station.freq_khz, "%.0f kHz").c_str(), p.name.c_str());
    head.resize(80, ' ');
    con.gotoxy(1, 1);
    con.textattr(kReverse);
    con.cputs(head);
    con.textattr(kNormal);
    con.gotoxy(2, 2);
    con.puts(printable("Location: " + s.station.location, 78));
    con.gotoxy(2, 3);
    con.puts(
        strprintf("Tolerance: ratio +-%.1f %%, phase +-%.1f deg.  At variance: beyond %.1f %%, "
                  "%.1f deg,",
                  p.tol.ratio_pct, p.tol.phase_deg, p.tol.var_ratio_pct, p.tol.var_phase_deg)
            .substr(0, 78));
    con.gotoxy(2, 4);
    con.puts(strprintf("an MP above %.1f %% of its limit.  Power %s, theoretical RMS %s.",
                       p.tol.var_mp_pct, opt(p.power_kw, "%.3f kW").c_str(),
                       opt(p.rms_mv_m, "%.2f mV/m").c_str())
                 .substr(0, 78));
    con.gotoxy(2, 6);
    con.puts("TWR  MONITOR RATIO  MONITOR PHASE  HEIGHT DEG  FORM");
    int y = 7;
    for (const StationTower& t : p.towers) {
        con.gotoxy(2, y++);
        con.puts(strprintf("%-3d  %13s  %13s  %10s  %s", t.n, opt(t.monitor_ratio, "%.3f").c_str(),
                           opt(t.monitor_phase, "%.1f").c_str(), opt(t.height_deg, "%.1f").c_str(),
                           t.kind == TowerKind::TopLoaded       ? "top-loaded"
                           : t.kind == TowerKind::Sectionalized ? "sectionalized"
                                                                : "plain"));
    }
    ++y;
    con.gotoxy(2, y++);
    con.puts("MP   BEARING  REFERENCE mV/m  LIMIT mV/m  DESCRIPTION");
    for (const StationMp& m : p.mps) {
        con.gotoxy(2, y++);
        con.puts(strprintf("%-3d  %7.1f  %14.2f  %10s  %s", m.n, m.bearing, m.reference,
                           opt(m.limit, "%.2f").c_str(), printable(m.description, 33).c_str()));
    }
    con.gotoxy(2, 24);
    con.puts(printable("Changed with: darock station set " + s.db->path() + " ...", 78));
    con.clr_cmd_line();
    con.rev_printf("PRESS: any key to return < >");
    con.puts("\b\b");
    uint8_t k = con.getch();
    if (k == kExtended) con.getch();
    con.pop_scrn();
}

}  // namespace darock
