// Shape of the elementary functions: monotone across the places where the evaluation
// switches (reduction intervals, quadrants, table breakpoints, the exact integer path),
// symmetric where the functions are, and consistent with each other
// (sin^2 + cos^2 = 1, tan = sin/cos, atan2 reflections).
#include <cmath>
#include <cstdint>
#include <functional>

#include "numeric/elementary.h"
#include "numeric_support.h"

using namespace korcurve;

namespace {

using numtest::Stream;
using numtest::ulp_error;

constexpr long double kPiLong = 3.14159265358979323846264338327950288L;

// f over `count` consecutive doubles from `start` upwards never decreases (direction
// +1) or never increases (direction -1).
void expect_monotone_from(const std::function<double(double)>& f, double start, int count,
                          int direction, const char* what) {
    double x = start;
    double previous = f(x);
    for (int i = 0; i < count; ++i) {
        x = std::nextafter(x, 1e308);
        const double value = f(x);
        const bool ordered = direction > 0 ? value >= previous : value <= previous;
        if (!ordered) {
            ADD_FAILURE() << what << " not monotone from " << std::hexfloat << start
                          << " at " << x;
            return;
        }
        previous = value;
    }
}

// The same over 2000 consecutive doubles on each side of `center`.
void expect_monotone(const std::function<double(double)>& f, double center, int direction,
                     const char* what) {
    double start = center;
    for (int i = 0; i < 2000; ++i) start = std::nextafter(start, -1e308);
    expect_monotone_from(f, start, 4000, direction, what);
}

TEST(ElementaryShape, TrigonometricMonotoneAcrossSwitches) {
    const double quarter = static_cast<double>(kPiLong / 4);
    const double half = static_cast<double>(kPiLong / 2);
    // Where the reduction first applies (pi/4), quadrant edges, around zero.
    expect_monotone(kor_sin, quarter, +1, "sin");
    expect_monotone(kor_sin, -quarter, +1, "sin");
    expect_monotone(kor_sin, 0.0, +1, "sin");
    expect_monotone(kor_sin, static_cast<double>(3 * kPiLong / 4), -1, "sin");
    expect_monotone(kor_cos, quarter, -1, "cos");
    expect_monotone(kor_cos, half, -1, "cos");
    expect_monotone(kor_cos, static_cast<double>(3 * kPiLong / 4), -1, "cos");
    expect_monotone(kor_tan, quarter, +1, "tan");
    expect_monotone(kor_tan, static_cast<double>(3 * kPiLong / 4), +1, "tan");
    expect_monotone(kor_tan, 0.0, +1, "tan");
    // Tan increases on each branch, right up to the pole from either side (the double
    // nearest pi/2 lies below it).
    ASSERT_LT(static_cast<long double>(half), kPiLong / 2);
    double start = half;
    for (int i = 0; i < 1000; ++i) start = std::nextafter(start, 0.0);
    expect_monotone_from(kor_tan, start, 1000, +1, "tan below pi/2");
    EXPECT_GT(kor_tan(half), 1e16);
    EXPECT_LT(kor_tan(std::nextafter(half, 2.0)), -1e15);
    expect_monotone_from(kor_tan, std::nextafter(half, 2.0), 1000, +1, "tan above pi/2");
    // Where the exact multi-word reduction takes over (sin and tan both increase there
    // since cos(1.6e6) > 0).
    ASSERT_GT(cosl(1.6e6L), 0.0L);
    expect_monotone(kor_sin, 1.6e6, +1, "sin at the reduction switch");
    expect_monotone(kor_tan, 1.6e6, +1, "tan at the reduction switch");
}

TEST(ElementaryShape, LogarithmsMonotoneAcrossSwitches) {
    // sqrt 2 (where the reduced argument wraps), 1, powers of two and of ten.
    const double centers[] = {1.0, std::sqrt(2.0), 2.0 * std::sqrt(2.0), 0.5, 2.0,
                              1024.0, 10.0, 1e-5, 0x1p-1022, 0x1p-1060};
    for (double c : centers) {
        expect_monotone(kor_log, c, +1, "log");
        expect_monotone(kor_log10, c, +1, "log10");
    }
}

TEST(ElementaryShape, PowerOfTenMonotoneAcrossTheExactPath) {
    // Whole numbers take the exact path, their neighbours the series.
    const double centers[] = {0.0, 1.0, -1.0, 2.0, 22.0, 23.0, -22.0, -23.0, 0.5, 308.0};
    for (double c : centers) expect_monotone(kor_exp10, c, +1, "exp10");
}

TEST(ElementaryShape, ArctangentMonotoneAcrossBreakpoints) {
    // atan2(y, 1) over y: the breakpoints between the eighths, the diagonal, and
    // atan2(1, x) over x across the diagonal, in the left half plane too.
    auto along_y = [](double y) { return kor_atan2(y, 1.0); };
    auto along_x = [](double x) { return kor_atan2(1.0, x); };
    auto along_y_left = [](double y) { return kor_atan2(y, -1.0); };
    for (int j = 0; j < 8; ++j) expect_monotone(along_y, (2 * j + 1) / 16.0, +1, "atan2(y, 1)");
    expect_monotone(along_y, 1.0, +1, "atan2(y, 1)");
    expect_monotone(along_y, 0.0, +1, "atan2(y, 1)");
    expect_monotone(along_x, 1.0, -1, "atan2(1, x)");
    expect_monotone(along_x, -1.0, -1, "atan2(1, x)");
    expect_monotone(along_x, 0.0, -1, "atan2(1, x)");
    expect_monotone(along_y_left, 0.5, -1, "atan2(y, -1)");
    expect_monotone(along_y_left, 1.0, -1, "atan2(y, -1)");
}

TEST(ElementaryShape, SymmetriesHoldExactly) {
    Stream stream{51};
    for (int i = 0; i < 200000; ++i) {
        const double x = stream.log_uniform(-30, i % 10 == 0 ? 1000 : 25, false);
        ASSERT_EQ(kor_sin(-x), -kor_sin(x)) << x;
        ASSERT_EQ(kor_cos(-x), kor_cos(x)) << x;
        ASSERT_EQ(kor_tan(-x), -kor_tan(x)) << x;
        const double y = stream.log_uniform(-30, 30, true);
        const double z = stream.log_uniform(-30, 30, true);
        ASSERT_EQ(kor_atan2(-y, z), -kor_atan2(y, z)) << y << ", " << z;
        // Scaling both by a power of two leaves the angle unchanged.
        ASSERT_EQ(kor_atan2(y * 0x1p40, z * 0x1p40), kor_atan2(y, z)) << y << ", " << z;
        ASSERT_EQ(kor_atan2(y * 0x1p-900, z * 0x1p-900), kor_atan2(y, z)) << y << ", " << z;
    }
}

TEST(ElementaryShape, IdentitiesBetweenFunctions) {
    Stream stream{61};
    for (int i = 0; i < 300000; ++i) {
        const double x = stream.log_uniform(-10, i % 10 == 0 ? 600 : 12, true);
        const long double s = kor_sin(x);
        const long double c = kor_cos(x);
        // Each within half an ulp: the sum of squares within about 2^-52 of 1.
        ASSERT_LE(std::fabs(s * s + c * c - 1.0L), 1.01L * 0x1p-52L) << std::hexfloat << x;
        // tan against the quotient of the rounded sin and cos.
        ASSERT_LE(ulp_error(kor_tan(x), s / c), 3.0) << std::hexfloat << x;

        // Reflections of atan2 in the axes and the diagonal.  The reflected angle is
        // compared with pi - angle or pi/2 - angle, which carry the rounding of angle
        // itself: half an ulp of angle and half an ulp of the result.
        const double y = stream.log_uniform(-20, 20, false);
        const double z = stream.log_uniform(-20, 20, false);
        const double angle = kor_atan2(y, z);
        auto expect_reflection = [&](double got, long double want) {
            const long double allowed = 0.51L * (numtest::ulp_at(want) + numtest::ulp_at(angle));
            ASSERT_LE(std::fabs(got - want), allowed) << y << ", " << z;
        };
        expect_reflection(kor_atan2(y, -z), kPiLong - angle);
        expect_reflection(kor_atan2(z, y), kPiLong / 2 - angle);
        expect_reflection(kor_atan2(-z, -y), -kPiLong / 2 - angle);

        // 10^(log10 p) returns p within the error log10's rounding carries.
        const double p = stream.log_uniform(-1000, 1000, false);
        const double back = kor_exp10(kor_log10(p));
        const long double allowed = std::fabs(log10l(p)) * 0x1p-53L * 2.302585093L + 0x1p-52L;
        ASSERT_LE(std::fabs(back / static_cast<long double>(p) - 1.0L), allowed)
            << std::hexfloat << p;
    }
}

}  // namespace
