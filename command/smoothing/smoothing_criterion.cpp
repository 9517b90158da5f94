// GCV criterion and influence-matrix trace of the smoothing spline at one smooth value,
// or at several in one pass.
//
// In:  a SmoothingSystem prepared from the problem; S > 0.
// Out: CriterionValue (tr A, rows - tr A, weighted RSS, V); after a single evaluation
//      the half second derivatives c stay in work->solution for smoothing_fitted_values.
// Memory: open ends, the state at every 256th row and one block of rows per pass
//      (O(order / 256) doubles) and, for a single evaluation, c; periodic ends, work
//      arrays of O(order) doubles kept between calls.  No failure codes: with strictly
//      increasing knots and positive weights the system is positive definite.
#include "command/smoothing/smoothing_criterion.h"
#include "command/smoothing/orthogonal_lanes.h"

#include "spline/pivot_tolerance.h"
#include "spline/smooth_orthogonal_rows.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace korcmd {
namespace {

constexpr double kTwoThirds = 2.0 / 3.0;
constexpr double kOneThird = 1.0 / 3.0;
constexpr int32_t kSmallestBordered = 7;

// Multiplier of an earlier pivot, or 0 when the pivot is too small to divide by (the
// rule SPLINE's own factorisation follows).
inline double multiplier(double value, double pivot, double tol) {
    return std::fabs(pivot) >= tol ? value / pivot : 0.0;
}

// Column j of Q (j a knot of an open fit): its entries in rows j-1, j and j+1.
struct QColumn {
    double before, at, after;
};

QColumn open_column(const std::vector<double>& r, int32_t j, int32_t knots) {
    if (j == 0) return {0.0, -r[0], r[0]};
    if (j == knots - 1) return {r[j - 1], -r[j - 1], 0.0};
    return {r[j - 1], -(r[j - 1] + r[j]), r[j]};
}

// Band of R and P and the right-hand sides of an open fit, unknown k standing for knot
// k + first.
void prepare_open(const SmoothingProblem& problem, SmoothingSystem* s) {
    const int32_t m = problem.knots;
    const bool clamped = problem.ends == SmoothingEnds::clamped;
    const int32_t first = clamped ? 0 : 1;
    const int32_t order = clamped ? m : m - 2;
    const std::vector<double>& r = s->reciprocal;
    const std::vector<double>& wi = s->weight_inverse;
    const std::vector<double>& u = problem.u;
    s->order = order;
    s->r_diag.assign(order, 0.0);
    s->r_next.assign(order, 0.0);
    s->p_diag.assign(order, 0.0);
    s->p_next.assign(order, 0.0);
    s->p_second.assign(order, 0.0);
    for (int32_t k = 0; k < order; ++k) {
        const int32_t j = k + first;
        const double h_before = j > 0 ? u[j] - u[j - 1] : 0.0;
        const double h_after = j < m - 1 ? u[j + 1] - u[j] : 0.0;
        s->r_diag[k] = kTwoThirds * (h_before + h_after);
        if (k + 1 < order) s->r_next[k] = kOneThird * h_after;
        const QColumn q = open_column(r, j, m);
        s->p_diag[k] = q.before * q.before * (j > 0 ? wi[j - 1] : 0.0) + q.at * q.at * wi[j] +
                       q.after * q.after * (j < m - 1 ? wi[j + 1] : 0.0);
        if (k + 1 < order) {
            const QColumn q1 = open_column(r, j + 1, m);
            s->p_next[k] = q.at * q1.before * wi[j] + q.after * q1.at * wi[j + 1];
        }
        if (k + 2 < order) {
            const QColumn q2 = open_column(r, j + 2, m);
            s->p_second[k] = q.after * q2.before * wi[j + 1];
        }
    }
    for (int32_t c = 0; c < problem.coordinates; ++c) {
        const std::vector<double>& v = problem.value[c];
        std::vector<double>& b = s->rhs[c];
        b.assign(order, 0.0);
        for (int32_t k = 0; k < order; ++k) {
            const int32_t j = k + first;
            double value = 0.0;
            if (j < m - 1) value += (v[j + 1] - v[j]) * r[j];
            if (j > 0) value -= (v[j] - v[j - 1]) * r[j - 1];
            b[k] = value;
        }
        if (clamped) {
            b[0] -= problem.end_slope[c][0];
            b[order - 1] += problem.end_slope[c][1];
        }
    }
}

// The whole matrices R, Q and P = Q' W^-1 Q of a small periodic system (order below
// kSmallestBordered), each term added where it lands.
void prepare_periodic_dense(const SmoothingProblem& problem, SmoothingSystem* s) {
    const int32_t order = problem.knots - 1;
    const std::vector<double>& r = s->reciprocal;
    const std::vector<double>& wi = s->weight_inverse;
    const std::vector<double>& u = problem.u;
    auto at = [order](int32_t j) { return ((j % order) + order) % order; };
    auto h = [&](int32_t j) { return u[at(j) + 1] - u[at(j)]; };
    auto column = [&](int32_t j) -> QColumn {
        return {r[at(j - 1)], -(r[at(j - 1)] + r[at(j)]), r[at(j)]};
    };
    const size_t size = static_cast<size_t>(order) * order;
    s->dense_r.assign(size, 0.0);
    s->dense_q.assign(size, 0.0);
    s->dense_p.assign(size, 0.0);
    for (int32_t j = 0; j < order; ++j) {
        const int32_t next = at(j + 1);
        s->dense_r[j * order + j] += kTwoThirds * h(j);
        s->dense_r[next * order + next] += kTwoThirds * h(j);
        s->dense_r[j * order + next] += kOneThird * h(j);
        s->dense_r[next * order + j] += kOneThird * h(j);
        const QColumn q = column(j);
        s->dense_q[at(j - 1) * order + j] += q.before;
        s->dense_q[j * order + j] += q.at;
        s->dense_q[next * order + j] += q.after;
    }
    for (int32_t a = 0; a < order; ++a) {
        for (int32_t b = 0; b < order; ++b) {
            double sum = 0.0;
            for (int32_t i = 0; i < order; ++i) {
                sum += s->dense_q[i * order + a] * wi[i] * s->dense_q[i * order + b];
            }
            s->dense_p[a * order + b] = sum;
        }
    }
}


// Cyclic band (order = knots - 1 unknowns, indices modulo order), and for small orders the
// dense matrices built by adding every term where it lands.
void prepare_periodic(const SmoothingProblem& problem, SmoothingSystem* s) {
    const int32_t order = problem.knots - 1;
    const std::vector<double>& r = s->reciprocal;
    const std::vector<double>& wi = s->weight_inverse;
    const std::vector<double>& u = problem.u;
    s->order = order;
    auto at = [order](int32_t j) { return ((j % order) + order) % order; };
    auto h = [&](int32_t j) { return u[at(j) + 1] - u[at(j)]; };
    auto column = [&](int32_t j) -> QColumn {
        return {r[at(j - 1)], -(r[at(j - 1)] + r[at(j)]), r[at(j)]};
    };
    s->r_diag.assign(order, 0.0);
    s->r_next.assign(order, 0.0);
    s->p_diag.assign(order, 0.0);
    s->p_next.assign(order, 0.0);
    s->p_second.assign(order, 0.0);
    for (int32_t k = 0; k < order; ++k) {
        const QColumn q = column(k);
        const QColumn q1 = column(k + 1);
        const QColumn q2 = column(k + 2);
        s->r_diag[k] = kTwoThirds * (h(k - 1) + h(k));
        s->r_next[k] = kOneThird * h(k);
        s->p_diag[k] = q.before * q.before * wi[at(k - 1)] + q.at * q.at * wi[k] +
                       q.after * q.after * wi[at(k + 1)];
        s->p_next[k] = q.at * q1.before * wi[k] + q.after * q1.at * wi[at(k + 1)];
        s->p_second[k] = q.after * q2.before * wi[at(k + 1)];
    }
    for (int32_t c = 0; c < problem.coordinates; ++c) {
        const std::vector<double>& v = problem.value[c];
        std::vector<double>& b = s->rhs[c];
        b.assign(order, 0.0);
        for (int32_t k = 0; k < order; ++k) {
            b[k] = (v[at(k + 1)] - v[k]) * r[k] - (v[k] - v[at(k - 1)]) * r[at(k - 1)];
        }
    }
    if (order >= kSmallestBordered) return;
    prepare_periodic_dense(problem, s);
}

// L*D*L' of a symmetric band of half-bandwidth 2 given by its three diagonals, with
// forward substitution of the right-hand sides into x.
void factor_band(const double* diag, const double* next, const double* second, int32_t n,
                 double tol, CriterionWork* w, int32_t right_sides, double* const* x) {
    double* d = w->pivot.data();
    double* l1 = w->next_l.data();
    double* l2 = w->second_l.data();
    for (int32_t i = 0; i < n; ++i) {
        double v2 = 0.0, v1 = 0.0, a = diag[i];
        double m2 = 0.0, m1 = 0.0;
        if (i >= 2) {
            v2 = second[i - 2];
            m2 = multiplier(v2, d[i - 2], tol);
            a -= m2 * v2;
        }
        if (i >= 1) {
            v1 = next[i - 1];
            if (i >= 2) v1 -= v2 * l1[i - 1];
            m1 = multiplier(v1, d[i - 1], tol);
            a -= m1 * v1;
        }
        d[i] = a;
        l1[i] = m1;
        l2[i] = m2;
        for (int32_t c = 0; c < right_sides; ++c) {
            double sum = 0.0;
            if (i >= 2) sum += m2 * x[c][i - 2];
            if (i >= 1) sum += m1 * x[c][i - 1];
            x[c][i] -= sum;
        }
    }
}

// Back substitution D^-1 then L'^-1, in place.
void back_substitute(const CriterionWork& w, int32_t n, double* x) {
    const double* d = w.pivot.data();
    const double* l1 = w.next_l.data();
    const double* l2 = w.second_l.data();
    for (int32_t i = n - 1; i >= 0; --i) {
        double sum = 0.0;
        if (i + 1 < n) sum += l1[i + 1] * x[i + 1];
        if (i + 2 < n) sum += l2[i + 2] * x[i + 2];
        x[i] = x[i] / d[i] - sum;
    }
}

// Elements of the inverse inside the band, from the factors (Hutchinson and de Hoog):
// for i from the last row up, X(i,j) = -sum_k L(k,i) X(k,j) for j > i and
// X(i,i) = 1/D(i) - sum_k L(k,i) X(k,i), k = i+1, i+2.
void band_inverse(const CriterionWork& w, int32_t n, double* x0, double* x1, double* x2) {
    const double* d = w.pivot.data();
    const double* l1 = w.next_l.data();
    const double* l2 = w.second_l.data();
    for (int32_t i = n - 1; i >= 0; --i) {
        const double la = i + 1 < n ? l1[i + 1] : 0.0;
        const double lb = i + 2 < n ? l2[i + 2] : 0.0;
        const double d1 = i + 1 < n ? x0[i + 1] : 0.0;
        const double d2 = i + 2 < n ? x0[i + 2] : 0.0;
        const double o1 = i + 1 < n ? x1[i + 1] : 0.0;  // X(i+1, i+2)
        const double next = -la * d1 - lb * o1;
        const double second = -la * o1 - lb * d2;
        x1[i] = next;
        x2[i] = second;
        x0[i] = 1.0 / d[i] - la * next - lb * second;
    }
}

// Sums one pass over the knots gives for one smooth value.
struct OpenSums {
    double p_sum = 0.0;    // sum(P .* inv(R + S*P))
    double r_sum = 0.0;    // sum(R .* inv(R + S*P))
    double squares = 0.0;  // sum over the knots of (Q c)_j^2 / w_j
};

// Rows of the factorisation recomputed at a time in the backward pass.
constexpr int32_t kBlockRows = 256;

// Two smooth values side by side in one register (SSE2 on x86): the same IEEE operations
// on each, so each value's numbers are those of the scalar code.
typedef double Pair __attribute__((vector_size(16)));

inline double nonzero_or_zero(double test, double value) { return test != 0.0 ? value : 0.0; }
inline Pair nonzero_or_zero(Pair test, Pair value) {
    const Pair zero = {0.0, 0.0};
    return test != zero ? value : zero;
}
inline double at_least_or_zero(double pivot, double tol, double value) {
    return std::fabs(pivot) >= tol ? value : 0.0;
}
inline Pair at_least_or_zero(Pair pivot, double tol, Pair value) {
    const Pair zero = {0.0, 0.0};
    return (pivot >= tol) | (pivot <= -tol) ? value : zero;
}
inline double lane(double v, int) { return v; }
inline double lane(Pair v, int k) { return v[k]; }
template <typename V> constexpr int kWidth = 1;
template <> constexpr int kWidth<Pair> = 2;

// The forward recurrence: what row i needs of rows i-1 and i-2.
template <typename V>
struct ForwardState {
    V d1{}, d2{};  // reciprocal pivots of rows i-1 and i-2 (0: not divided by)
    V l1{};        // multiplier L(i-1, i-2)
    V x1[2]{}, x2[2]{};  // forward-substituted right-hand sides at rows i-1 and i-2
};

// What the forward pass leaves of row i for the backward pass.
template <typename V>
struct ForwardRow {
    V d, inverse_pivot, l1, x[2];
};

// The rows of R + S*P and the right-hand sides, as plain pointers.
struct OpenRows {
    const double *r0, *r1, *p0, *p1, *p2, *b[2];
};

// One row of the L*D*L' factorisation of R + S*P and of the forward substitution.
// A pivot below the tolerance is not divided by (SPLINE's rule): d = 0, but its
// reciprocal is kept for the inverse.
template <typename V, int sides>
inline void forward_row(const OpenRows& m, V smooth, int32_t i, double tol,
                        ForwardState<V>* state, ForwardRow<V>* row) {
    V pivot = m.r0[i] + smooth * m.p0[i];
    V m1{}, m2{};
    if (i >= 2) {
        const V v2 = smooth * m.p2[i - 2];
        m2 = nonzero_or_zero(state->d2, v2 * state->d2);
        pivot -= m2 * v2;
    }
    if (i >= 1) {
        V v1 = m.r1[i - 1] + smooth * m.p1[i - 1];
        if (i >= 2) v1 -= smooth * m.p2[i - 2] * state->l1;
        m1 = nonzero_or_zero(state->d1, v1 * state->d1);
        pivot -= m1 * v1;
    }
    const V inverse_pivot = 1.0 / pivot;
    const V d = at_least_or_zero(pivot, tol, inverse_pivot);
    for (int c = 0; c < sides; ++c) {
        V sum{};
        if (i >= 2) sum += m2 * state->x2[c];
        if (i >= 1) sum += m1 * state->x1[c];
        const V x = m.b[c][i] - sum;
        state->x2[c] = state->x1[c];
        state->x1[c] = x;
        if (row != nullptr) row->x[c] = x;
    }
    state->d2 = state->d1;
    state->d1 = d;
    state->l1 = m1;
    if (row != nullptr) {
        row->d = d;
        row->inverse_pivot = inverse_pivot;
        row->l1 = m1;
    }
}

// The open fit for packs * kWidth<V> smooth values side by side.  Forward: build each
// row of R + S*P, factorise it and substitute the right-hand sides, keeping only the
// state at the start of every block of kBlockRows rows.  Backward, block by block from
// the last: the block's forward rows again from its start (the same arithmetic, so the
// same numbers), then back substitution, the band of the inverse by the recurrence, the
// sums of R and P against it, and the residuals (Q c)_j as soon as c is known on both
// sides of knot j.  So the pass touches O(knots / kBlockRows) memory of its own, and
// the rows it revisits are in cache.  The smooth values' recurrences are independent:
// side by side, one value's division and products overlap another's.  Each value's
// arithmetic is the same whatever the number of values.  solution (one value only)
// receives c.
// The smooth values of one pass, kWidth<V> to a pack.
template <typename V, int packs>
void pack_smooth_values(const double* smooth, V* h) {
    for (int k = 0; k < packs; ++k) {
        for (int e = 0; e < kWidth<V>; ++e) {
            if constexpr (kWidth<V> == 1) {
                h[k] = smooth[k];
            } else {
                h[k][e] = smooth[k * kWidth<V> + e];
            }
        }
    }
}

// What the backward pass carries from row i+1 to row i for each pack: c at the two
// unknowns after, the inverse's band there, the multiplier of the row after, and the
// running sums.
template <typename V, int packs>
struct BackwardState {
    V c1[packs][2]{}, c2[packs][2]{};  // c at unknowns i+1 and i+2
    V x11[packs]{}, x22[packs]{}, x12[packs]{};  // inverse at (i+1,i+1), (i+2,i+2), (i+1,i+2)
    V l1_after[packs]{};  // L(i+1, i): the multiplier of the row after
    V ps[packs]{}, rs[packs]{}, sq[packs]{};
};

// The forward pass over every row, keeping only the state at the start of each block of
// kBlockRows rows in saved.
template <typename V, int packs, int sides>
void save_block_states(const OpenRows& m, const V* h, int32_t n, double tol,
                       ForwardState<V>* saved) {
    ForwardState<V> state[packs];
    for (int32_t start = 0; start < n; start += kBlockRows) {
        const int32_t end = std::min(start + kBlockRows, n);
        for (int k = 0; k < packs; ++k) saved[(start / kBlockRows) * packs + k] = state[k];
        for (int32_t i = start; i < end; ++i) {
            for (int k = 0; k < packs; ++k) forward_row<V, sides>(m, h[k], i, tol, &state[k], nullptr);
        }
    }
}

// The knots' reciprocal intervals and inverse weights, for the residuals (Q c)_j.
struct KnotTerms {
    const double* r;
    const double* wi;
    int32_t knots;
};

// (Q c)_j^2 / w_j from the half second derivatives at knots j-1, j and j+1.
template <typename V>
inline V residual_square(const KnotTerms& t, int32_t j, V before, V at, V after) {
    V value{};
    if (j < t.knots - 1) value += t.r[j] * (after - at);
    if (j > 0) value -= t.r[j - 1] * (at - before);
    return value * value * t.wi[j];
}

// Rows end-1 down to start of the backward pass, for pack k: back substitution, the
// band of the inverse by the recurrence, the sums of R and P against it, and the
// residuals at the knot whose neighbours are now all known.
template <typename V, int packs, int sides>
void backward_rows(const OpenRows& m, const KnotTerms& t, const V* h, int32_t n, int32_t first,
                   int32_t start, int32_t end, const ForwardRow<V>* rows, double* const* solution,
                   BackwardState<V, packs>* b) {
    for (int32_t i = end - 1; i >= start; --i) {
        const int32_t j = i + first + 1;  // the knot whose neighbours are now all known
        for (int k = 0; k < packs; ++k) {
            const ForwardRow<V>& row = rows[(i - start) * packs + k];
            const V la = i + 1 < n ? b->l1_after[k] : V{};
            // L(i+2, i), the multiplier of row i+2's second coupling, from row i's pivot.
            const V lb = i + 2 < n ? nonzero_or_zero(row.d, h[k] * m.p2[i] * row.d) : V{};
            const V next = -la * b->x11[k] - lb * b->x12[k];
            const V second = -la * b->x12[k] - lb * b->x22[k];
            const V diag = row.inverse_pivot - la * next - lb * second;
            b->ps[k] += m.p0[i] * diag + 2.0 * (m.p1[i] * next + m.p2[i] * second);
            b->rs[k] += m.r0[i] * diag + 2.0 * m.r1[i] * next;
            b->x22[k] = b->x11[k];
            b->x12[k] = next;
            b->x11[k] = diag;
            b->l1_after[k] = row.l1;
            for (int c = 0; c < sides; ++c) {
                const V ci = row.x[c] * row.inverse_pivot - (la * b->c1[k][c] + lb * b->c2[k][c]);
                if constexpr (kWidth<V> == 1) {
                    if (solution != nullptr) solution[c][i] = ci;
                }
                if (j < t.knots) b->sq[k] += residual_square(t, j, ci, b->c1[k][c], b->c2[k][c]);
                b->c2[k][c] = b->c1[k][c];
                b->c1[k][c] = ci;
            }
        }
    }
}

// The residuals at the first knots (c is zero before the first unknown) and each
// smooth value's sums.
template <typename V, int packs, int sides>
void finish_sums(const KnotTerms& t, int32_t first, BackwardState<V, packs>* b, OpenSums* sums) {
    for (int k = 0; k < packs; ++k) {
        for (int c = 0; c < sides; ++c) {
            b->sq[k] += residual_square(t, first, V{}, b->c1[k][c], b->c2[k][c]);
            if (first == 1) b->sq[k] += residual_square(t, 0, V{}, V{}, b->c1[k][c]);
        }
        for (int e = 0; e < kWidth<V>; ++e) {
            OpenSums& out = sums[k * kWidth<V> + e];
            out.p_sum = lane(b->ps[k], e);
            out.r_sum = lane(b->rs[k], e);
            out.squares = lane(b->sq[k], e);
        }
    }
}

// The open fit for packs * kWidth<V> smooth values side by side.  Forward: build each
// row of R + S*P, factorise it and substitute the right-hand sides, keeping only the
// state at the start of every block of kBlockRows rows.  Backward, block by block from
// the last: the block's forward rows again from its start (the same arithmetic, so the
// same numbers), then back substitution, the band of the inverse by the recurrence, the
// sums of R and P against it, and the residuals (Q c)_j as soon as c is known on both
// sides of knot j.  So the pass touches O(knots / kBlockRows) memory of its own, and
// the rows it revisits are in cache.  The smooth values' recurrences are independent:
// side by side, one value's division and products overlap another's.  Each value's
// arithmetic is the same whatever the number of values.  solution (one value only)
// receives c.
template <typename V, int packs, int sides>
void evaluate_open(const SmoothingSystem& s, const double* smooth, double* const* solution,
                   OpenSums* sums) {
    const int32_t n = s.order;
    const int32_t first = s.ends == SmoothingEnds::natural ? 1 : 0;
    const double tol = s.pivot_tolerance;
    const int32_t blocks = (n + kBlockRows - 1) / kBlockRows;
    std::vector<ForwardState<V>> saved(static_cast<size_t>(blocks) * packs);
    std::vector<ForwardRow<V>> rows(static_cast<size_t>(kBlockRows) * packs);
    const OpenRows m = {s.r_diag.data(), s.r_next.data(), s.p_diag.data(), s.p_next.data(),
                        s.p_second.data(), {s.rhs[0].data(), s.rhs[1].data()}};
    const KnotTerms t = {s.reciprocal.data(), s.weight_inverse.data(),
                         static_cast<int32_t>(s.weight_inverse.size())};
    V h[packs];
    pack_smooth_values<V, packs>(smooth, h);
    save_block_states<V, packs, sides>(m, h, n, tol, saved.data());

    BackwardState<V, packs> b;
    ForwardState<V> state[packs];
    for (int32_t start = (blocks - 1) * kBlockRows; start >= 0; start -= kBlockRows) {
        const int32_t end = std::min(start + kBlockRows, n);
        for (int k = 0; k < packs; ++k) state[k] = saved[(start / kBlockRows) * packs + k];
        for (int32_t i = start; i < end; ++i) {
            for (int k = 0; k < packs; ++k) {
                forward_row<V, sides>(m, h[k], i, tol, &state[k], &rows[(i - start) * packs + k]);
            }
        }
        backward_rows<V, packs, sides>(m, t, h, n, first, start, end, rows.data(), solution, &b);
    }
    finish_sums<V, packs, sides>(t, first, &b, sums);
}

// The right instance for the number of right-hand sides (none without the residuals).
template <typename V, int packs>
void evaluate_open_sides(const SmoothingSystem& s, const double* smooth, bool with_rss,
                         double* const* solution, OpenSums* sums) {
    const int32_t sides = with_rss ? s.coordinates : 0;
    if (sides == 0) {
        evaluate_open<V, packs, 0>(s, smooth, solution, sums);
    } else if (sides == 1) {
        evaluate_open<V, packs, 1>(s, smooth, solution, sums);
    } else {
        evaluate_open<V, packs, 2>(s, smooth, solution, sums);
    }
}

// Inverse of a small symmetric positive definite matrix by Gauss-Jordan elimination.
void invert_dense(std::vector<double>* a, int32_t n) {
    std::vector<double> inv(static_cast<size_t>(n) * n, 0.0);
    for (int32_t i = 0; i < n; ++i) inv[i * n + i] = 1.0;
    std::vector<double>& m = *a;
    for (int32_t p = 0; p < n; ++p) {
        const double pivot = m[p * n + p];
        for (int32_t j = 0; j < n; ++j) {
            m[p * n + j] /= pivot;
            inv[p * n + j] /= pivot;
        }
        for (int32_t i = 0; i < n; ++i) {
            if (i == p) continue;
            const double f = m[i * n + p];
            for (int32_t j = 0; j < n; ++j) {
                m[i * n + j] -= f * m[p * n + j];
                inv[i * n + j] -= f * inv[p * n + j];
            }
        }
    }
    m.swap(inv);
}

void evaluate_periodic_dense(const SmoothingSystem& s, double smooth, bool with_rss,
                             CriterionWork* w, double* p_sum, double* r_sum) {
    const int32_t n = s.order;
    std::vector<double>& m = w->dense;
    m.resize(static_cast<size_t>(n) * n);
    for (size_t i = 0; i < m.size(); ++i) m[i] = s.dense_r[i] + smooth * s.dense_p[i];
    invert_dense(&m, n);
    double ps = 0.0, rs = 0.0;
    for (size_t i = 0; i < m.size(); ++i) {
        ps += s.dense_p[i] * m[i];
        rs += s.dense_r[i] * m[i];
    }
    *p_sum = ps;
    *r_sum = rs;
    if (!with_rss) return;
    for (int32_t c = 0; c < s.coordinates; ++c) {
        for (int32_t i = 0; i < n; ++i) {
            double sum = 0.0;
            for (int32_t j = 0; j < n; ++j) sum += m[i * n + j] * s.rhs[c][j];
            w->solution[c][i] = sum;
        }
    }
}

// The cyclic band of R + S*P, and the elements of its two bordering rows (n-2 and n-1)
// in the band's columns: three (column, value) pairs each.
struct PeriodicMatrix {
    std::vector<double> diag, next, second;
    int32_t border_col[2][3];
    double border_val[2][3];
};

PeriodicMatrix periodic_matrix(const SmoothingSystem& s, double smooth) {
    const int32_t n = s.order;
    const int32_t nb = n - 2;
    PeriodicMatrix a;
    a.diag.resize(n);
    a.next.resize(n);
    a.second.resize(n);
    for (int32_t k = 0; k < n; ++k) {
        a.diag[k] = s.r_diag[k] + smooth * s.p_diag[k];
        a.next[k] = s.r_next[k] + smooth * s.p_next[k];
        a.second[k] = smooth * s.p_second[k];
    }
    const int32_t cols[2][3] = {{nb - 2, nb - 1, 0}, {nb - 1, 0, 1}};
    const double vals[2][3] = {{a.second[n - 4], a.next[n - 3], a.second[n - 2]},
                               {a.second[n - 3], a.next[n - 1], a.second[n - 1]}};
    for (int32_t r = 0; r < 2; ++r) {
        for (int32_t e = 0; e < 3; ++e) {
            a.border_col[r][e] = cols[r][e];
            a.border_val[r][e] = vals[r][e];
        }
    }
    return a;
}

// Z = B^-1 C' (the bordering rows' columns through the band) and the band solutions of
// the right-hand sides, into w->border_z and w->solution.
void solve_band_part(const SmoothingSystem& s, const PeriodicMatrix& a, int32_t sides,
                     CriterionWork* w) {
    const int32_t nb = s.order - 2;
    double* z[2] = {w->border_z[0].data(), w->border_z[1].data()};
    for (int32_t r = 0; r < 2; ++r) {
        std::fill(z[r], z[r] + nb, 0.0);
        for (int32_t e = 0; e < 3; ++e) z[r][a.border_col[r][e]] += a.border_val[r][e];
    }
    double* x[2] = {w->solution[0].data(), w->solution[1].data()};
    for (int32_t c = 0; c < sides; ++c) std::copy(s.rhs[c].begin(), s.rhs[c].end(), x[c]);
    double* all[4] = {z[0], z[1], x[0], x[1]};
    factor_band(a.diag.data(), a.next.data(), a.second.data(), nb, s.pivot_tolerance, w,
                2 + sides, all);
    for (int32_t r = 0; r < 2; ++r) back_substitute(*w, nb, z[r]);
    for (int32_t c = 0; c < sides; ++c) back_substitute(*w, nb, x[c]);
}

// G = (E - C Z)^-1, the inverse of the 2 x 2 Schur complement.
void schur_inverse(const SmoothingSystem& s, const PeriodicMatrix& a, const CriterionWork& w,
                   double g[2][2]) {
    const int32_t n = s.order;
    const double* z[2] = {w.border_z[0].data(), w.border_z[1].data()};
    double schur[2][2] = {{a.diag[n - 2], a.next[n - 2]}, {a.next[n - 2], a.diag[n - 1]}};
    for (int32_t r = 0; r < 2; ++r) {
        for (int32_t q = 0; q < 2; ++q) {
            for (int32_t e = 0; e < 3; ++e) schur[r][q] -= a.border_val[r][e] * z[q][a.border_col[r][e]];
        }
    }
    const double det = schur[0][0] * schur[1][1] - schur[0][1] * schur[1][0];
    g[0][0] = schur[1][1] / det;
    g[0][1] = -schur[0][1] / det;
    g[1][0] = -schur[1][0] / det;
    g[1][1] = schur[0][0] / det;
}

// The solutions of the whole system from the band's: the bordering unknowns through G,
// then the band's unknowns corrected by Z.
void complete_solutions(const SmoothingSystem& s, const PeriodicMatrix& a, const double g[2][2],
                        int32_t sides, CriterionWork* w) {
    const int32_t nb = s.order - 2;
    const double* z[2] = {w->border_z[0].data(), w->border_z[1].data()};
    for (int32_t c = 0; c < sides; ++c) {
        double* x = w->solution[c].data();
        double residual[2];
        for (int32_t r = 0; r < 2; ++r) {
            residual[r] = s.rhs[c][nb + r];
            for (int32_t e = 0; e < 3; ++e) residual[r] -= a.border_val[r][e] * x[a.border_col[r][e]];
        }
        const double c0 = g[0][0] * residual[0] + g[0][1] * residual[1];
        const double c1 = g[1][0] * residual[0] + g[1][1] * residual[1];
        for (int32_t k = 0; k < nb; ++k) x[k] -= z[0][k] * c0 + z[1][k] * c1;
        x[nb] = c0;
        x[nb + 1] = c1;
    }
}

// sum(P .* M^-1) and sum(R .* M^-1) over the cyclic band, M^-1 from the band's inverse,
// Z and G.
void periodic_inverse_sums(const SmoothingSystem& s, const double g[2][2], CriterionWork* w,
                           double* p_sum, double* r_sum) {
    const int32_t n = s.order;
    const int32_t nb = n - 2;
    double* x0 = w->inv_diag.data();
    double* x1 = w->inv_next.data();
    double* x2 = w->inv_second.data();
    band_inverse(*w, nb, x0, x1, x2);
    const double* z[2] = {w->border_z[0].data(), w->border_z[1].data()};
    double* y[2] = {w->border_y[0].data(), w->border_y[1].data()};
    for (int32_t k = 0; k < nb; ++k) {
        y[0][k] = z[0][k] * g[0][0] + z[1][k] * g[1][0];
        y[1][k] = z[0][k] * g[0][1] + z[1][k] * g[1][1];
    }
    // Element (i, j) of the inverse, i <= j, (i, j) inside the cyclic band.
    auto inverse = [&](int32_t i, int32_t j) {
        if (i > j) std::swap(i, j);
        if (i >= nb) return g[i - nb][j - nb];
        if (j >= nb) return -y[j - nb][i];
        const double band = j == i ? x0[i] : j == i + 1 ? x1[i] : x2[i];
        return band + y[0][i] * z[0][j] + y[1][i] * z[1][j];
    };
    double ps = 0.0, rs = 0.0;
    for (int32_t k = 0; k < n; ++k) {
        const int32_t k1 = (k + 1) % n;
        const int32_t k2 = (k + 2) % n;
        const double i0 = inverse(k, k), i1 = inverse(k, k1), i2 = inverse(k, k2);
        ps += s.p_diag[k] * i0 + 2.0 * (s.p_next[k] * i1 + s.p_second[k] * i2);
        rs += s.r_diag[k] * i0 + 2.0 * s.r_next[k] * i1;
    }
    *p_sum = ps;
    *r_sum = rs;
}

// Periodic fit of order >= 7: rows 0 .. n-3 form the band B, rows n-2 and n-1 border it.
// With Z = B^-1 C' and G = (E - C Z)^-1, the inverse is
//   [B^-1 + Z G Z', -Z G; -G Z', G].
void evaluate_periodic_bordered(const SmoothingSystem& s, double smooth, bool with_rss,
                                CriterionWork* w, double* p_sum, double* r_sum) {
    const int32_t sides = with_rss ? s.coordinates : 0;
    const PeriodicMatrix a = periodic_matrix(s, smooth);
    solve_band_part(s, a, sides, w);
    double g[2][2];
    schur_inverse(s, a, *w, g);
    complete_solutions(s, a, g, sides, w);
    periodic_inverse_sums(s, g, w, p_sum, r_sum);
}

// Sum over the observations of a periodic fit of (Q c)_j^2 / w_j.
double periodic_residual_squares(const SmoothingSystem& s, const double* c) {
    const int32_t obs = s.observations;
    const double* r = s.reciprocal.data();
    const double* wi = s.weight_inverse.data();
    double sum = 0.0;
    for (int32_t j = 0; j < obs; ++j) {
        const int32_t before = (j + obs - 1) % obs;
        const int32_t after = (j + 1) % obs;
        const double value = r[j] * (c[after] - c[j]) - r[before] * (c[j] - c[before]);
        sum += value * value * wi[j];
    }
    return sum;
}

}  // namespace

