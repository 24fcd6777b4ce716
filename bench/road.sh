#!/usr/bin/env bash
# Every row of "The road at its floor" (docs/performance.md) in one sitting,
# each by its own command, one after the other, with the load average before
# and after each. BUILD is the build folder (RelWithDebInfo, benchmarks on);
# OLD, when given, is another build's nimbulator (an older tree), measured
# beside this one where the benchmark can (--also).
#
# usage: bench/road.sh BUILD [OLD]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:?usage: bench/road.sh BUILD [OLD]}"
also=()
[[ $# -ge 2 ]] && also=(--also "before=$2")

row() {
  echo "== $1 (load $(cut -d' ' -f1 /proc/loadavg))"
  shift
  "$@"
}

row "--once --input 100 MB of 12,000 stations against bench_newest; peak memory" \
  bench/console/measure_console.py "$build" --cases newest-100 "${also[@]}"
row "--once --all-reports --input 100 MB against bench_floor; peak memory" \
  bench/console/measure_console.py "$build" --cases every-100 "${also[@]}"
row "--once --all-reports --input 10 MB against grep" \
  bench/console/measure_console.py "$build" --cases every-10 "${also[@]}"
row "--once, three files of 1 MB, against curl fetching the same three" \
  "$build/bench/download/bench_download" --benchmark_filter=Once/0
row "Load local RWX, 1.5 million rows, against bench_floor" \
  env TMPDIR=/dev/shm "$build/bench/download/bench_loadlocal" --benchmark_filter=ShortRows
row "the window's first frame against a plain window with the same controls" \
  taskset -c 4,5 bench/startup/measure_startup.py --no-rss "${also[@]}" "$build/nimbulator" \
  "$build/bench/startup/bench_bare_window" 100 --controls
row "the fixed cost, one report, against Qt Core alone" \
  bench/console/measure_console.py "$build" --cases input-1r "${also[@]}"
echo "== done (load $(cut -d' ' -f1 /proc/loadavg))"
