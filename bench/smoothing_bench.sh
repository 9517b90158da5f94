#!/usr/bin/env bash
# The automatic smooth value: `korcurve spline DATA --smooth gcv` on weighted rows with
# x jittered about an even grid, x at random and x evenly spaced, the whole command and
# its choice's share (the same command with the chosen value given), beside R's
# smooth.spline with its default settings (it also picks its smoothing by GCV, on about
# 200 knots at these sizes) and, optionally, scipy's make_smoothing_spline(lam=None), on
# the same rows in the same run.
#
#   bash bench/smoothing_bench.sh [BUILD_DIR]
#   KORCURVE_BENCH_ROWS="100000 1000000"  the sizes (default: 10^5 and 10^6)
#   KORCURVE_NO_R=1                        leaves R out
#   KORCURVE_NO_PEER=1                     leaves scipy out (its fits take minutes)
#
# R comes from Debian's r-base-core (/usr/bin/Rscript), scipy from python3-scipy; both
# are bench-only packages.  The command's criterion is
#   sum w_i (y_i - f(x_i))^2 + (S/2) * integral f''^2; scipy's uses lam for S/2, R's
# lambda is S / (2 r^3) on x scaled to [0, 1] (r the range of x, weights scaled to
# sum to the rows).  R's and scipy's times are their fits alone (reading the rows into
# R or Python is not counted); the command's is the whole command, reading the CSV and
# writing 200 points included.  ratio: the command's time over R's.  rms: the error of
# each curve at the 200 output points against the wave the noise was added to.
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

have_r=1
[ -x /usr/bin/Rscript ] || have_r=0
[ "${KORCURVE_NO_R:-0}" = 1 ] && have_r=0
cat > "$work/fit.R" <<'RSCRIPT'
args <- commandArgs(TRUE)
data <- read.csv(args[1])
ours <- read.csv(args[2])
wave <- function(x) sin(x) + 0.3 * cos(7 * x)
time <- system.time(fit <- smooth.spline(data$x, data$y, w = data$w))
theirs <- predict(fit, ours[[1]])$y
rms <- function(e) sqrt(mean(e^2))
cat(sprintf("%.3f %.4g %.3g %.3g\n", time[["user.self"]] + time[["sys.self"]], fit$df,
            rms(theirs - wave(ours[[1]])), rms(ours[[2]] - wave(ours[[1]]))))
RSCRIPT

# The rows of one kind and size: x on [0, 100), a noisy wave, weights in [0.5, 2); the
# same rows every run.
make_rows() {
    awk -v n="$2" -v kind="$1" 'BEGIN {
        srand(12345);
        print "x,y,w";
        for (i = 0; i < n; ++i) {
            if (kind == "jittered") x = 100 * (i + 0.5 * rand()) / n;
            else if (kind == "random") x = 100 * rand();
            else x = 100 * i / n;
            printf "%.9f,%.9f,%.6f\n", x, sin(x) + 0.3 * cos(7 * x) + 0.2 * (rand() - 0.5), 0.5 + 1.5 * rand();
        }
    }'
}

printf '%-8s %8s %9s %8s %8s %12s %9s %8s %7s %8s %9s %9s %s\n' kind rows command_s fixed_s choice_s \
    smooth df R_s ratio R_df rms rms_R scipy_s
for rows in ${KORCURVE_BENCH_ROWS:-100000 1000000}; do
    for kind in jittered random even; do
        make_rows "$kind" "$rows" > "$work/data.csv"
        whole=$(best_of_3 "$command" spline "$work/data.csv" --smooth gcv --nout 200 --out "$work/fit.csv")
        report=$(grep '^smoothing:' "$work/err.txt")
        smooth=$(sed 's/.*smooth=\([^ ]*\).*/\1/' <<< "$report")
        df=$(sed 's/.*df=\([^ ]*\).*/\1/' <<< "$report")
        fixed=$(best_of_3 "$command" spline "$work/data.csv" --smooth "$smooth" --nout 200 --out "$work/fixed.csv")
        cmp -s "$work/fit.csv" "$work/fixed.csv" || echo "the chosen curve differs from SPLINE's at smooth=$smooth"
        r_time="-" ratio="-" r_df="-" rms="-" r_rms="-"
        if [ "$have_r" = 1 ]; then
            read -r r_time r_df r_rms rms <<< "$(/usr/bin/Rscript "$work/fit.R" "$work/data.csv" "$work/fit.csv")"
            ratio=$(awk -v a="$whole" -v b="$r_time" 'BEGIN { printf "%.2f", a / b }')
        fi
        scipy="-"
        if [ "$have_scipy" = 1 ]; then
            read -r scipy gap <<< "$("$python" "$work/fit.py" "$work/data.csv" "$work/fit.csv")"
            scipy="$scipy ($gap)"
        fi
        awk -v k="$kind" -v r="$rows" -v w="$whole" -v f="$fixed" -v s="$smooth" -v d="$df" -v rt="$r_time" \
            -v ra="$ratio" -v rd="$r_df" -v e="$rms" -v re="$r_rms" -v p="$scipy" 'BEGIN {
            printf "%-8s %8d %9.3f %8.3f %8.3f %12.6g %9.4g %8s %7s %8s %9s %9s %s\n", k, r, w, f, w - f, s, d,
                rt, ra, rd, e, re, p }'
    done
done