namespace {

// Everything of the system but its copy of the problem's knots, weights and values.
void prepare_system_arrays(const SmoothingProblem& problem, SmoothingSystem* s) {
    *s = SmoothingSystem();
    s->ends = problem.ends;
    s->coordinates = problem.coordinates;
    s->observations = problem.observations();
    s->rows_used = problem.rows_used;
    s->within_knot_rss = problem.within_knot_rss;
    const int32_t m = problem.knots;
    s->reciprocal.resize(m - 1);
    for (int32_t j = 0; j + 1 < m; ++j) s->reciprocal[j] = 1.0 / (problem.u[j + 1] - problem.u[j]);
    s->weight_inverse.resize(s->observations);
    for (int32_t j = 0; j < s->observations; ++j) s->weight_inverse[j] = 1.0 / problem.weight[j];
    for (int32_t c = 0; c < problem.coordinates; ++c) {
        s->end_slope[c][0] = problem.end_slope[c][0];
        s->end_slope[c][1] = problem.end_slope[c][1];
    }
    if (problem.ends == SmoothingEnds::periodic) {
        prepare_periodic(problem, s);
    } else {
        prepare_open(problem, s);
    }
    for (int32_t k = 0; k < s->order; ++k) {
        s->r_trace += s->r_diag[k];
        s->p_trace += s->p_diag[k];
    }
    // SPLINE's factorisation divides only by pivots above a fraction of the knots' span.
    s->pivot_tolerance = korcurve::knot_range_tolerance(problem.u.data(), m);
}

}  // namespace

