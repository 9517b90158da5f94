#!/usr/bin/env bash
# The cost of standard errors and bands: korcurve spline --at-data on 10^6 weighted rows
# with and without --se, the whole command each time (reading, the fit, the posterior
# variance, writing the table), and the ratio of their wall times.  The target is a
# ratio of at most 2.
#
#   bash bench/se_bench.sh [ROWS] [BUILD_DIR]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
rows=${1:-1000000}
build=${2:-$top/out/native}
command="$build/korcurve"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

[ -x "$command" ] || { echo "build the command first: $command"; exit 1; }

source "$top/bench/wave_rows.sh"
write_wave_rows "$rows" "$work/big.csv"

wall() {  # wall seconds of a command, its output thrown away
    local start end
    start=$(date +%s.%N)
    "$@" > /dev/null 2>&1
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }' 
}

fit=("$command" spline "$work/big.csv" --smooth 2 --at-data --out "$work/out.csv")
plain=$(wall "${fit[@]}")
with_se=$(wall "${fit[@]}" --se)
awk -v n="$rows" -v a="$plain" -v b="$with_se" \
    'BEGIN { printf "rows %d: without --se %.2f s, with --se %.2f s, ratio %.2f (target <= 2)\n", n, a, b, b / a }' 
