#!/bin/sh
# Builds darock, the recalculation benchmark and the two yardstick programs in Release,
# then measures darock in a pseudo-terminal and prints the table of the README's
# Performance section. Needs python3 and tmux. Usage: bench/run_bench.sh [--quick]
set -e
cd "$(dirname "$0")/.."
scripts/setup.sh
build=build-bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDAROCK_BENCH=ON -DDAROCK_TESTS=OFF >/dev/null
cmake --build "$build" --target darock darock_bench key_echo bare_curses >/dev/null
# The station file: 10 years of daily sets, opened, listed and trended, and its CSV output
# beside the sqlite3 program's.
cmake --build "$build" --target station_bench >/dev/null
"$build/bench/station_bench" --benchmark_min_time=0.2
python3 bench/station_bench.py --darock "$build/darock" --maker "$build/bench/station_bench"
# The monitoring report of one year of that file beside log show of the same year.
python3 bench/report_bench.py --darock "$build/darock" --maker "$build/bench/station_bench"
exec python3 bench/pty_bench.py --darock "$build/darock" --echo "$build/bench/key_echo" \
    --bare "$build/bench/bare_curses" --recalc "$build/bench/darock_bench" "$@"