void prepare_smoothing_system(const SmoothingProblem& problem, SmoothingSystem* s) {
    prepare_system_arrays(problem, s);
    s->knots = problem.u;
    s->weights = problem.weight;
    for (int32_t c = 0; c < problem.coordinates; ++c) s->values[c] = problem.value[c];
}

void prepare_smoothing_system(SmoothingProblem&& problem, SmoothingSystem* s) {
    prepare_system_arrays(problem, s);
    s->knots = std::move(problem.u);
    s->weights = std::move(problem.weight);
    for (int32_t c = 0; c < problem.coordinates; ++c) s->values[c] = std::move(problem.value[c]);
}

namespace {

void ensure_size(std::vector<double>* v, size_t n) {
    if (v->size() != n) v->assign(n, 0.0);
}

// The work arrays the ends need, and no more: with many knots each array is large.
void prepare_work(const SmoothingSystem& s, CriterionWork* w) {
    const size_t n = static_cast<size_t>(s.order);
    for (int32_t c = 0; c < s.coordinates; ++c) ensure_size(&w->solution[c], n);
    if (s.ends != SmoothingEnds::periodic) return;
    for (auto* v : {&w->pivot, &w->next_l, &w->second_l, &w->inv_diag, &w->inv_next, &w->inv_second,
                    &w->border_z[0], &w->border_z[1], &w->border_y[0], &w->border_y[1],
                    &w->solution[0], &w->solution[1]}) {
        ensure_size(v, n);
    }
}

constexpr double kSmallestFullSquares = 0x1p-960;

CriterionValue criterion_from_sums(const SmoothingSystem& s, double smooth, bool with_rss,
                                   double p_sum, double r_sum, double squares) {
    CriterionValue value;
    value.smooth = smooth;
    const double observations = s.observations;
    const double smoothed_away = smooth * p_sum;                        // observations - tr A
    const double kept = (observations - s.order) + r_sum;              // tr A
    value.trace_error = std::fabs(r_sum + smoothed_away - s.order);
    if (kept <= smoothed_away) {
        value.df = kept;
        value.residual_df = s.rows_used - kept;
    } else {
        value.df = observations - smoothed_away;
        value.residual_df = (s.rows_used - observations) + smoothed_away;
    }
    if (!with_rss) return value;
    // Residual at observation j: v_j - g_j = S (Q c)_j / w_j, weighted by w_j.
    value.rss = smooth * smooth * squares + s.within_knot_rss;
    // Under heavy smoothing c falls like 1/S and its squares like 1/S^2: near the bottom
    // of the range of doubles they lose digits, and beyond it vanish (above about 1e150
    // with residuals of order 1).  Such a value fails like an inaccurate trace, so that
    // the orthogonal reduction, which works with the residuals themselves, gives it.
    if (smooth > 1.0 && squares < kSmallestFullSquares) value.trace_error = std::numeric_limits<double>::infinity();
    value.gcv = s.rows_used * value.rss / (value.residual_df * value.residual_df);
    return value;
}

}  // namespace

