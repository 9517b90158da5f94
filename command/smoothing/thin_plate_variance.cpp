#include "command/smoothing/thin_plate_variance.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>

#include "numeric/elementary.h"
#include "numeric/precision.h"

namespace korcmd {
namespace {

// The eight-digit pi of TPSPLINE's kernel normalisation, and the squared distance below
// which its kernel is 0.
constexpr double kKernelPi = 3.1415926;
constexpr double kSmallestSquaredDistance = 1e-08;
// TPSPLINE merges neighbouring sorted rows closer than this share of the squared
// diagonal of the bounding box: 100 times the machine epsilon 2^-52.
constexpr double kMergeTolerance = 100.0 * 0x1p-52;

// Sign and size of the order-2 kernel in d variables, as TPSPLINE forms it:
// theta (r^2)^(2 - d/2), times ln r for even d.
double kernel_theta(int32_t d) {
    const double root_pi = std::sqrt(kKernelPi);
    double product = 16.0;  // 2^(2m)
    for (int32_t i = 0; i < d / 2; ++i) product *= kKernelPi;
    if (d % 2 != 0) product *= root_pi;
    if (d % 2 == 0) return 1.0 / (product / 2.0);  // (m - d/2)! = 1 for d = 2
    // Gamma(d/2 - 2) by downward recursion from Gamma(1/2).
    double gamma = root_pi;
    for (int32_t i = 1; i <= (4 - d + 1) / 2; ++i) gamma = -gamma / (i - 0.5);
    return gamma / product;
}

double kernel(int32_t d, double theta, double r2) {
    if (r2 < kSmallestSquaredDistance) return 0.0;
    switch (d) {
    case 1:
        return theta * (r2 * std::sqrt(r2));
    case 2:
        return theta * r2 * (0.5 * korcurve::kor_log(r2));
    default:
        return theta * std::sqrt(r2);
    }
}

double squared_distance(const double* a, const double* b, int32_t d) {
    double sum = 0.0;
    for (int32_t j = 0; j < d; ++j) sum += (a[j] - b[j]) * (a[j] - b[j]);
    return sum;
}

// The design's unique points and each one's number of rows, merged as TPSPLINE merges
// them: rows in stable lexicographic order, a row joining its predecessor's point when
// equal to it or within the merge tolerance of it.
void merge_design_points(const double* x, int32_t n, int32_t d, ThinPlateVariance* out) {
    std::vector<int32_t> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    auto row = [&](int32_t i) { return x + static_cast<size_t>(i) * d; };
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        for (int32_t j = 0; j < d; ++j) {
            const double difference = row(a)[j] - row(b)[j];
            if (difference != 0.0) return difference < 0.0;
        }
        return false;
    });
    double box = 0.0;
    for (int32_t j = 0; j < d; ++j) {
        double low = x[j], high = x[j];
        for (int32_t i = 1; i < n; ++i) {
            low = std::min(low, row(i)[j]);
            high = std::max(high, row(i)[j]);
        }
        box += (high - low) * (high - low);
    }
    std::vector<double> count;
    for (int32_t i = 0; i < n; ++i) {
        const double* later = row(order[static_cast<size_t>(i)]);
        bool repeats = false;
        if (i > 0) {
            const double* earlier = row(order[static_cast<size_t>(i) - 1]);
            const double distance = squared_distance(earlier, later, d);
            repeats = distance == 0.0 || std::fabs(distance) / box < kMergeTolerance;
        }
        if (repeats) {
            count.back() += 1.0;
        } else {
            out->points.insert(out->points.end(), later, later + d);
            count.push_back(1.0);
        }
    }
    out->k = static_cast<int32_t>(count.size());
    for (double c : count) out->root.push_back(std::sqrt(c));
}

// Applies Q' = H_m-1 ... H_0 to v (k entries).
void apply_qt(const ThinPlateVariance& fit, double* v) {
    const size_t k = static_cast<size_t>(fit.k);
    for (int32_t l = 0; l < fit.big_m; ++l) {
        const double* h = fit.house.data() + static_cast<size_t>(l) * k;
        double dot = 0.0;
        for (size_t i = static_cast<size_t>(l); i < k; ++i) dot += h[i] * v[i];
        const double scale = fit.beta[static_cast<size_t>(l)] * dot;
        for (size_t i = static_cast<size_t>(l); i < k; ++i) v[i] -= scale * h[i];
    }
}

