// A station for the report tests: the 73.150(c) array with monitor values, MP limits and
// descriptions, reading sets judged as the logbook judges them (one out of tolerance, one at
// variance), a full proof on its monitored radials and one partial proof; and a program run
// without a shell (fork/exec), its output caught.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "records/monitoring_report.h"
#include "station/verdict.h"

namespace darock::testing {

// A tower of the 73.150(c) array by name, whatever else a tower comes to hold.
inline StationTower example_tower(int n, double fld, double ph, double az, double sp,
                                  std::optional<double> ratio, std::optional<double> phase) {
    StationTower t;
    t.n = n;
    t.fld = fld;
    t.ph = ph;
    t.az = az;
    t.sp = sp;
    t.monitor_ratio = ratio;
    t.monitor_phase = phase;
    return t;
}

// Plain G = 120; top-loaded A = 120, B = 20; sectionalized A = 120, B = 20, C = 220, D = 15.
inline std::vector<StationTower> example_towers(bool monitor) {
    auto r = [&](double v) { return monitor ? std::optional<double>(v) : std::nullopt; };
    std::vector<StationTower> t = {example_tower(1, 1.0, -128.5, 0.0, 0.0, r(1.0), r(0.0)),
                                   example_tower(2, 1.89, 0.0, 285.0, 110.0, r(1.89), r(128.5)),
                                   example_tower(3, 1.0, 128.5, 285.0, 220.0, r(1.0), r(-103.0))};
    t[0].height_deg = 120.0;
    t[1].kind = TowerKind::TopLoaded;
    t[1].a = 120.0;
    t[1].b = 20.0;
    t[2].kind = TowerKind::Sectionalized;
    t[2].a = 120.0;
    t[2].b = 20.0;
    t[2].c = 220.0;
    t[2].d = 15.0;
    return t;
}

inline Pattern report_pattern(const std::string& name = "DAY") {
    Pattern p;
    p.name = name;
    p.location = "EXAMPLE 73.150(c) ARRAY";
    p.power_kw = 5.0;
    p.rms_mv_m = 685.0;
    p.towers = example_towers(true);
    p.mps = {{1, 5.0, 8.2, 0, "Bridge, east end", 9.5},
             {2, 225.0, 4.3, 0, "Water tower gate", 5.2},
             {3, 350.0, 4.1, 0, "Church car park", 5.0}};
    return p;
}

inline ReadingSet report_set(const Pattern& p, const std::string& time, double mp1, double ph2,
                             const std::string& note = "") {
    ReadingSet r;
    r.time = time;
    r.pattern = p.name;
    r.mps = {{1, mp1}, {2, 4.3}, {3, 4.1}};
    r.towers = {{1, 1.0, 0.0}, {2, 1.89, ph2}, {3, 1.0, -103.0}};
    r.common_point_a = 4.48;
    r.note = note;
    fill_verdicts(p, r, Station{});
    return r;
}

// Ten sets, 2026-12-01 to 2026-12-10: tower 2's phase 4 deg out on the 5th (out of
// tolerance), 12 deg out on the 8th (at variance).
inline std::vector<ReadingSet> report_sets(const Pattern& p) {
    std::vector<ReadingSet> v;
    for (int d = 1; d <= 10; ++d) {
        double ph = 128.5 + 0.1 * d;
        if (d == 5) ph = 132.5;
        if (d == 8) ph = 140.5;
        v.push_back(report_set(
            p, "2026-12-" + std::string(d < 10 ? "0" : "") + std::to_string(d) + "T08:00",
            8.2 + 0.01 * d, ph, d == 3 ? "<script>alert('x')</script>" : ""));
    }
    return v;
}

// Radials on the three MP bearings and the two between them and 225: eight points each.
inline FullProof report_full_proof(const std::string& pattern = "DAY") {
    FullProof fp;
    fp.id = 1;
    fp.pattern = pattern;
    fp.imported = "2025-06-01T09:00";
    const double km[] = {3.0, 4.0, 5.0, 6.0, 8.0, 10.0, 12.0, 15.0};
    struct R {
        double b;
        int mp;
        double inv;
    } rs[] = {
        {5.0, 1, 30.0}, {225.0, 2, 25.0}, {350.0, 3, 20.0}, {100.0, 0, 1200.0}, {290.0, 0, 400.0}};
    for (const R& x : rs) {
        FullProofRadial r{x.b, x.inv, {}, {}};
        for (int i = 0; i < 8; ++i) {
            FullProofPoint q{"P" + std::to_string(i + 1), km[i], "", x.inv / km[i], {}, {}};
            if (i == 3 && x.mp) q.mp = x.mp;
            r.points.push_back(q);
        }
        fp.radials.push_back(r);
    }
    return fp;
}

inline PartialProof report_partial(const FullProof& fp) {
    PartialProof pp;
    pp.id = 1;
    pp.pattern = fp.pattern;
    pp.full_proof_id = fp.id;
    pp.time = "2026-12-09T11:00";
    for (const FullProofRadial& r : fp.radials) {
        for (const FullProofPoint& q : r.points)
            pp.points.push_back(
                {r.bearing_deg, q.distance_km, q.directional_mv_m * 1.02, {}, q.point});
    }
    return pp;
}

inline ReportInput report_input() {
    ReportInput in;
    in.station.call_sign = "KDAR";
    in.station.freq_khz = 1000.0;
    in.station.location = "EXAMPLE ONLY - not a real station";
    in.file = "KDAR-example.darock";
    in.since = "2026-12-01";
    in.until = "2026-12-31";
    in.made = "2026-12-31T12:00";
    ReportPattern rp;
    rp.pattern = report_pattern();
    rp.sets = report_sets(rp.pattern);
    rp.full = report_full_proof();
    rp.partial = report_partial(*rp.full);
    in.patterns.push_back(rp);
    return in;
}

struct ProgramRun {
    int status = -1;  // the exit status; 127 when it could not be started
    std::string out;  // standard output and standard error together
};

inline ProgramRun run_program(const std::vector<std::string>& args) {
    ProgramRun r;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return r;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(out[1], 2);
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// The HTML5 parser in strict mode: "" when the document parses without an error, else the
// error. Debian's python3 (its html5lib), not whichever python3 comes first on the path.
inline std::string html5_errors(const std::string& path) {
    ProgramRun r = run_program(
        {"/usr/bin/python3", "-c",
         "import sys, html5lib\n"
         "p = html5lib.HTMLParser(strict=True)\n"
         "try:\n"
         "    p.parse(open(sys.argv[1], 'rb').read().decode('utf-8'))\n"
         "except Exception as e:\n"
         "    print('line %s: %s' % (p.errors[-1][0] if p.errors else '?', e)); sys.exit(1)\n"
         "print('ok')\n",
         path});
    return r.status == 0 ? "" : r.out;
}

}  // namespace darock::testing