CriterionValue evaluate_orthogonal_criterion(const SmoothingSystem& s, double smooth,
                                             CriterionWork* w) {
    const int32_t n = static_cast<int32_t>(s.knots.size());
    if (s.ends != SmoothingEnds::periodic && n >= korcurve::kTwoEndedKnots) {
        // Open ends: the reduction from both ends, as in a pass of several values.
        CriterionValue value;
        evaluate_orthogonal_lanes(s, &smooth, 1, w, &value);
        return value;
    }
    const size_t count = s.knots.size();
    // A periodic fit observes every knot but the closing knot's copy.
    const size_t observed = static_cast<size_t>(s.observations);
    ensure_size(&w->sigma, count);
    ensure_size(&w->fitted, count);
    ensure_size(&w->leverage, count);
    ensure_size(&w->orthogonal_scratch, static_cast<size_t>(korcurve::kOrthogonalScratchPerKnot) * count);
    for (size_t i = 0; i < observed; ++i) w->sigma[i] = smooth / s.weights[i];
    CriterionValue value;
    value.smooth = smooth;
    double squares = 0.0;
    for (int32_t c = 0; c < s.coordinates; ++c) {
        if (s.ends == SmoothingEnds::periodic) {
            korcurve::orthogonal_rows::fit_periodic_with_leverages(
                s.knots.data(), s.values[c].data(), n, w->sigma.data(), w->fitted.data(),
                w->leverage.data(), w->orthogonal_scratch.data());
        } else {
            const double* ends = s.ends == SmoothingEnds::clamped ? s.end_slope[c] : nullptr;
            korcurve::orthogonal_rows::fit_with_leverages(s.knots.data(), s.values[c].data(), n,
                                                          w->sigma.data(), ends, w->fitted.data(),
                                                          w->leverage.data(),
                                                          w->orthogonal_scratch.data());
        }
        for (size_t i = 0; i < observed; ++i) {
            const double r = s.values[c][i] - w->fitted[i];
            squares += s.weights[i] * r * r;
        }
    }
    double df = 0.0;
    for (size_t i = 0; i < observed; ++i) df += w->leverage[i];
    value.df = df;
    value.residual_df = s.rows_used - df;
    value.rss = squares + s.within_knot_rss;
    value.gcv = s.rows_used * value.rss / (value.residual_df * value.residual_df);
    return value;
}