// Householder QR of the weighted basis Te = W^1/2 (1, x): the reflectors and R.
void factor_basis(ThinPlateVariance* fit) {
    const size_t k = static_cast<size_t>(fit->k);
    const size_t m = static_cast<size_t>(fit->big_m);
    std::vector<double> te(m * k);  // column by column
    for (size_t i = 0; i < k; ++i) {
        te[i] = fit->root[i];
        for (size_t j = 1; j < m; ++j) te[j * k + i] = fit->root[i] * fit->points[i * (m - 1) + j - 1];
    }
    fit->house.assign(m * k, 0.0);
    fit->beta.assign(m, 0.0);
    fit->r.assign(m * m, 0.0);
    for (size_t l = 0; l < m; ++l) {
        double* column = te.data() + l * k;
        double norm2 = 0.0;
        for (size_t i = l; i < k; ++i) norm2 += column[i] * column[i];
        const double norm = std::sqrt(norm2);
        const double diagonal = column[l] > 0.0 ? -norm : norm;
        double* h = fit->house.data() + l * k;
        for (size_t i = l; i < k; ++i) h[i] = column[i];
        h[l] -= diagonal;
        double hh = 0.0;
        for (size_t i = l; i < k; ++i) hh += h[i] * h[i];
        fit->beta[l] = hh > 0.0 ? 2.0 / hh : 0.0;
        fit->r[l * m + l] = diagonal;
        for (size_t j = l + 1; j < m; ++j) {
            double* other = te.data() + j * k;
            double dot = 0.0;
            for (size_t i = l; i < k; ++i) dot += h[i] * other[i];
            const double scale = fit->beta[l] * dot;
            for (size_t i = l; i < k; ++i) other[i] -= scale * h[i];
            fit->r[l * m + j] = other[l];
        }
    }
}

// G = Q'Ee Q, split into G11, G21 and the projected system G22 + n lambda I.
void project_kernel(ThinPlateVariance* fit, std::vector<double>* g22) {
    const size_t k = static_cast<size_t>(fit->k);
    const size_t m = static_cast<size_t>(fit->big_m);
    const double theta = kernel_theta(fit->d);
    std::vector<double> g(k * k);
    for (size_t i = 0; i < k; ++i) {
        for (size_t j = 0; j < k; ++j) {
            const double r2 = squared_distance(&fit->points[i * (m - 1)], &fit->points[j * (m - 1)], fit->d);
            g[i * k + j] = fit->root[i] * kernel(fit->d, theta, r2) * fit->root[j];
        }
    }
    for (size_t i = 0; i < k; ++i) apply_qt(*fit, g.data() + i * k);  // rows: Ee Q (Ee symmetric)
    std::vector<double> column(k);
    for (size_t j = 0; j < k; ++j) {  // columns: Q'(Ee Q)
        for (size_t i = 0; i < k; ++i) column[i] = g[i * k + j];
        apply_qt(*fit, column.data());
        for (size_t i = 0; i < k; ++i) g[i * k + j] = column[i];
    }
    const size_t rest = k - m;
    fit->g11.assign(m * m, 0.0);
    fit->g21.assign(rest * m, 0.0);
    for (size_t i = 0; i < k; ++i) {
        for (size_t j = 0; j < m; ++j) {
            if (i < m) fit->g11[i * m + j] = g[i * k + j];
            if (i >= m) fit->g21[(i - m) * m + j] = g[i * k + j];
        }
    }
    // G22 moved to the front of G in place (no element lands after its source), so that
    // the preparation holds one k x k matrix at a time.
    for (size_t i = m; i < k; ++i) {
        for (size_t j = m; j < k; ++j) g[(i - m) * rest + (j - m)] = g[i * k + j];
    }
    g.resize(rest * rest);
    g22->swap(g);
    for (size_t i = 0; i < rest; ++i) (*g22)[i * rest + i] += fit->n_lambda;
}

