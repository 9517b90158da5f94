#!/usr/bin/env python3
"""Writes smoothing_oracle_table.h: smoothing splines solved in 60-digit decimal
arithmetic from their defining equations, for the accuracy tests of the smoothing
solvers.

The knots, values and weights of every case come from a 64-bit linear congruential
generator and exact double arithmetic (the test rebuilds them the same way), so only
the cases' settings and the expected values and half second derivatives are stored.
The system solved is (R + Q' Sigma Q) c = Q' v (given end slopes add their end terms),
g = v - Sigma Q c, with Sigma = diag(smooth / w) formed in double as the solvers see it,
by sparse Gaussian elimination in the order of the unknowns.

Run: python3 make_smoothing_oracle.py > smoothing_oracle_table.h
"""
import decimal
from decimal import Decimal as D

decimal.getcontext().prec = 60
MASK = (1 << 64) - 1


class Lcg:
    def __init__(self, seed):
        self.state = seed & MASK

    def next_unit(self):
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) & MASK
        return (self.state >> 11) * 2.0 ** -53


def make_case(seed, n, clustered, weighted):
    """Knots as integers times 2^-50 (exact), values from double arithmetic."""
    rng = Lcg(seed)
    normal_gap = 2 ** 40
    span = n * normal_gap
    units = [0]
    for _ in range(n - 1):
        r = rng.next_unit()
        if clustered and r < 0.15:
            # A gap from 1e-12 to 1e-6 of the range.
            exponent = -12.0 + 6.0 * rng.next_unit()
            gap = int(span * 10.0 ** exponent)
            gap = max(gap, 1)
        else:
            gap = normal_gap + int(normal_gap * rng.next_unit())
        units.append(units[-1] + gap)
    u = [k * 2.0 ** -50 for k in units]
    last = u[-1]
    v = []
    w = []
    for x in u:
        t = x / last
        noise = rng.next_unit() - 0.5
        v.append(8.0 * t * (1.0 - t) * (0.5 - t) + 0.3 * noise)
        w.append(1.0 + float(int(4.0 * rng.next_unit())) if weighted else 1.0)
    return u, v, w


def solve_sparse(rows, rhs, order):
    """Gaussian elimination without pivoting on a symmetric positive definite sparse
    matrix held as a list of dicts (full storage)."""
    for k in range(order):
        pivot = rows[k][k]
        below = [j for j in rows[k] if j > k]
        for i in below:
            f = rows[i][k] / pivot
            for j in below:
                rows[i][j] = rows[i].get(j, D(0)) - f * rows[k][j]
            del rows[i][k]
            rhs[i] -= f * rhs[k]
    x = [D(0)] * order
    for k in range(order - 1, -1, -1):
        s = rhs[k]
        for j, a in rows[k].items():
            if j > k:
                s -= a * x[j]
        x[k] = s / rows[k][k]
    return x


def reference(u, v, w, smooth, kind, slopes):
    n = len(u)
    U = [D(x) for x in u]
    V = [D(x) for x in v]
    sigma = [D(smooth / wi) for wi in w]  # the double quotient, as the solvers get it
    h = [U[i + 1] - U[i] for i in range(n - 1)]
    r = [1 / hi for hi in h]
    if kind == 'periodic':
        m = n - 1
        unknowns = list(range(m))          # c_0 .. c_{m-1}
        obs = m

        def interval(j):
            return h[j % m]

        def recip(j):
            return r[j % m]
        # Q: m x m, column j: r_{j-1} at row j-1, -(r_{j-1}+r_j) at row j, r_j at row j+1.
        qcols = []
        for j in range(m):
            col = {}
            for row, val in (((j - 1) % m, recip(j - 1)), (j, -(recip(j - 1) + recip(j))),
                             ((j + 1) % m, recip(j))):
                col[row] = col.get(row, D(0)) + val
            qcols.append(col)
        R = [dict() for _ in range(m)]
        for j in range(m):
            a, b = j, (j + 1) % m
            R[a][a] = R[a].get(a, D(0)) + D(2) / 3 * interval(j)
            R[b][b] = R[b].get(b, D(0)) + D(2) / 3 * interval(j)
            R[a][b] = R[a].get(b, D(0)) + interval(j) / 3
            R[b][a] = R[b].get(a, D(0)) + interval(j) / 3
        vv = V[:m]
        ss = sigma[:m]
    else:
        clamped = kind == 'clamped'
        first = 0 if clamped else 1
        last = n - 1 if clamped else n - 2
        unknowns = list(range(first, last + 1))
        obs = n
        qcols = []
        for j in unknowns:
            col = {}
            if j == 0:
                col = {0: -r[0], 1: r[0]}
            elif j == n - 1:
                col = {n - 2: r[n - 2], n - 1: -r[n - 2]}
            else:
                col = {j - 1: r[j - 1], j: -(r[j - 1] + r[j]), j + 1: r[j]}
            qcols.append(col)
        N = len(unknowns)
        R = [dict() for _ in range(N)]
        for j in range(n - 1):
            a, b = j - first, j + 1 - first
            for p in (a, b):
                if 0 <= p < N:
                    R[p][p] = R[p].get(p, D(0)) + D(2) / 3 * h[j]
            if 0 <= a < N and 0 <= b < N:
                R[a][b] = R[a].get(b, D(0)) + h[j] / 3
                R[b][a] = R[b].get(a, D(0)) + h[j] / 3
        vv = V
        ss = sigma
    N = len(unknowns)
    # M = R + Q' Sigma Q, by the rows of Q.
    by_row = [dict() for _ in range(obs)]
    for k, col in enumerate(qcols):
        for row, val in col.items():
            by_row[row][k] = val
    M = [dict(R[k]) for k in range(N)]
    for row in range(obs):
        entries = list(by_row[row].items())
        for a, qa in entries:
            for b, qb in entries:
                M[a][b] = M[a].get(b, D(0)) + qa * ss[row] * qb
    rhs = [sum((val * vv[row] for row, val in col.items()), D(0)) for col in qcols]
    if kind == 'clamped':
        rhs[0] -= D(slopes[0])
        rhs[-1] += D(slopes[1])
    c_unknown = solve_sparse(M, rhs, N)
    qc = [D(0)] * obs
    for k, col in enumerate(qcols):
        for row, val in col.items():
            qc[row] += val * c_unknown[k]
    g = [vv[i] - ss[i] * qc[i] for i in range(obs)]
    c = [D(0)] * n
    for k, j in enumerate(unknowns):
        c[j] = c_unknown[k]
    if kind == 'periodic':
        g.append(g[0])
        c[n - 1] = c[0]
    return g, c