namespace {

bool band_value_accurate(const CriterionValue& value) {
    return std::isfinite(value.df) && value.trace_error <= kBandTraceAgreement * value.df;
}

template <int lanes>
void evaluate_open_lanes(const SmoothingSystem& s, const double* smooth, bool with_rss,
                         CriterionValue* values) {
    OpenSums sums[lanes];
    evaluate_open_sides<Pair, lanes / 2>(s, smooth, with_rss, nullptr, sums);
    for (int k = 0; k < lanes; ++k) {
        values[k] = criterion_from_sums(s, smooth[k], with_rss, sums[k].p_sum, sums[k].r_sum,
                                        sums[k].squares);
    }
}

}  // namespace

namespace {

// The band evaluation of one smooth value with open ends (c stays in work->solution).
CriterionValue open_band_value(const SmoothingSystem& s, double smooth, bool with_rss,
                               CriterionWork* w) {
    double* const solution[2] = {w->solution[0].data(), w->solution[1].data()};
    OpenSums sums;
    evaluate_open_sides<double, 1>(s, &smooth, with_rss, solution, &sums);
    return criterion_from_sums(s, smooth, with_rss, sums.p_sum, sums.r_sum, sums.squares);
}

// A value that skips the band pass: failed, so that replace_failed_values takes it.
CriterionValue band_skipped(double smooth) {
    CriterionValue value;
    value.smooth = smooth;
    value.df = std::numeric_limits<double>::quiet_NaN();
    return value;
}

bool band_skipped_for(const CriterionWork& w, double smooth) { return smooth >= w.band_fails_from; }

// Open ends: the values whose band evaluation failed, again by the orthogonal reduction,
// kOrthogonalLanes of them to a pass; the smallest of them bounds the band's range.
void replace_failed_values(const SmoothingSystem& s, const double* smooth, int32_t count,
                           CriterionWork* w, CriterionValue* values) {
    std::vector<int32_t> failed;
    for (int32_t k = 0; k < count; ++k) {
        if (band_value_accurate(values[k])) continue;
        failed.push_back(k);
        w->band_fails_from = std::min(w->band_fails_from, smooth[k]);
    }
    const int32_t total = static_cast<int32_t>(failed.size());
    for (int32_t first = 0; first < total; first += kOrthogonalLanes) {
        const int32_t lanes = std::min(kOrthogonalLanes, total - first);
        double lane_smooth[kOrthogonalLanes];
        CriterionValue lane_values[kOrthogonalLanes];
        for (int32_t k = 0; k < lanes; ++k) lane_smooth[k] = smooth[failed[first + k]];
        evaluate_orthogonal_lanes(s, lane_smooth, lanes, w, lane_values);
        for (int32_t k = 0; k < lanes; ++k) values[failed[first + k]] = lane_values[k];
    }
}

// Open ends: the band values of `count` smooth values, two or four to a pass.
void evaluate_band_values(const SmoothingSystem& s, const double* smooth, int32_t count,
                          bool with_rss, CriterionWork* w, CriterionValue* values) {
    int32_t done = 0;
    for (; count - done >= 4; done += 4) evaluate_open_lanes<4>(s, smooth + done, with_rss, values + done);
    if (count - done == 3) {
        // Three values cost less as four (the last twice) than as two and one.
        const double padded[4] = {smooth[done], smooth[done + 1], smooth[done + 2], smooth[done + 2]};
        CriterionValue four[4];
        evaluate_open_lanes<4>(s, padded, with_rss, four);
        std::copy(four, four + 3, values + done);
        done += 3;
    }
    if (count - done >= 2) {
        evaluate_open_lanes<2>(s, smooth + done, with_rss, values + done);
        done += 2;
    }
    if (done < count) {
        prepare_work(s, w);
        values[done] = open_band_value(s, smooth[done], with_rss, w);
    }
}

}  // namespace