// Lower Cholesky factor of the symmetric matrix a (its lower triangle read), in place;
// false when a pivot is not positive.
bool cholesky(std::vector<double>* a, size_t size) {
    double* l = a->data();
    for (size_t j = 0; j < size; ++j) {
        double pivot = l[j * size + j];
        for (size_t p = 0; p < j; ++p) pivot -= l[j * size + p] * l[j * size + p];
        if (!(pivot > 0.0) || !std::isfinite(pivot)) return false;
        const double diagonal = std::sqrt(pivot);
        l[j * size + j] = diagonal;
        for (size_t i = j + 1; i < size; ++i) {
            double sum = l[i * size + j];
            const double* row_i = l + i * size;
            const double* row_j = l + j * size;
            for (size_t p = 0; p < j; ++p) sum -= row_i[p] * row_j[p];
            l[i * size + j] = sum / diagonal;
        }
        for (size_t p = j + 1; p < size; ++p) l[j * size + p] = 0.0;
    }
    return true;
}

}  // namespace

int32_t prepare_thin_plate_variance(const double* x, int32_t n, int32_t d, double n_lambda,
                                    ThinPlateVariance* out) {
    *out = ThinPlateVariance();
    if (d < 1 || d > 3 || n < 1) return kThinPlateVarianceBadSize;
    if (!(n_lambda > 0.0) || !std::isfinite(n_lambda)) return kThinPlateVarianceBadLambda;
    out->d = d;
    out->big_m = d + 1;
    out->n_lambda = n_lambda;
    merge_design_points(x, n, d, out);
    if (out->k <= out->big_m) return kThinPlateVarianceBadSize;
    factor_basis(out);
    project_kernel(out, &out->chol);
    if (!cholesky(&out->chol, static_cast<size_t>(out->k - out->big_m))) return kThinPlateVarianceSingular;
    return kThinPlateVarianceOk;
}

bool within_kernel_cutoff(const ThinPlateVariance& fit, const double* x0) {
    for (int32_t j = 0; j < fit.k; ++j) {
        const double r2 = squared_distance(x0, &fit.points[static_cast<size_t>(j) * fit.d], fit.d);
        if (r2 > 0.0 && r2 < kSmallestSquaredDistance) return true;
    }
    return false;
}

double thin_plate_variance_factor(const ThinPlateVariance& fit, const double* x0, double* rounding) {
    const size_t k = static_cast<size_t>(fit.k);
    const size_t m = static_cast<size_t>(fit.big_m);
    const size_t rest = k - m;
    const double theta = kernel_theta(fit.d);
    // q = Q'W^1/2 e0.
    std::vector<double> q(k);
    for (size_t j = 0; j < k; ++j) {
        q[j] = fit.root[j] * kernel(fit.d, theta, squared_distance(x0, &fit.points[j * (m - 1)], fit.d));
    }
    apply_qt(fit, q.data());
    // R'alpha = t(x0) = (1, x0).
    std::vector<double> alpha(m);
    for (size_t i = 0; i < m; ++i) {
        double sum = i == 0 ? 1.0 : x0[i - 1];
        for (size_t l = 0; l < i; ++l) sum -= fit.r[l * m + i] * alpha[l];
        alpha[i] = sum / fit.r[i * m + i];
    }
    // L v = q2 - G21 alpha.
    std::vector<double> v(rest);
    double v2 = 0.0;
    for (size_t i = 0; i < rest; ++i) {
        double sum = q[m + i];
        for (size_t l = 0; l < m; ++l) sum -= fit.g21[i * m + l] * alpha[l];
        const double* row = fit.chol.data() + i * rest;
        for (size_t p = 0; p < i; ++p) sum -= row[p] * v[p];
        v[i] = sum / row[i];
        v2 += v[i] * v[i];
    }
    double alpha2 = 0.0, quadratic = 0.0, cross = 0.0;
    for (size_t i = 0; i < m; ++i) {
        alpha2 += alpha[i] * alpha[i];
        cross += alpha[i] * q[i];
        for (size_t l = 0; l < m; ++l) quadratic += alpha[i] * fit.g11[i * m + l] * alpha[l];
    }
    const double factor = alpha2 + (quadratic - 2.0 * cross - v2) / fit.n_lambda;
    if (rounding != nullptr) {
        const double terms = std::fabs(quadratic) + 2.0 * std::fabs(cross) + v2;
        *rounding = 4.0 * korcurve::kDoubleEpsilon * terms / fit.n_lambda;
    }
    return factor > 0.0 ? factor : 0.0;
}

}  // namespace korcmd
