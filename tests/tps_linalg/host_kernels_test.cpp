// The stand-in host's vector kernels, reached through the module's service layer as the
// thin-plate numerics reach them: every width of the vector code gives the bits of the
// plain loop that defines the kernel, for any length, alignment and stride.
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "host/host_services.h"
#include "kor_test_support.h"
#include "korhost/vector_kernels.h"

using namespace korcurve;

namespace {

// Values whose sums and products reach every kind of result: signed zeros, subnormals,
// overflow to infinity, NaN.
std::vector<double> awkward_values(std::mt19937& rng, size_t count) {
    const double specials[] = {0.0,
                               -0.0,
                               1.0,
                               -1.5,
                               std::numeric_limits<double>::denorm_min(),
                               -std::numeric_limits<double>::min(),
                               std::numeric_limits<double>::max(),
                               -std::numeric_limits<double>::max(),
                               std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN(),
                               1e-300,
                               3e300};
    std::uniform_real_distribution<double> uniform(-2.0, 2.0);
    std::uniform_int_distribution<int> pick(0, 15);
    std::vector<double> v(count);
    for (double& x : v) {
        const int k = pick(rng);
        x = k < 12 ? specials[k] : uniform(rng);
    }
    return v;
}

// Bit for bit, except that any two NaNs match: which of two NaN operands a product
// passes on depends on the order in which the compiler puts them.
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::isnan(a[i]) && std::isnan(b[i])) continue;
        if (std::memcmp(&a[i], &b[i], sizeof(double)) != 0) return false;
    }
    return true;
}

// Plain loops with the kernels' definitions, strides as the host takes them (element i
// of a vector with stride s is at offset i * s, whatever the sign of s).
void axpy_loop(double* y, int32_t sy, const double* x, int32_t sx, int32_t n, double a) {
    for (int32_t i = 0; i < n; ++i) y[i * sy] += a * x[i * sx];
}

void rot_loop(double* x, int32_t sx, double* y, int32_t sy, int32_t n, double c, double s) {
    for (int32_t i = 0; i < n; ++i) {
        const double t = c * x[i * sx] + s * y[i * sy];
        y[i * sy] = c * y[i * sy] - s * x[i * sx];
        x[i * sx] = t;
    }
}

class HostKernels : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        kortest::static_host();
        if (!korhost::use_vector_width(GetParam())) {
            GTEST_SKIP() << GetParam() << " code cannot run on this processor";
        }
    }
    void TearDown() override { korhost::use_vector_width(nullptr); }
};

TEST_P(HostKernels, ContiguousKernelsGiveThePlainLoopsBits) {
    ASSERT_STREQ(korhost::vector_kernel_width(), GetParam());
    std::mt19937 rng(11);
    const double factors[] = {0.75, -3.0, 0.0, -0.0, 1e300, std::numeric_limits<double>::quiet_NaN()};
    // Lengths around every unroll width; offsets that misalign the vectors.
    for (int32_t n = 0; n <= 37; ++n) {
        for (int32_t offset = 0; offset < 3; ++offset) {
            for (double a : factors) {
                SCOPED_TRACE("n " + std::to_string(n) + " offset " + std::to_string(offset) +
                             " a " + std::to_string(a));
                const std::vector<double> x0 = awkward_values(rng, n + 3);
                const std::vector<double> y0 = awkward_values(rng, n + 3);

                std::vector<double> y = y0, expected = y0;
                host_axpy(y.data() + offset, x0.data() + 1, n, a);
                axpy_loop(expected.data() + offset, 1, x0.data() + 1, 1, n, a);
                EXPECT_TRUE(same_bits(y, expected)) << "axpy";

                y = y0;
                expected = y0;
                host_axpy_strided(y.data() + offset, 1, x0.data() + 2, 1, n, a);
                axpy_loop(expected.data() + offset, 1, x0.data() + 2, 1, n, a);
                EXPECT_TRUE(same_bits(y, expected)) << "axpy_strided with unit strides";

                std::vector<double> x = x0, expected_x = x0;
                y = y0;
                expected = y0;
                host_rot(x.data() + offset, 1, y.data() + 1, 1, n, a, 0.5);
                rot_loop(expected_x.data() + offset, 1, expected.data() + 1, 1, n, a, 0.5);
                EXPECT_TRUE(same_bits(x, expected_x) && same_bits(y, expected)) << "rot";

                y = y0;
                expected = y0;
                host_scale(y.data() + offset, x0.data(), n, a);
                for (int32_t i = 0; i < n; ++i) expected[offset + i] = a * x0[i];
                EXPECT_TRUE(same_bits(y, expected)) << "scale";
                y = y0;
                expected = y0;
                host_scale(y.data() + offset, y.data() + offset, n, a);
                for (int32_t i = 0; i < n; ++i) expected[offset + i] = a * y0[offset + i];
                EXPECT_TRUE(same_bits(y, expected)) << "scale in place";

                y = y0;
                expected = y0;
                host_add_scaled(y.data() + offset, x0.data(), x0.data() + 2, n, a);
                for (int32_t i = 0; i < n; ++i) expected[offset + i] = x0[i] + a * x0[i + 2];
                EXPECT_TRUE(same_bits(y, expected)) << "add_scaled";
                y = y0;
                expected = y0;
                host_add_scaled(y.data(), y.data(), x0.data(), n, a);
                for (int32_t i = 0; i < n; ++i) expected[i] = y0[i] + a * x0[i];
                EXPECT_TRUE(same_bits(y, expected)) << "add_scaled into x";
            }
        }
    }
}

