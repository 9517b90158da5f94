// L*D*L' factorisation and solves for symmetric band matrices and their bordering rows.
// Loops run in a fixed order so that every build gives the same numbers.
#include "spline/band.h"

#include <cmath>

#include "host/host_services.h"

namespace korcurve {

namespace {

// Multiplier of an earlier pivot, or 0 when the pivot is too small to divide by.
inline double multiplier(double value, double pivot, double tol) {
    return std::fabs(pivot) >= tol ? value / pivot : 0.0;
}

// Pivot D(j) of a matrix of order n whose last nb rows are bordering rows.
inline double pivot_of(const BandMatrix* a, const BorderRows* border, int32_t nb_start,
                       int32_t j) {
    return j < nb_start ? a->diag[0][j] : border->row[j - nb_start][j];
}

}  // namespace

void band_ldlt(BandMatrix* a, int32_t n, int32_t b, double tol) {
    double* const* diag = a->diag;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t lo = i - b > 0 ? i - b : 0;
        // Undivided row entries v(i,j), reduced by the finished rows j.
        for (int32_t j = lo; j < i; ++j) {
            double sum = 0.0;
            for (int32_t k = lo; k < j; ++k) sum += diag[i - k][k] * diag[j - k][k];
            diag[i - j][j] -= sum;
        }
        // Multipliers and the pivot of row i.
        double d = diag[0][i];
        for (int32_t j = lo; j < i; ++j) {
            const double v = diag[i - j][j];
            const double l = multiplier(v, diag[0][j], tol);
            d -= l * v;
            diag[i - j][j] = l;
        }
        diag[0][i] = d;
    }
}

void band_forward(const BandMatrix* a, double* x, int32_t n, int32_t b) {
    double* const* diag = a->diag;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t lo = i - b > 0 ? i - b : 0;
        double sum = 0.0;
        for (int32_t j = lo; j < i; ++j) sum += diag[i - j][j] * x[j];
        x[i] -= sum;
    }
}

void band_backward(const BandMatrix* a, double* x, int32_t n, int32_t b) {
    double* const* diag = a->diag;
    for (int32_t i = 0; i < n; ++i) x[i] /= diag[0][i];
    for (int32_t i = n - 1; i >= 0; --i) {
        const int32_t hi = i + b < n - 1 ? i + b : n - 1;
        double sum = 0.0;
        for (int32_t j = i + 1; j <= hi; ++j) sum += diag[j - i][i] * x[j];
        x[i] -= sum;
    }
}

void border_ldlt(const BandMatrix* a, BorderRows* border, int32_t n, int32_t nb, int32_t b) {
    const int32_t band_order = n - nb;
    double* const* diag = a->diag;
    for (int32_t i = band_order; i < n; ++i) {
        double* row = border->row[i - band_order];
        // Relative pivot tolerance of this row, from its entries as given.
        const double tol = host_magnitude(row, i + 1) * 1e-12;
        // Forward elimination through the band rows.
        for (int32_t j = 1; j < band_order; ++j) {
            const int32_t reach = j < b ? j : b;
            double sum = 0.0;
            for (int32_t l = 1; l <= reach; ++l) sum += row[j - l] * diag[l][j - l];
            row[j] -= sum;
        }
        // Through the bordering rows above this one.
        for (int32_t j = band_order; j < i; ++j) {
            row[j] -= host_dot(row, border->row[j - band_order], j);
        }
        // Multipliers and the pivot of row i.
        double d = row[i];
        for (int32_t j = 0; j < i; ++j) {
            const double v = row[j];
            const double l = multiplier(v, pivot_of(a, border, band_order, j), tol);
            d -= l * v;
            row[j] = l;
        }
        row[i] = d;
    }
}

void border_forward(const BorderRows* border, double* x, int32_t n, int32_t nb) {
    const int32_t band_order = n - nb;
    for (int32_t k = 0; k < nb; ++k) {
        x[band_order + k] -= host_dot(border->row[k], x, band_order + k);
    }
}

void border_backward(const BandMatrix* a, const BorderRows* border, double* x, int32_t n,
                     int32_t nb, int32_t b) {
    const int32_t band_order = n - nb;
    double* const* diag = a->diag;
    for (int32_t i = 0; i < n; ++i) x[i] /= pivot_of(a, border, band_order, i);
    for (int32_t j = n - 2; j >= 0; --j) {
        // Band rows below j.
        const int32_t band_hi = j + b < band_order - 1 ? j + b : band_order - 1;
        double band_sum = 0.0;
        for (int32_t l = j + 1; l <= band_hi; ++l) band_sum += diag[l - j][j] * x[l];
        // Bordering rows below j.
        const int32_t border_lo = (j > band_order - 1 ? j : band_order - 1) + 1;
        double border_sum = 0.0;
        for (int32_t l = border_lo; l < n; ++l) {
            border_sum += border->row[l - band_order][j] * x[l];
        }
        x[j] = x[j] - band_sum - border_sum;
    }
}

}  // namespace korcurve
