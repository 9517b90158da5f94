#!/usr/bin/env python3
"""Accuracy of `spline --se` for periodic ends where it is hardest: knots in clustered
pairs and heavy smoothing.  The reference is the dense posterior solved in 40-digit
arithmetic (mpmath, Debian python3-mpmath): the posterior precision
W + (S/2) * (the Hermite form of the integral of f''^2) over the values and slopes of
the knots of one period, the last interval tying the last knot to the first.  The new
points are added as knots of weight 0.  Prints the largest relative error of se over
the data and over points inside the intervals, for each gap and S.

    python3 bench/band_accuracy.py out/native/korcurve
"""
import csv
import io
import math
import random
import subprocess
import sys

import mpmath

mpmath.mp.dps = 40


def dense_posterior(u, w, y, smooth, points):
    """se^2 / sigma^2 at each point (inside one period), sigma^2 and df, all in mpmath."""
    knots = sorted(set(u) | set(points))
    closing = knots[-1]
    m = len(knots) - 1  # knots of one period: the last is the first of the next
    index = {x: k for k, x in enumerate(knots)}
    weight = [mpmath.mpf(0)] * m
    value = [mpmath.mpf(0)] * m
    for x, wi, yi in zip(u, w, y):
        k = index[x] % m
        weight[k] += wi
        value[k] += wi * yi
    size = 2 * m
    p = mpmath.zeros(size, size)
    for k in range(m):
        p[k, k] += weight[k]
    for i in range(m):
        h = mpmath.mpf(knots[i + 1]) - mpmath.mpf(knots[i])
        start = [-6 / h**2, 6 / h**2, -4 / h, -2 / h]
        end = [6 / h**2, -6 / h**2, 2 / h, 4 / h]
        idx = [i, (i + 1) % m, m + i, m + (i + 1) % m]
        f = mpmath.mpf(smooth) / 4 * h / 3
        for a in range(4):
            for b in range(4):
                p[idx[a], idx[b]] += f * (2 * start[a] * start[b] + start[a] * end[b] + end[a] * start[b] +
                                          2 * end[a] * end[b])
    inverse = p**-1
    rhs = mpmath.matrix([value[k] for k in range(m)] + [0] * m)
    fit = inverse * rhs
    rss = mpmath.mpf(0)
    for x, wi, yi in zip(u, w, y):
        rss += wi * (yi - fit[index[x] % m]) ** 2
    df = sum(weight[k] * inverse[k, k] for k in range(m))
    sigma2 = rss / (len(u) - df)
    return [inverse[index[x] % m, index[x] % m] for x in points], sigma2


def run(korcurve, rows, smooth, extra):
    text = "x,y,w\n" + "".join("%r,%r,%r\n" % r for r in rows)
    out = subprocess.run([korcurve, "spline", "-", "--type", "periodic", "--smooth", repr(smooth), "--se"] + extra +
                         ["--out", "-"], input=text, capture_output=True, text=True, check=True).stdout
    table = list(csv.reader(io.StringIO(out)))
    se_column = table[0].index("se")
    return [float(r[se_column]) for r in table[1:]]


def main():
    korcurve = sys.argv[1]
    rng = random.Random(7)
    print("%-8s %-8s %-14s %-14s" % ("gap", "S", "max rel (data)", "max rel (inside)"))
    for gap in (1e-2, 1e-4, 1e-6):
        u = []
        for i in range(12):
            u += [10.0 / 12 * i, 10.0 / 12 * i + gap]
        u.append(10.0)  # the closing point
        y = [math.sin(2 * math.pi * x / 10) + 0.3 * rng.uniform(-1, 1) for x in u]
        w = [rng.uniform(0.5, 3.0) for _ in u]
        rows = list(zip(u, y, w))
        step = 10.0 / 12
        inside = [step * i + gap + 0.1 * (step - gap) for i in range(12)] + [step * i + 0.5 * gap for i in range(12)]
        for smooth in (1e-2, 1.0, 1e2, 1e4, 1e6):
            factors, sigma2 = dense_posterior(u, w, y, smooth, u[:-1] + inside)
            expected = [mpmath.sqrt(sigma2 * a) for a in factors]
            got = run(korcurve, rows, smooth, ["--at-data"])[:-1] + \
                run(korcurve, rows, smooth, ["--at", ",".join(repr(x) for x in inside)])
            errors = [abs(mpmath.mpf(g) - e) / e for g, e in zip(got, expected)]
            n = len(u) - 1
            print("%-8g %-8g %-14.2e %-14.2e" % (gap, smooth, float(max(errors[:n])), float(max(errors[n:]))))


if __name__ == "__main__":
    main()
