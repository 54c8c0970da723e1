#!/usr/bin/env python3
"""darock report --format html of one year of a station with 10 years of daily sets (6 towers,
10 MPs), against darock log show --format csv of the same year of the same file: best of N runs
of each, and their ratio (goal: at most 3x).
Usage: report_bench.py --darock BIN --maker STATION_BENCH [--runs N]"""
import argparse
import os
import subprocess
import tempfile
import time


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
        html = os.path.join(d, "report.html")
        subprocess.run([a.maker, "--make", f], check=True)
        # The last whole year of the ten.
        period = ["--since", "2025-01-01", "--until", "2025-12-31"]
        t_csv, out_csv = best([a.darock, "log", "show", f, "--format", "csv"] + period, a.runs)
        t_html, _ = best([a.darock, "report", f, "--format", "html", "--output", html] + period,
                         a.runs)
        sets = out_csv.count(b"\n") - 1
        size = os.path.getsize(html)
        print("| report --format html, one year (%d sets, %d kB) | %.1f ms | %.1f ms (log show "
              "--format csv, the same year) | %.2fx | <= 3x %s |"
              % (sets, size // 1024, t_html * 1e3, t_csv * 1e3, t_html / t_csv,
                 "met" if t_html <= 3 * t_csv else "NOT MET"))


if __name__ == "__main__":
    main()
