// Thin-plate kernel against its closed forms, polynomial basis against the monomials.
#include <cmath>
#include <functional>

#include "linalg_support.h"
#include "tpspline/kernel_basis.h"

using namespace korcurve;

namespace {

constexpr double kPi8 = 3.1415926;  // the kernel's eight-digit pi

struct KernelForm {
    int32_t m;
    int32_t d;
    std::function<double(double)> phi;  // phi(r), r > 0
};

// The forms for m = 2 written out, and the general normalisation of the radial basis
// function of order m in d dimensions (gamma function for odd d) for other orders.  The
// kernel's gamma values descend from Gamma(1/2) = sqrt(pi'), hence the factor on tgamma.
std::vector<KernelForm> kernel_forms() {
    std::vector<KernelForm> forms = {
        {2, 1, [](double r) { return r * r * r / 12.0; }},
        {2, 2, [](double r) { return r * r * std::log(r) / (8.0 * kPi8); }},
        {2, 3, [](double r) { return -r / (8.0 * kPi8); }},
        {2, 4, [](double r) { return -std::log(r) / (8.0 * kPi8 * kPi8); }},
        // d >= 2m + 1: no recursion step, Gamma(1/2) itself.
        {2, 5, [](double r) { return 1.0 / (16.0 * kPi8 * kPi8 * r); }},
        {1, 1, [](double r) { return -r / 2.0; }},
        {1, 2, [](double r) { return -std::log(r) / (2.0 * kPi8); }},
    };
    for (int32_t m = 3; m <= 4; ++m) {
        for (int32_t d = 1; d <= 5; ++d) {
            double fact_m1 = std::tgamma(m);
            if (d % 2 == 1) {
                const double theta = std::tgamma(d / 2.0 - m) * std::sqrt(kPi8 / M_PI) /
                                     (std::pow(4.0, m) * std::pow(kPi8, d / 2.0) * fact_m1);
                forms.push_back({m, d, [=](double r) { return theta * std::pow(r, 2 * m - d); }});
            } else {
                const double sign = (m + d / 2 + 1) % 2 == 0 ? 1.0 : -1.0;
                const double theta = sign / (std::pow(2.0, 2 * m - 1) * std::pow(kPi8, d / 2.0) *
                                             fact_m1 * std::tgamma(m - d / 2 + 1));
                forms.push_back({m, d, [=](double r) {
                                     return theta * std::pow(r, 2 * m - d) * std::log(r);
                                 }});
            }
        }
    }
    return forms;
}

std::vector<double> kernel(int32_t m, int32_t d, const std::vector<double>& x1,
                           const std::vector<double>& x2) {
    const int32_t n1 = static_cast<int32_t>(x1.size()) / d;
    const int32_t n2 = static_cast<int32_t>(x2.size()) / d;
    std::vector<double> e(n1 * n2, -99.0);
    EXPECT_EQ(tps_kernel_matrix(m, n1, d, x1.data(), n2, x2.data(), e.data()), 0);
    return e;
}

TEST(KernelMatrix, ClosedForms) {
    std::mt19937 rng(3);
    for (const KernelForm& form : kernel_forms()) {
        SCOPED_TRACE("m " + std::to_string(form.m) + " d " + std::to_string(form.d));
        const int32_t d = form.d;
        // Point sets of different sizes and spreads, so distances range over decades.
        std::vector<double> x1 = tpstest::random_values(rng, 4 * d, -3.0, 3.0);
        std::vector<double> x2 = tpstest::random_values(rng, 6 * d, -3.0, 3.0);
        for (int32_t k = 0; k < d; ++k) {
            x2[d + k] = x1[k] + 1e-3 * (k + 1);
            x2[2 * d + k] = x1[k] * 40.0;
        }
        const std::vector<double> e = kernel(form.m, d, x1, x2);
        for (int32_t i = 0; i < 4; ++i) {
            for (int32_t j = 0; j < 6; ++j) {
                double r2 = 0.0;
                for (int32_t k = 0; k < d; ++k) {
                    const double diff = x1[i * d + k] - x2[j * d + k];
                    r2 += diff * diff;
                }
                const double expected = form.phi(std::sqrt(r2));
                EXPECT_NEAR(e[i * 6 + j], expected, 1e-13 * std::fabs(expected) + 1e-300)
                    << "i " << i << " j " << j << " r " << std::sqrt(r2);
            }
        }
    }
}

TEST(KernelMatrix, PointsOfTheEdgeCases) {
    // d = 2: distance 1 gives ln 1 = 0; distance 2 gives 4 ln 2 / (8 pi').
    const std::vector<double> origin2 = {0.0, 0.0};
    const std::vector<double> e2 = kernel(2, 2, origin2, {1.0, 0.0, 2.0, 0.0, 0.0, 0.0});
    EXPECT_EQ(e2[0], 0.0);
    EXPECT_NEAR(e2[1], 4.0 * std::log(2.0) / (8.0 * kPi8), 1e-17);
    EXPECT_EQ(e2[2], 0.0);  // the point with itself
    // d = 1 distance 2: 8/12; d = 3 distance 2: -2/(8 pi').
    EXPECT_NEAR(kernel(2, 1, {0.0}, {2.0})[0], 8.0 / 12.0, 3e-16);
    EXPECT_NEAR(kernel(2, 3, {0.0, 0.0, 0.0}, {0.0, 2.0, 0.0})[0], -2.0 / (8.0 * kPi8), 1e-17);
    // d = 4 (d + 2m divisible by 4): the value is negative beyond distance 1.
    const double e4 = kernel(2, 4, {0, 0, 0, 0}, {0, 0, 3, 0})[0];
    EXPECT_LT(e4, 0.0);
    EXPECT_NEAR(e4, -std::log(3.0) / (8.0 * kPi8 * kPi8), 1e-17);
}

TEST(KernelMatrix, NearlyCoincidentPointsGiveZero) {
    for (int32_t d = 1; d <= 4; ++d) {
        // r^2 = 2.5e-9 < 1e-8 gives 0 (the log and negative powers are never taken) ...
        std::vector<double> a(d, 0.5), b(d, 0.5);
        b[0] += 5e-5;
        EXPECT_EQ(kernel(2, d, a, b)[0], 0.0) << "d " << d;
        EXPECT_EQ(kernel(2, 5, std::vector<double>(5, 1.0), std::vector<double>(5, 1.0))[0], 0.0);
        // ... while r^2 just above 1e-8 gives the kernel's value.
        b[0] = 0.5 + 1.01e-4;
        EXPECT_NE(kernel(2, d, a, b)[0], 0.0) << "d " << d;
    }
}

TEST(KernelMatrix, SymmetricWithZeroDiagonal) {
    std::mt19937 rng(9);
    for (int32_t d = 1; d <= 4; ++d) {
        const std::vector<double> x = tpstest::random_values(rng, 9 * d);
        const std::vector<double> e = kernel(2, d, x, x);
        for (int32_t i = 0; i < 9; ++i) {
            EXPECT_EQ(e[i * 9 + i], 0.0);
            for (int32_t j = 0; j < i; ++j) EXPECT_EQ(e[i * 9 + j], e[j * 9 + i]);
        }
    }
}

// The logarithm inside the kernel over the whole range of squared distances: with
// d = 4 and m = 2 the kernel is -ln(r^2) / (16 pi'^2).
TEST(KernelMatrix, LogarithmAccurateOverTheRange) {
    const double theta = -1.0 / (8.0 * kPi8 * kPi8);
    double worst = 0.0;
    for (double r = 1.0001e-4; r < 1e150; r *= 1.0137) {
        for (double factor : {1.0, 1.0 + 1e-15, 1.0 - 1e-13}) {
            const std::vector<double> b = {r * factor, 0.0, 0.0, 0.0};
            const double r2 = b[0] * b[0];
            const double e = kernel(2, 4, {0, 0, 0, 0}, b)[0];
            const double expected = theta * (0.5 * std::log(r2));
            if (expected == 0.0) {
                EXPECT_EQ(e, 0.0);
                continue;
            }
            worst = std::max(worst, std::fabs(e - expected) / std::fabs(expected));
        }
    }
    // Near distance 1 the logarithm keeps its relative accuracy as well.
    for (int32_t k = 1; k < 2000; k += 7) {
        const double r2 = 1.0 + k * 2.220446049250313e-16;
        const double e = kernel(2, 4, {0, 0, 0, 0}, {std::sqrt(r2), 0, 0, 0})[0];
        const double rr = std::sqrt(r2) * std::sqrt(r2);
        const double expected = theta * (0.5 * std::log(rr));
        if (expected != 0.0) worst = std::max(worst, std::fabs(e - expected) / std::fabs(expected));
    }
    EXPECT_LT(worst, 6.7e-16);  // three units in the last place
}

// --- polynomial basis ---------------------------------------------------------------

// Monomials of degree below m in d variables in the basis's column order: by degree,
// then lexicographically in the non-decreasing index tuple.
std::vector<std::vector<int32_t>> monomials(int32_t m, int32_t d) {
    std::vector<std::vector<int32_t>> out = {{}};
    for (int32_t g = 1; g < m; ++g) {
        std::vector<int32_t> tuple(g, 0);
        for (;;) {
            out.push_back(tuple);
            int32_t p = g - 1;
            while (p >= 0 && tuple[p] == d - 1) --p;
            if (p < 0) break;
            const int32_t next = tuple[p] + 1;
            for (int32_t q = p; q < g; ++q) tuple[q] = next;
        }
    }
    return out;
}

struct BasisRun {
    int32_t status = 0;
    std::vector<double> t;
    korhost::CallOutcome outcome;
};

BasisRun basis(int32_t m, int32_t d, const std::vector<double>& x, int32_t big_m,
               int refuse = 0) {
    kortest::static_host();
    BasisRun run;
    const int32_t n = static_cast<int32_t>(x.size()) / d;
    run.t.assign(static_cast<size_t>(n) * big_m, -99.0);
    korhost::CallOptions options;
    options.refuse_allocation = refuse;
    run.outcome = korhost::run_in_call(
        [&] { run.status = tps_poly_basis(m, n, d, x.data(), big_m, run.t.data()); }, options);
    EXPECT_EQ(run.outcome.unreleased_blocks, 0u);
    EXPECT_TRUE(run.outcome.faults.empty());
    return run;
}

TEST(PolyBasis, ColumnsAreTheMonomials) {
    std::mt19937 rng(21);
    for (int32_t m = 1; m <= 4; ++m) {
        for (int32_t d = 1; d <= 4; ++d) {
            SCOPED_TRACE("m " + std::to_string(m) + " d " + std::to_string(d));
            const auto terms = monomials(m, d);
            const int32_t big_m = static_cast<int32_t>(terms.size());
            const int32_t n = 7;
            const std::vector<double> x = tpstest::random_values(rng, n * d, -2.0, 2.0);
            const BasisRun run = basis(m, d, x, big_m);
            ASSERT_EQ(run.status, 0);
            EXPECT_EQ(run.outcome.allocations, 1);
            for (int32_t i = 0; i < n; ++i) {
                for (int32_t c = 0; c < big_m; ++c) {
                    double expected = 1.0;
                    for (int32_t v : terms[c]) expected *= x[i * d + v];
                    EXPECT_NEAR(run.t[i * big_m + c], expected, 1e-15 * std::fabs(expected))
                        << "row " << i << " column " << c;
                }
            }
        }
    }
}

TEST(PolyBasis, OrderThreeInTwoVariables) {
    const std::vector<double> x = {2.0, 3.0, -1.0, 0.5};
    const BasisRun run = basis(3, 2, x, 6);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.t, (std::vector<double>{1, 2, 3, 4, 6, 9, 1, -1, 0.5, 1, -0.5, 0.25}));
}