TEST_P(HostKernels, StridedAndOverlappingVectorsKeepTheLoopsOrder) {
    std::mt19937 rng(12);
    const int32_t n = 13;
    const int32_t strides[] = {2, 3, -1, -2, 0};
    for (int32_t sx : strides) {
        for (int32_t sy : {1, 2, -1, 0}) {
            SCOPED_TRACE("sx " + std::to_string(sx) + " sy " + std::to_string(sy));
            // Vectors placed in the middle of their storage, so that negative strides
            // stay inside it.
            const std::vector<double> x0 = awkward_values(rng, 6 * n);
            const std::vector<double> y0 = awkward_values(rng, 6 * n);
            const int32_t mid = 3 * n;

            std::vector<double> y = y0, expected = y0;
            host_axpy_strided(y.data() + mid, sy, x0.data() + mid, sx, n, -0.625);
            axpy_loop(expected.data() + mid, sy, x0.data() + mid, sx, n, -0.625);
            EXPECT_TRUE(same_bits(y, expected)) << "axpy_strided";

            std::vector<double> x = x0, expected_x = x0;
            y = y0;
            expected = y0;
            if (sx != 0 && sy != 0) {
                host_rot(x.data() + mid, sx, y.data() + mid, sy, n, 0.6, -0.8);
                rot_loop(expected_x.data() + mid, sx, expected.data() + mid, sy, n, 0.6, -0.8);
                EXPECT_TRUE(same_bits(x, expected_x) && same_bits(y, expected)) << "rot";
            }
        }
    }

    // Vectors that overlap with a shift: each element must see the results of the
    // elements before it, as in the loop.
    for (int32_t shift : {1, 2, 3, 5}) {
        SCOPED_TRACE("shift " + std::to_string(shift));
        const std::vector<double> v0 = awkward_values(rng, 40);
        std::vector<double> v = v0, expected = v0;
        host_axpy(v.data() + shift, v.data(), 30, 1.25);
        axpy_loop(expected.data() + shift, 1, expected.data(), 1, 30, 1.25);
        EXPECT_TRUE(same_bits(v, expected)) << "axpy";
        v = v0;
        expected = v0;
        host_axpy(v.data(), v.data() + shift, 30, 1.25);
        axpy_loop(expected.data(), 1, expected.data() + shift, 1, 30, 1.25);
        EXPECT_TRUE(same_bits(v, expected)) << "axpy, x ahead of y";
        v = v0;
        expected = v0;
        host_rot(v.data(), 1, v.data() + shift, 1, 30, 0.8, 0.6);
        rot_loop(expected.data(), 1, expected.data() + shift, 1, 30, 0.8, 0.6);
        EXPECT_TRUE(same_bits(v, expected)) << "rot";
        v = v0;
        expected = v0;
        host_scale(v.data() + shift, v.data(), 30, -2.0);
        for (int32_t i = 0; i < 30; ++i) expected[shift + i] = -2.0 * expected[i];
        EXPECT_TRUE(same_bits(v, expected)) << "scale";
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, HostKernels, ::testing::Values("plain", "sse2", "avx"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

}  // namespace
