#!/usr/bin/env bash
# The automatic smooth value: `korcurve spline DATA --smooth gcv` on 10^4, 10^5 and 10^6
# weighted rows, the whole command and its choice's share (the same command with the
# chosen value given), beside scipy's make_smoothing_spline(lam=None), which also picks
# its smoothing by GCV, on the same rows.
#
#   bash bench/smoothing_bench.sh [BUILD_DIR]          KORCURVE_NO_PEER=1 skips scipy
#
# scipy comes from Debian's python3-scipy (apt-get install python3-scipy); without it,
# or with KORCURVE_NO_PEER=1 (scipy's fits take about 80 s of processor time), only the
# command is measured.  The command's criterion is
#   sum w_i (y_i - f(x_i))^2 + (S/2) * integral f''^2, scipy's uses lam for S/2.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/out/native}
command="$build/korcurve"
python=/usr/bin/python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ -x "$command" ] || { echo "build the command first: $command"; exit 1; }

cpu_of() {  # processor seconds (user + system) of a command; its stderr stays in err.txt
    /usr/bin/time -f "%U %S" -o "$work/time.txt" "$@" > /dev/null 2> "$work/err.txt"
    awk '{ printf "%.3f\n", $1 + $2 }' "$work/time.txt"
}
best_of_3() {
    local best="" t
    for run in 1 2 3; do
        t=$(cpu_of "$@")
        if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
    done
    echo "$best"
}

have_scipy=1
"$python" -c 'from scipy.interpolate import make_smoothing_spline' 2> /dev/null || have_scipy=0
[ "${KORCURVE_NO_PEER:-0}" = 1 ] && have_scipy=0
cat > "$work/fit.py" <<'PY'
import sys, time
import numpy as np
from scipy.interpolate import make_smoothing_spline
data = np.loadtxt(sys.argv[1], delimiter=",", skiprows=1)
x, y, w = data[:, 0], data[:, 1], data[:, 2]
cpu = time.process_time()
try:
    spline = make_smoothing_spline(x, y, w=w, lam=None)
except Exception as error:  # scipy gives up on some large problems
    print(f"{time.process_time() - cpu:.3f} failed:{type(error).__name__}")
    sys.exit(0)
cpu = time.process_time() - cpu
ours = np.loadtxt(sys.argv[2], delimiter=",", skiprows=1)
gap = np.max(np.abs(spline(ours[:, 0]) - ours[:, 1]))
print(f"{cpu:.3f} gap:{gap:.3g}")
PY

printf '%8s %10s %10s %10s %12s %14s %12s %10s\n' rows command_s fixed_s choice_s choice_ns/row smooth df scipy_s
for rows in 10000 100000 1000000; do
    # x on [0, 100), a noisy wave, weights in [0.5, 2): the same rows every run.
    awk -v n="$rows" 'BEGIN {
        srand(12345);
        print "x,y,w";
        for (i = 0; i < n; ++i) {
            x = 100 * (i + 0.5 * rand()) / n;
            printf "%.9f,%.9f,%.6f\n", x, sin(x) + 0.3 * cos(7 * x) + 0.2 * (rand() - 0.5), 0.5 + 1.5 * rand();
        }
    }' > "$work/data.csv"
    whole=$(best_of_3 "$command" spline "$work/data.csv" --smooth gcv --nout 200 --out "$work/fit.csv")
    report=$(grep '^smoothing:' "$work/err.txt")
    smooth=$(sed 's/.*smooth=\([^ ]*\).*/\1/' <<< "$report")
    df=$(sed 's/.*df=\([^ ]*\).*/\1/' <<< "$report")
    fixed=$(best_of_3 "$command" spline "$work/data.csv" --smooth "$smooth" --nout 200 --out "$work/fixed.csv")
    cmp -s "$work/fit.csv" "$work/fixed.csv" || echo "the chosen curve differs from SPLINE's at smooth=$smooth"
    scipy="-"
    if [ "$have_scipy" = 1 ]; then
        read -r scipy gap <<< "$("$python" "$work/fit.py" "$work/data.csv" "$work/fit.csv")"
        scipy="$scipy ($gap)"
    fi
    awk -v r="$rows" -v w="$whole" -v f="$fixed" -v s="$smooth" -v d="$df" -v p="$scipy" 'BEGIN {
        printf "%8d %10.3f %10.3f %10.3f %12.0f %14.6g %12.4g %s\n", r, w, f, w - f, (w - f) / r * 1e9, s, d, p }'
done