# name, seed, n, clustered, weighted, kind, smooth, coordinates, slopes
CASES = [
    ('clustered_natural_heavy', 11, 1500, True, False, 'natural', 0.3, 1, (0.0, 0.0)),
    ('clustered_natural_light', 12, 1500, True, False, 'natural', 2e-8, 1, (0.0, 0.0)),
    ('even_natural_heavy', 13, 1500, False, False, 'natural', 30.0, 1, (0.0, 0.0)),
    ('clustered_clamped_weighted', 14, 800, True, True, 'clamped', 0.05, 1, (0.7, -1.3)),
    ('clustered_periodic_weighted', 15, 800, True, True, 'periodic', 0.05, 1, (0.0, 0.0)),
    ('clustered_periodic_light', 16, 800, True, False, 'periodic', 1e-7, 1, (0.0, 0.0)),
    ('clustered_curve_two_coordinates', 17, 600, True, True, 'natural', 0.02, 2, (0.0, 0.0)),
]


def stored_knots(u):
    """Every fifth knot, both ends, and every knot beside an interval shorter than
    1e-5 of the range."""
    n = len(u)
    span = u[-1] - u[0]
    keep = []
    for i in range(n):
        near = (i > 0 and u[i] - u[i - 1] < 1e-5 * span) or \
               (i + 1 < n and u[i + 1] - u[i] < 1e-5 * span)
        if i % 5 == 0 or i == n - 1 or near:
            keep.append(i)
    return keep


def main():
    out = []
    out.append('// Generated by make_smoothing_oracle.py: do not edit.  Smoothing splines solved')
    out.append('// in 60-digit arithmetic; see the script for the cases and the method.')
    out.append('#pragma once')
    out.append('')
    out.append('#include <cstdint>')
    out.append('')
    out.append('namespace smoothing_oracle {')
    out.append('')
    out.append('struct Expected {')
    out.append('    int32_t knot;')
    out.append('    double g;  // value at the knot')
    out.append('    double c;  // half the second derivative there')
    out.append('};')
    out.append('')
    for (name, seed, n, clustered, weighted, kind, smooth, coords, slopes) in CASES:
        u, v, w = make_case(seed, n, clustered, weighted)
        keep = stored_knots(u)
        for coordinate in range(coords):
            values = v
            if coordinate == 1:
                # The second coordinate of a curve: another function of the same knots.
                last = u[-1]
                values = [4.0 * (x / last) * (x / last) - 1.5 * (x / last) + 0.25 * vi
                          for x, vi in zip(u, v)]
            g, c = reference(u, values, w, smooth, kind, slopes)
            out.append('constexpr Expected k_%s_%d[] = {' % (name, coordinate))
            for i in keep:
                out.append('    {%d, %.17g, %.17g},' % (i, float(g[i]), float(c[i])))
            out.append('};')
            out.append('')
    out.append('}  // namespace smoothing_oracle')
    print('\n'.join(out))


if __name__ == '__main__':
    main()
