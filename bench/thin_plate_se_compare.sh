#!/usr/bin/env bash
# Standard errors of `korcurve tpspline --se --at` beside R's fields (Tps + predictSE)
# and mgcv (gam with a full thin-plate basis + predict(se.fit = TRUE)), fitted to the
# same data with the same lambda:
#
#   bench/thin_plate_se_compare.sh [n]      KORCURVE=path/to/korcurve to choose the build
#
# n (default 100) random points in the unit square, y = sin(3 x1) + cos(2 x2) + noise,
# written by R with 17 significant digits.  Two fits: log10(n lambda) = -2 given, and
# the command's own GCV choice, given to the peers.  The lambda conversions:
# - the command minimises sum (y - f)^2 + n lambda J(f);
# - fields' Tps(lambda = L) solves (K + L I) c + T d = y with K the thin-plate kernel,
#   the same system with L = n lambda (scale.type = "unscaled": no rescaling of x);
# - mgcv minimises |y - X b|^2 + sp b'S b with S the penalty J divided by S.scale, so
#   sp = n lambda * S.scale, with k = n basis functions (no truncation of the basis).
# For each new point the table shows se from each program and the ratios; a_* is se^2
# over the program's own sigma^2 (ours RSS / tr(I - A), fields' tau2 = best.model[2],
# mgcv's scale sig2), the posterior variance factor that must agree whatever sigma.
#
# Needs R with fields and mgcv (Debian: r-base-core, r-cran-fields, r-cran-mgcv); they
# are a benchmark's peers, not dependencies of the project.  A comparison, not a test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
korcurve=${KORCURVE:-$top/out/native/korcurve}
if ! command -v Rscript >/dev/null ||
   ! Rscript -e 'library(fields); library(mgcv)' >/dev/null 2>&1; then
    echo "thin_plate_se_compare: R with fields and mgcv is needed (r-base-core, r-cran-fields, r-cran-mgcv)" >&2
    exit 1
fi
n=${1:-100}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1

# The data, and new points: the centre, a design point, 1e-3 from it, between points,
# at the edge of the square and beyond it, near and far.
Rscript -e "
    set.seed(20); n <- $n
    x <- cbind(runif(n), runif(n))
    y <- sin(3 * x[, 1]) + cos(2 * x[, 2]) + 0.2 * rnorm(n)
    writeLines(c('x1,x2,y', sprintf('%.17g,%.17g,%.17g', x[, 1], x[, 2], y)), '$work/d.csv')
    p <- rbind(c(0.5, 0.5), x[1, ], x[1, ] + c(1e-3, 0), (x[2, ] + x[3, ]) / 2,
               c(0.02, 0.98), c(1.2, 0.5), c(-0.5, -0.5), c(3, 2))
    writeLines(c('x1,x2', sprintf('%.17g,%.17g', p[, 1], p[, 2])), '$work/new.csv')"

for fit in "-2" gcv; do
    args=()
    [ "$fit" = gcv ] || args=(--lambda "$fit")
    "$korcurve" tpspline "$work/d.csv" --x x1,x2 --y y "${args[@]}" --se --at "$work/new.csv" \
        --out "$work/ours.csv" --summary "$work/s.csv" --fitted "$work/f.csv" 2>/dev/null
    Rscript -e "
        suppressMessages(library(fields)); suppressMessages(library(mgcv))
        d <- read.csv('$work/d.csv'); p <- read.csv('$work/new.csv'); ours <- read.csv('$work/ours.csv')
        s <- read.csv('$work/s.csv', header = FALSE, col.names = c('label', 'value'))
        value <- function(label) as.numeric(s\$value[s\$label == label])
        n <- nrow(d); n_lambda <- n * value('GCV Estimate of Lambda')
        sigma2 <- value('Residual Sum of Squares') / value('Trace of (I-A)')
        x <- as.matrix(d[, 1:2]); xp <- as.matrix(p)
        tps <- Tps(x, d\$y, scale.type = 'unscaled', lambda = n_lambda)
        se_f <- predictSE(tps, xp)
        tau2 <- tps\$best.model[2]
        probe <- gam(y ~ s(x1, x2, bs = 'tp', k = n), data = d, sp = 1)
        g <- gam(y ~ s(x1, x2, bs = 'tp', k = n), data = d, sp = n_lambda * probe\$smooth[[1]]\$S.scale)
        se_m <- predict(g, newdata = p, se.fit = TRUE)\$se.fit
        ours_fitted <- read.csv('$work/f.csv')\$fitted
        cat(sprintf('log10(n lambda) = %.4f (%s), n = %d\n', log10(n_lambda), '$fit', n))
        cat(sprintf('sigma: ours %.6g, fields tau %.6g (GCV %.6g), mgcv %.6g\n', sqrt(sigma2), sqrt(tau2),
                    tps\$tauHat.GCV, sqrt(g\$sig2)))
        cat(sprintf('max |fitted - fields| %.2e, max |fitted - mgcv| %.2e\n',
                    max(abs(ours_fitted - tps\$fitted.values)), max(abs(ours_fitted - fitted(g)))))
        cat(sprintf('%7s %7s %10s %10s %10s %8s %8s %12s %12s\n', 'x1', 'x2', 'se', 'se_fields', 'se_mgcv',
                    'ratio_f', 'ratio_m', 'a/a_fields-1', 'a/a_mgcv-1'))
        a <- ours\$se^2 / sigma2; a_f <- se_f^2 / tau2; a_m <- se_m^2 / g\$sig2
        for (i in seq_len(nrow(p))) {
            cat(sprintf('%7.3f %7.3f %10.4g %10.4g %10.4g %8.4f %8.4f %12.2e %12.2e\n', p[i, 1], p[i, 2],
                        ours\$se[i], se_f[i], se_m[i], ours\$se[i] / se_f[i], ours\$se[i] / se_m[i],
                        a[i] / a_f[i] - 1, a[i] / a_m[i] - 1))
        }
        cat('\n')"
done