TEST(PolyBasis, OrderTwoIsConstantThenVariables) {
    const std::vector<double> x = {1.5, -2.0, 7.0, 0.0, 4.0, -3.0};
    const BasisRun run = basis(2, 3, x, 4);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.t, (std::vector<double>{1, 1.5, -2, 7, 1, 0, 4, -3}));
}

TEST(PolyBasis, ColumnCountMismatch) {
    const std::vector<double> x = {1.5, -2.0, 7.0, 0.0, 4.0, -3.0};
    // Too many columns asked for: 1, and the rows hold no partial construction.
    BasisRun wide = basis(2, 3, x, 5);
    EXPECT_EQ(wide.status, kPolyBasisWrongCount);
    // Too few: 1 as well, without writing past the end of a row (the buffer has n*M
    // elements exactly, so a sanitizer build would catch it).
    BasisRun narrow = basis(2, 3, x, 3);
    EXPECT_EQ(narrow.status, kPolyBasisWrongCount);
    EXPECT_EQ(narrow.t, (std::vector<double>{1, -99, -99, 1, -99, -99}));
}

TEST(PolyBasis, OrderOneIsTheConstant) {
    const std::vector<double> x = {1.5, -2.0, 7.0, 0.0};
    const BasisRun run = basis(1, 2, x, 1);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.t, (std::vector<double>{1, 1}));
}

TEST(PolyBasis, RefusedWorkMemory) {
    const std::vector<double> x = {1.5, -2.0, 7.0, 0.0};
    const BasisRun run = basis(2, 2, x, 3, 1);
    EXPECT_EQ(run.status, kPolyBasisNoMemory);
    EXPECT_EQ(run.t, std::vector<double>(6, -99.0));
}

}  // namespace
