// Placeholder until the thin-plate numerics land: primitives.cpp, kernel_basis.cpp,
// qr.cpp, svd.cpp and sym_eigen.cpp replace these definitions (delete this file then).
#include "tpspline/kernel_basis.h"
#include "tpspline/primitives.h"
#include "tpspline/qr.h"
#include "tpspline/svd.h"
#include "tpspline/sym_eigen.h"

double vec_dot(int32_t, const double*, int32_t, const double*, int32_t) { return 0; }
void vec_copy(int32_t, const double*, int32_t, double*, int32_t) {}
// Leaves y unwritten, so a buffer passed in keeps its earlier contents instead of receiving the
// fill value.
void vec_fill(int32_t, double, double*, int32_t) {}
// Writes nothing even for beta = 0, the case in which the definition in primitives.cpp overwrites
// y.
void mat_vec(int32_t, int32_t, int32_t, double, const double*, int32_t, const double*, int32_t, double, double*, int32_t) {}
void tri_solve(int32_t, const double*, int32_t, double*) {}
// Leaves perm as it came in, which matches the contract in primitives.h, but x keeps its old order
// too.
void permute_vector(double*, int32_t, int32_t*, int32_t, int32_t) {}
// 0 is also what primitives.cpp returns for d < 0 or m < 1, so a caller reads it as an empty
// basis.
int32_t binomial_count(int32_t, int32_t) { return 0; }
int32_t tps_kernel_matrix(int32_t, int32_t, int32_t, const double*, int32_t, const double*, double*) { return 0; }
int32_t tps_poly_basis(int32_t, int32_t, int32_t, const double*, int32_t, double*) { return 0; }
// The result is a count of skipped columns: 0 reads as full rank although a, b and rdiag were not
// written.
int32_t qr_factor(int32_t, int32_t, int32_t, int32_t, int32_t, double, double*, double*, double*) { return 0; }
int32_t apply_qt(int32_t, int32_t, int32_t, int32_t, int32_t, const double*, double*) { return 0; }
void apply_q(int32_t, int32_t, int32_t, const double*, double*) {}
int32_t sym_eigen(double*, int32_t, int32_t, double*) { return 0; }
int32_t pivoted_cholesky(int32_t, int32_t, double*, double*, int32_t*) { return 0; }
int32_t svd_decompose(int32_t, double*, int32_t, double*, double*) { return 0; }