CriterionValue evaluate_smoothing_criterion(const SmoothingSystem& s, double smooth,
                                            bool with_rss, CriterionWork* w) {
    prepare_work(s, w);
    if (s.ends != SmoothingEnds::periodic) {
        CriterionValue value = band_skipped_for(*w, smooth) ? band_skipped(smooth)
                                                            : open_band_value(s, smooth, with_rss, w);
        replace_failed_values(s, &smooth, 1, w, &value);
        return value;
    }
    if (band_skipped_for(*w, smooth)) return evaluate_orthogonal_criterion(s, smooth, w);
    double p_sum = 0.0, r_sum = 0.0;
    if (s.order < kSmallestBordered) {
        evaluate_periodic_dense(s, smooth, with_rss, w, &p_sum, &r_sum);
    } else {
        evaluate_periodic_bordered(s, smooth, with_rss, w, &p_sum, &r_sum);
    }
    double squares = 0.0;
    if (with_rss) {
        for (int32_t c = 0; c < s.coordinates; ++c) squares += periodic_residual_squares(s, w->solution[c].data());
    }
    const CriterionValue band = criterion_from_sums(s, smooth, with_rss, p_sum, r_sum, squares);
    if (band_value_accurate(band)) return band;
    w->band_fails_from = std::min(w->band_fails_from, smooth);
    return evaluate_orthogonal_criterion(s, smooth, w);
}

