// The thin-plate radial kernel and the polynomial basis.
//
// The kernel's logarithm and powers come from the module's own elementary functions and
// exactly rounded operations (+, -, *, /, sqrt) rather than from the C library, whose
// log and pow differ in the last bit between runtimes: every build must give the same
// bits.
#include "tpspline/kernel_basis.h"

#include <cmath>
#include <cstdint>

#include "host/host_services.h"
#include "numeric/elementary.h"
#include "tpspline/primitives.h"

namespace korcurve {

namespace {

// The eight-digit value of pi the kernel's normalisation uses.
constexpr double kKernelPi = 3.1415926;
// Squared distances below this give a kernel value of 0.
constexpr double kSmallestSquaredDistance = 1e-08;

// x^(twice_exponent / 2) for an integer or half-integer exponent: repeated products,
// one square root for the half, one division for a negative exponent.
double half_integer_power(double x, int32_t twice_exponent) {
    const int32_t magnitude = twice_exponent < 0 ? -twice_exponent : twice_exponent;
    double power = 1.0;
    for (int32_t i = 0; i < magnitude / 2; ++i) power *= x;
    if (magnitude % 2 != 0) power *= std::sqrt(x);
    return twice_exponent < 0 ? 1.0 / power : power;
}

// k! as a double; 1 for every k <= 1.
double factorial(int32_t k) {
    double product = 1.0;
    for (int32_t i = 2; i <= k; ++i) product *= i;
    return product;
}

// Copies the upper triangle of the n x n matrix e (row stride n) into the lower,
// tile by tile so that both sides stay in cache.
void mirror_upper(double* e, int32_t n) {
    constexpr int32_t kTile = 32;
    for (int32_t r0 = 0; r0 < n; r0 += kTile) {
        const int32_t r1 = r0 + kTile < n ? r0 + kTile : n;
        for (int32_t c0 = 0; c0 <= r0; c0 += kTile) {
            for (int32_t r = r0; r < r1; ++r) {
                const int32_t c1 = c0 + kTile < r ? c0 + kTile : r;
                for (int32_t c = c0; c < c1; ++c) {
                    e[static_cast<size_t>(r) * n + c] = e[static_cast<size_t>(c) * n + r];
                }
            }
        }
    }
}

}  // namespace

int32_t tps_kernel_matrix(int32_t m, int32_t n1, int32_t d, const double* x1, int32_t n2,
                          const double* x2, double* e) {
    // Normalising product P = 2^(2m) * pi'^(d/2) * (m - 1)!.
    const double product =
        half_integer_power(2.0, 4 * m) * half_integer_power(kKernelPi, d) * factorial(m - 1);
    // phi = theta * (r^2)^(m - d/2), times ln r for even d.
    const int32_t twice_exponent = 2 * m - d;
    const bool even = d % 2 == 0;
    double theta;
    if (even) {
        theta = 1.0 / ((product / 2.0) * factorial(m - d / 2));
        if ((d + 2 * m) % 4 == 0) theta = -theta;
    } else {
        // Gamma(d/2 - m) by downward recursion from Gamma(1/2) = sqrt(pi').
        double gamma = std::sqrt(kKernelPi);
        const int32_t steps = (2 * m - d + 1) / 2;
        for (int32_t i = 1; i <= steps; ++i) gamma = -gamma / (i - 0.5);
        theta = gamma / product;
    }

    // Between a point set and itself E is symmetric to the bit: (a - b)^2 = (b - a)^2,
    // so r^2 and phi are the same for (i, j) and (j, i).  Only j >= i is computed then,
    // and the lower triangle is copied from the upper.
    const bool symmetric = x1 == x2 && n1 == n2;
    for (int32_t i = 0; i < n1; ++i) {
        const double* p = x1 + static_cast<size_t>(i) * d;
        double* row = e + static_cast<size_t>(i) * n2;
        for (int32_t j = symmetric ? i : 0; j < n2; ++j) {
            const double* q = x2 + static_cast<size_t>(j) * d;
            double r2 = 0.0;
            for (int32_t k = 0; k < d; ++k) {
                const double diff = p[k] - q[k];
                r2 += diff * diff;
            }
            if (r2 < kSmallestSquaredDistance) {
                row[j] = 0.0;
            } else if (even) {
                row[j] = theta * half_integer_power(r2, twice_exponent) * (0.5 * kor_log(r2));
            } else {
                row[j] = theta * half_integer_power(r2, twice_exponent);
            }
        }
    }
    if (symmetric) mirror_upper(e, n1);
    return kInternalOk;
}

int32_t tps_poly_basis(int32_t m, int32_t n, int32_t d, const double* x, int32_t big_m,
                       double* t) {
    // start[v]: the first column of the previous degree whose leading variable is v.
    int32_t* start = static_cast<int32_t*>(work_alloc(sizeof(int32_t) * (d > 0 ? d : 1)));
    if (start == nullptr) return kPolyBasisNoMemory;
    if (big_m < 1) {
        work_free(start);
        return kPolyBasisWrongCount;
    }

    for (int32_t row = 0; row < n; ++row) t[static_cast<size_t>(row) * big_m] = 1.0;

    if (big_m > 1) {
        // The columns the construction below makes; it must not write past a row of t.
        const int32_t generated = m >= 2 ? binomial_count(m, d) : d + 1;
        if (generated != big_m) {
            work_free(start);
            return kPolyBasisWrongCount;
        }
        for (int32_t v = 0; v < d; ++v) {
            for (int32_t row = 0; row < n; ++row) {
                t[static_cast<size_t>(row) * big_m + v + 1] = x[static_cast<size_t>(row) * d + v];
            }
            start[v] = v + 1;
        }
        int32_t col = d + 1;
        // Degree g: x_v times every degree g - 1 monomial whose leading variable is v or later.
        for (int32_t g = 2; g <= m - 1; ++g) {
            const int32_t first_of_degree = col;
            for (int32_t v = 0; v < d; ++v) {
                const int32_t from = start[v];
                start[v] = col;
                for (int32_t q = from; q < first_of_degree; ++q) {
                    for (int32_t row = 0; row < n; ++row) {
                        double* trow = t + static_cast<size_t>(row) * big_m;
                        trow[col] = x[static_cast<size_t>(row) * d + v] * trow[q];
                    }
                    ++col;
                }
            }
        }
        if (col != big_m) {
            work_free(start);
            return kPolyBasisWrongCount;
        }
    }
    work_free(start);
    return kPolyBasisOk;
}

}  // namespace korcurve
