#!/usr/bin/env bash
# TPSPLINE (`korcurve tpspline`, GCV search) beside R's fields::Tps on the same data,
# in one session, for the sizes given (default 1000 2000 3000):
#
#   bench/tps_vs_fields.sh [n ...]          KORCURVE=path/to/korcurve to choose the build
#
# n distinct points in the unit square, y = sin(3 x1) + cos(2 x2) + noise, written by R
# with 17 significant digits so that both programs fit the same numbers.  Times are
# processor time (user + system) of the fit: for korcurve the whole command (reading
# the files, the call, writing the fitted values), for fields the Tps call alone
# (scale.type = "unscaled", lambda by GCV, R's reference BLAS on one thread).  Each
# size runs korcurve, then fields, then korcurve again; the table shows the faster of
# the two korcurve runs.  The last column is the largest difference between the two
# programs' fitted values (they choose lambda each by its own search).
#
# Needs R and the fields package (Debian: r-base-core, r-cran-fields); they are a
# benchmark's peer, not a dependency of the project.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
korcurve=${KORCURVE:-$top/out/native/korcurve}
if ! command -v Rscript >/dev/null || ! Rscript -e 'library(fields)' >/dev/null 2>&1; then
    echo "tps_vs_fields: R with the fields package is needed (r-base-core, r-cran-fields)" >&2
    exit 1
fi
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 2000 3000)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1

korcurve_seconds() {
    local n=$1 TIMEFORMAT='%U %S'
    { time "$korcurve" tpspline "$work/x$n.csv" "$work/y$n.csv" --fitted "$work/k$n.csv" \
        >/dev/null 2>&1; } 2>&1 | awk '{printf "%.3f", $1 + $2}'
}

printf '%6s %12s %12s %16s %14s\n' n "korcurve s" "fields s" "korcurve/fields" "max |diff|"
for n in "${sizes[@]}"; do
    Rscript -e "
        set.seed($n); n <- $n
        x <- cbind(runif(n), runif(n))
        y <- sin(3 * x[, 1]) + cos(2 * x[, 2]) + 0.2 * (runif(n) - 0.5)
        writeLines(sprintf('%.17g,%.17g', x[, 1], x[, 2]), '$work/x$n.csv')
        writeLines(sprintf('%.17g', y), '$work/y$n.csv')"
    first=$(korcurve_seconds "$n")
    fields=$(Rscript -e "
        suppressMessages(library(fields))
        x <- as.matrix(read.csv('$work/x$n.csv', header = FALSE))
        y <- read.csv('$work/y$n.csv', header = FALSE)[[1]]
        t <- system.time(fit <- Tps(x, y, scale.type = 'unscaled'))
        writeLines(sprintf('%.17g', fit\$fitted.values), '$work/f$n.csv')
        cat(sprintf('%.3f', t[['user.self']] + t[['sys.self']]))")
    second=$(korcurve_seconds "$n")
    best=$(awk -v a="$first" -v b="$second" 'BEGIN { print (a < b ? a : b) }')
    diff=$(paste -d, <(tail -n +2 "$work/k$n.csv") "$work/f$n.csv" |
           awk -F, '{ d = $1 - $2; if (d < 0) d = -d; if (d > m) m = d } END { printf "%.2e", m }')
    printf '%6d %12s %12s %16.2f %14s\n' "$n" "$best" "$fields" \
        "$(awk -v a="$best" -v b="$fields" 'BEGIN { print a / b }')" "$diff"
done
