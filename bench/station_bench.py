#!/usr/bin/env python3
"""darock log show --format csv against the sqlite3 program selecting the same rows of the
same station file (10 years of daily sets, 6 towers, 10 MPs): best of N runs of each, and
their ratio. Usage: station_bench.py --darock BIN --maker STATION_BENCH [--runs N]"""
import argparse
import os
import subprocess
import tempfile
import time


def sql_query(mps, towers):
    cols = ["r.time", "p.name", "r.verdict"]
    cols += ["(SELECT printf('%%.3f', field) FROM mp_reading WHERE set_id = r.id AND n = %d)" % m
             for m in range(1, mps + 1)]
    for t in range(1, towers + 1):
        cols.append("(SELECT printf('%%.4f', ratio) FROM tower_reading WHERE set_id = r.id AND n = %d)" % t)
        cols.append("(SELECT printf('%%.2f', phase) FROM tower_reading WHERE set_id = r.id AND n = %d)" % t)
    cols += ["printf('%.3f', r.common_point_a)", "r.note"]
    return ("SELECT " + ", ".join(cols) +
            " FROM reading_set r JOIN pattern p ON p.id = r.pattern_id ORDER BY r.time, r.id;")


def best(cmd, runs):
    times = []
    out = b""
    for _ in range(runs):
        t0 = time.perf_counter()
        out = subprocess.run(cmd, check=True, stdout=subprocess.PIPE).stdout
        times.append(time.perf_counter() - t0)
    return min(times), out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--darock", required=True)
    ap.add_argument("--maker", required=True)
    ap.add_argument("--runs", type=int, default=15)
    a = ap.parse_args()
    with tempfile.TemporaryDirectory() as d:
        f = os.path.join(d, "bench.darock")
        subprocess.run([a.maker, "--make", f], check=True)
        t_darock, out_d = best([a.darock, "log", "show", f, "--format", "csv"], a.runs)
        t_sqlite, out_s = best(["sqlite3", "-csv", f, sql_query(10, 6)], a.runs)
        # The plainest read of the same values: the three tables as they are, no pivot.
        raw = ("SELECT r.time, p.name, r.verdict, r.common_point_a, r.note FROM reading_set r "
               "JOIN pattern p ON p.id = r.pattern_id ORDER BY r.time, r.id; "
               "SELECT set_id, n, field FROM mp_reading; "
               "SELECT set_id, n, ratio, phase FROM tower_reading;")
        t_raw, _ = best(["sqlite3", "-csv", f, raw], a.runs)
        rows_d = out_d.count(b"\n") - 1
        rows_s = out_s.count(b"\n")
        print("| log show --format csv (%d sets) | %.1f ms | %.1f ms (sqlite3 -csv, %d rows) | %.2fx | <= 3x %s |"
              % (rows_d, t_darock * 1e3, t_sqlite * 1e3, rows_s, t_darock / t_sqlite,
                 "met" if t_darock <= 3 * t_sqlite else "NOT MET"))
        print("| log show --format csv, against the three tables dumped | %.1f ms | %.1f ms (sqlite3 -csv, no pivot) | %.2fx | <= 3x %s |"
              % (t_darock * 1e3, t_raw * 1e3, t_darock / t_raw,
                 "met" if t_darock <= 3 * t_raw else "NOT MET"))


if __name__ == "__main__":
    main()