void evaluate_smoothing_criteria(const SmoothingSystem& s, const double* smooth, int32_t count,
                                 bool with_rss, CriterionWork* w, CriterionValue* values) {
    if (s.ends == SmoothingEnds::periodic) {
        for (int32_t k = 0; k < count; ++k) values[k] = evaluate_smoothing_criterion(s, smooth[k], with_rss, w);
        return;
    }
    // The band pass for the values below the band's known range, in their order.
    std::vector<int32_t> tried;
    std::vector<double> tried_smooth;
    for (int32_t k = 0; k < count; ++k) {
        values[k] = band_skipped(smooth[k]);
        if (band_skipped_for(*w, smooth[k])) continue;
        tried.push_back(k);
        tried_smooth.push_back(smooth[k]);
    }
    std::vector<CriterionValue> tried_values(tried.size());
    evaluate_band_values(s, tried_smooth.data(), static_cast<int32_t>(tried.size()), with_rss, w,
                         tried_values.data());
    for (size_t j = 0; j < tried.size(); ++j) values[tried[j]] = tried_values[j];
    replace_failed_values(s, smooth, count, w, values);
}

std::vector<double> smoothing_fitted_values(const SmoothingProblem& problem,
                                            const SmoothingSystem& s, const CriterionWork& w,
                                            double smooth, int32_t coordinate) {
    const int32_t obs = s.observations;
    const double* r = s.reciprocal.data();
    std::vector<double> c(problem.knots, 0.0);
    const int32_t first = s.ends == SmoothingEnds::natural ? 1 : 0;
    for (int32_t k = 0; k < s.order; ++k) c[k + first] = w.solution[coordinate][k];
    if (s.ends == SmoothingEnds::periodic) c[problem.knots - 1] = c[0];
    std::vector<double> g(problem.knots);
    for (int32_t j = 0; j < obs; ++j) {
        double qc;
        if (s.ends == SmoothingEnds::periodic) {
            const int32_t before = (j + obs - 1) % obs;
            qc = r[j] * (c[j + 1] - c[j]) - r[before] * (c[j] - c[before]);
        } else {
            qc = 0.0;
            if (j < obs - 1) qc += r[j] * (c[j + 1] - c[j]);
            if (j > 0) qc -= r[j - 1] * (c[j] - c[j - 1]);
        }
        g[j] = problem.value[coordinate][j] - smooth * qc * s.weight_inverse[j];
    }
    if (s.ends == SmoothingEnds::periodic) g[problem.knots - 1] = g[0];
    return g;
}

}  // namespace korcmd
