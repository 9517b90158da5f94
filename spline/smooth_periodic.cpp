// Periodic cubic smoothing spline: the cyclic pentadiagonal system
// (R_cyc + Q_cyc'*Sigma*Q_cyc) c = Q_cyc'*v over the m = n-1 points of one period, held
// as a band with two closing rows, then g = v - Sigma*Q_cyc*c.
#include <cmath>
#include <cstdint>

#include "host/host_services.h"
#include "spline/band.h"
#include "spline/spline_solvers.h"
#include "numeric/precision.h"

namespace korcurve {

namespace {

constexpr double kOneThird = 1.0 / 3.0;

inline double reciprocal(const double* u, int32_t i) { return 1.0 / (u[i + 1] - u[i]); }

// The system matrix of order m: rows below m-2 in the band, rows m-2 and m-1 in the
// bordering rows once m >= 4 (all rows in the band for m = 2 and 3).
struct CyclicSystem {
    BandMatrix band;
    BorderRows border;
    int32_t m;
};

// Storage of element (p, q) of the symmetric system, p and q in 0 .. m-1.
double* element(CyclicSystem* s, int32_t p, int32_t q) {
    if (p < q) {
        const int32_t t = p;
        p = q;
        q = t;
    }
    if (s->m >= 4 && p >= s->m - 2) return &s->border.row[p - (s->m - 2)][q];
    return &s->band.diag[p - q][q];
}

// Adds the seam coupling and Q_cyc'*Sigma*Q_cyc to the cyclic spline matrix, element by
// element in the order of the points (m >= 3: the three columns of a row of Q_cyc are
// distinct).
void add_smoothing_terms(CyclicSystem* s, const double* u, const double* sigma) {
    const int32_t m = s->m;
    *element(s, m - 1, 0) += kOneThird * (u[m] - u[m - 1]);
    for (int32_t j = 0; j < m; ++j) {
        const int32_t before = (j + m - 1) % m;
        const int32_t after = (j + 1) % m;
        const int32_t second = (j + 2) % m;
        const double r_before = reciprocal(u, before);
        const double r_at = reciprocal(u, j);
        const double r_after = reciprocal(u, after);
        const double r_sum = r_before + r_at;
        double* diagonal = element(s, j, j);
        *diagonal += r_before * r_before * sigma[before];
        *diagonal += r_sum * r_sum * sigma[j];
        *diagonal += r_at * r_at * sigma[after];
        double* next = element(s, j, after);
        *next -= r_sum * r_at * sigma[j];
        *next -= r_at * (r_at + r_after) * sigma[after];
        *element(s, j, second) += r_at * r_after * sigma[after];
    }
}

// m = 4: the two closing rows against the band of order 2, every pivot used as divisor.
void eliminate_border_rows_directly(CyclicSystem* s) {
    double* const* diag = s->band.diag;
    for (int32_t k = 0; k < 2; ++k) {
        const int32_t i = 2 + k;
        double* row = s->border.row[k];
        row[1] -= row[0] * diag[1][0];
        if (k == 1) row[2] -= host_dot(row, s->border.row[0], 2);
        double d = row[i];
        for (int32_t j = 0; j < i; ++j) {
            const double v = row[j];
            const double l = v / (j < 2 ? diag[0][j] : s->border.row[0][j]);
            d -= l * v;
            row[j] = l;
        }
        row[i] = d;
    }
}

// The last pivot measures the system along the constant vector, which Q_cyc maps to
// zero: only the interval terms hold it, and once sigma outweighs them by about 1/eps
// the pivot is rounding noise (or 0, or negative) and the solve would give c a
// meaningless constant part.  Below this fraction of its row's diagonal element (a
// little more for long systems, whose noise grows with the order) the pivot is
// treated as lost.
constexpr double kLostPivotFraction = 1e-12;

bool pivot_lost(double pivot, double diagonal, int32_t m) {
    if (!std::isfinite(diagonal) || !(diagonal > 0.0)) return false;
    const double noise_floor = 16.0 * kDoubleEpsilon * m;
    const double fraction = kLostPivotFraction > noise_floor ? kLostPivotFraction : noise_floor;
    return !(pivot > fraction * diagonal);
}

// Pivot storage of the last row of the system.
double* last_pivot(CyclicSystem* s) {
    const int32_t m = s->m;
    if (m >= 4) return &s->border.row[1][m - 1];
    return &s->band.diag[0][m - 1];
}

// A lost last pivot is replaced by its row's diagonal element, so that the solve stays
// finite, and marked in the one element of the scratch that the system leaves unused
// (the diagonal array's last entry, n - 1), so that a second solve with the same
// factors knows it too.
void mark_if_pivot_lost(CyclicSystem* s, double diagonal, int32_t n) {
    double* pivot = last_pivot(s);
    if (!pivot_lost(*pivot, diagonal, s->m)) return;
    *pivot = diagonal;
    s->band.diag[0][n - 1] = 1.0;
}

// z := inverse(L') e_last, the direction the last pivot stands for.
void last_direction(CyclicSystem* s, double* z) {
    const int32_t m = s->m;
    for (int32_t i = 0; i < m; ++i) z[i] = 0.0;
    z[m - 1] = *last_pivot(s);
    if (m == 2) {
        z[1] = 1.0;
        z[0] = -s->band.diag[1][0];
    } else if (m == 3) {
        band_backward(&s->band, z, 3, 2);
    } else {
        border_backward(&s->band, &s->border, z, m, 2, 2);
    }
}

// With the last pivot lost, c is fixed by the identity that holds for every smoothing
// value: 1'*R_cyc*c = 1'*Q_cyc'*(v - g) = 0, since Q_cyc*1 = 0, where (R_cyc*1)_j is
// h_{j-1} + h_j.  The solve gave c up to a multiple of z; the multiple that satisfies
// the identity is added.  z is built in the caller's array `work` of m doubles.
void restore_constant_part(CyclicSystem* s, const double* u, double* c, double* work) {
    const int32_t m = s->m;
    last_direction(s, work);
    double ec = 0.0;
    double ez = 0.0;
    for (int32_t j = 0; j < m; ++j) {
        const int32_t before = (j + m - 1) % m;
        const double e = (u[before + 1] - u[before]) + (u[j + 1] - u[j]);
        ec += e * c[j];
        ez += e * work[j];
    }
    const double t = -ec / ez;
    for (int32_t j = 0; j < m; ++j) c[j] += t * work[j];
}

// m = 2: both rows of Q_cyc fold onto the same two columns; the 2 x 2 system is
// factored in place (l in diag[1][0], pivots in diag[0]).
void factor_two_rows(CyclicSystem* s, const double* u, const double* sigma, int32_t n) {
    double* const* diag = s->band.diag;
    const double r_sum = reciprocal(u, 0) + reciprocal(u, 1);
    const double q = r_sum * r_sum * (sigma[0] + sigma[1]);
    diag[1][0] += kOneThird * (u[2] - u[1]);
    diag[0][0] += q;
    diag[0][1] += q;
    diag[1][0] -= q;
    const double a10 = diag[1][0];
    const double a00 = diag[0][0];
    const double a11 = diag[0][1];
    diag[1][0] = a10 / a00;
    diag[0][1] -= a10 * a10 / a00;
    mark_if_pivot_lost(s, a11, n);
}

// m >= 3: the band (all m rows for m = 3, the first m - 2 otherwise) and, for m >= 4,
// the two closing rows, eliminated directly for m = 4 and by border_ldlt from m = 5.
void factor_cyclic_rows(CyclicSystem* s, const double* u, const double* sigma, double tol, int32_t n) {
    const int32_t m = s->m;
    double* const* diag = s->band.diag;
    if (m >= 4) {
        // The closing rows take over their in-band elements.
        s->border.row[0][m - 3] = diag[1][m - 3];
        s->border.row[0][m - 2] = diag[0][m - 2];
        s->border.row[1][m - 2] = diag[1][m - 2];
        s->border.row[1][m - 1] = diag[0][m - 1];
    }
    add_smoothing_terms(s, u, sigma);
    const double last_diagonal = *last_pivot(s);
    if (m == 3) {
        band_ldlt(&s->band, 3, 2, tol);
    } else if (m == 4) {
        band_ldlt(&s->band, m - 2, 2, tol);
        eliminate_border_rows_directly(s);
    } else {
        band_ldlt(&s->band, m - 2, 2, tol);
        border_ldlt(&s->band, &s->border, m, 2, 2);
    }
    mark_if_pivot_lost(s, last_diagonal, n);
}

// Solves the factored system for the right-hand side in c[0..m-1].
void solve_cyclic_system(CyclicSystem* s, double* c) {
    const int32_t m = s->m;
    double* const* diag = s->band.diag;
    if (m == 2) {
        const double l = diag[1][0];
        const double y = c[1] - l * c[0];
        c[0] = c[0] / diag[0][0];
        c[1] = y / diag[0][1];
        c[0] = c[0] - l * c[1];
    } else if (m == 3) {
        band_forward(&s->band, c, 3, 2);
        band_backward(&s->band, c, 3, 2);
    } else {
        band_forward(&s->band, c, m - 2, 2);
        border_forward(&s->border, c, m, 2);
        border_backward(&s->band, &s->border, c, m, 2, 2);
    }
}

}  // namespace

void smooth_spline_periodic(const double* u, const double* v, int32_t n,
                            const double* sigma, double* g, double* c, double* scratch,
                            int32_t first) {
    if (n <= 2) {
        // One distinct point of the period: the closing point stands for point 0, so
        // the curve is the constant v[0] (the closing value was folded into it).
        for (int32_t i = 0; i < n; ++i) {
            c[i] = 0.0;
            g[i] = v[0];
        }
        return;
    }
    for (int32_t i = 0; i < n; ++i) g[i] = v[i];
    const int32_t m = n - 1;
    CyclicSystem s = {{{scratch, scratch + n, scratch + 2 * n}},
                      {{scratch + 3 * n, scratch + 4 * n}},
                      m};

    if (first) {
        const double tol = knot_range_tolerance(u, n);
        for (int32_t i = 0; i < 5 * n; ++i) scratch[i] = 0.0;
        build_tridiagonal(n - 2, &s.band, u, kEndPeriodic);
        if (m == 2) {
            factor_two_rows(&s, u, sigma, n);
        } else {
            factor_cyclic_rows(&s, u, sigma, tol, n);
        }
    }

    // Right-hand side Q_cyc'*v; the seam elements as weighted sums of the reciprocals.
    const double r_first = reciprocal(u, 0);
    const double r_last = reciprocal(u, n - 2);
    const double r_before_last = reciprocal(u, n - 3);
    second_differences(c, n - 2, v, u);
    c[0] = seam_difference(r_last, r_first, v[n - 2], v[0], v[1]);
    c[m - 1] = seam_difference(r_before_last, r_last, v[n - 3], v[n - 2], v[0]);

    solve_cyclic_system(&s, c);
    if (s.band.diag[0][n - 1] != 0.0) {
        // g serves as the work array; it is set to v again below.
        restore_constant_part(&s, u, c, g);
        for (int32_t i = 0; i < n; ++i) g[i] = v[i];
    }
    c[n - 1] = c[0];

    // Smoothed values g = v - Sigma*Q_cyc*c, with c[n-1] standing for c[m] = c[0].
    g[0] -= sigma[0] * (r_last * c[n - 2] - (r_last + r_first) * c[0] + r_first * c[1]);
    for (int32_t j = 1; j <= n - 2; ++j) {
        const double r_before = reciprocal(u, j - 1);
        const double r_after = reciprocal(u, j);
        g[j] -= sigma[j] * (r_after * c[j + 1] + r_before * c[j - 1] - (r_before + r_after) * c[j]);
    }
    g[n - 1] = g[0];
}

}  // namespace korcurve
