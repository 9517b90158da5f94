// Values users rely on exactly: zeros, the nearest doubles to pi and its fractions,
// powers of ten both ways, and the special values the C standard gives (signed zeros,
// infinities, NaN, overflow and underflow).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "numeric/elementary.h"
#include "numeric_support.h"

using namespace korcurve;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The doubles nearest pi, pi/2, pi/4 and 3pi/4.
constexpr double kPi = 3.141592653589793116;
constexpr double kHalfPi = 1.570796326794896558;
constexpr double kQuarterPi = 0.7853981633974482790;
constexpr double kThreeQuarterPi = 2.356194490192344837;

// Same value and, for zeros, the same sign.
void expect_identical(double got, double want, const char* what) {
    if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(got)) << what << " gave " << got;
        return;
    }
    EXPECT_EQ(numtest::bits_of(got), numtest::bits_of(want))
        << what << " gave " << std::hexfloat << got << ", want " << want;
}

// The double nearest 10^k, from the C library's decimal conversion.
double decimal_power(int k) {
    char text[16];
    std::snprintf(text, sizeof text, "1e%d", k);
    return std::strtod(text, nullptr);
}

TEST(ElementaryExact, PiConstantsAreTheNearestDoubles) {
    EXPECT_EQ(kPi, static_cast<double>(3.14159265358979323846264338327950288L));
    EXPECT_EQ(kHalfPi, static_cast<double>(1.57079632679489661923132169163975144L));
    EXPECT_EQ(kQuarterPi, static_cast<double>(0.785398163397448309615660845819875721L));
    EXPECT_EQ(kThreeQuarterPi, static_cast<double>(2.35619449019234492884698253745962716L));
}

TEST(ElementaryExact, TrigonometricSpecialValues) {
    struct Case {
        double x, sin, cos, tan;
    };
    const Case cases[] = {
        {0.0, 0.0, 1.0, 0.0},
        {-0.0, -0.0, 1.0, -0.0},
        {0x1p-1074, 0x1p-1074, 1.0, 0x1p-1074},
        {-0x1p-1074, -0x1p-1074, 1.0, -0x1p-1074},
        {0x1p-30, 0x1p-30, 1.0, 0x1p-30},
        {kInf, kNaN, kNaN, kNaN},
        {-kInf, kNaN, kNaN, kNaN},
        {kNaN, kNaN, kNaN, kNaN},
    };
    for (const Case& c : cases) {
        expect_identical(kor_sin(c.x), c.sin, "sin");
        expect_identical(kor_cos(c.x), c.cos, "cos");
        expect_identical(kor_tan(c.x), c.tan, "tan");
    }
    // The doubles nearest pi/2 and pi are not the exact angles: sin(nearest pi) is the
    // small remainder pi - kPi, cos(nearest pi/2) likewise.
    EXPECT_EQ(kor_sin(kHalfPi), 1.0);
    EXPECT_EQ(kor_cos(kPi), -1.0);
    EXPECT_EQ(kor_sin(kPi), 0x1.1a62633145c07p-53);  // pi - kPi = 1.2246467991473532e-16
    EXPECT_DOUBLE_EQ(kor_cos(kHalfPi), 6.123233995736766036e-17);
    EXPECT_EQ(kor_tan(kQuarterPi), 1.0 - 0x1p-53);  // tan of a hair less than pi/4
}

TEST(ElementaryExact, ArctangentSpecialValues) {
    struct Case {
        double y, x, want;
    };
    const Case cases[] = {
        {0.0, 1.0, 0.0},            {-0.0, 1.0, -0.0},        {0.0, 0.0, 0.0},
        {-0.0, 0.0, -0.0},          {0.0, -0.0, kPi},         {-0.0, -0.0, -kPi},
        {0.0, -1.0, kPi},           {-0.0, -1.0, -kPi},       {1.0, 0.0, kHalfPi},
        {1.0, -0.0, kHalfPi},       {-1.0, 0.0, -kHalfPi},    {-1.0, -0.0, -kHalfPi},
        {1.0, kInf, 0.0},           {-1.0, kInf, -0.0},       {1.0, -kInf, kPi},
        {-1.0, -kInf, -kPi},        {kInf, 1.0, kHalfPi},     {kInf, -1.0, kHalfPi},
        {-kInf, 1.0, -kHalfPi},     {kInf, kInf, kQuarterPi}, {-kInf, kInf, -kQuarterPi},
        {kInf, -kInf, kThreeQuarterPi}, {-kInf, -kInf, -kThreeQuarterPi},
        {kInf, 0.0, kHalfPi},       {0.0, kInf, 0.0},         {0.0, -kInf, kPi},
        {1.0, 1.0, kQuarterPi},     {-2.0, -2.0, -kThreeQuarterPi},
        {1e300, 1e300, kQuarterPi}, {0x1p-1074, 0x1p-1074, kQuarterPi},
        // Quotients below the subnormal range, and the smallest subnormal quotient.
        {0x1p-1074, 1e300, 0.0},    {-0x1p-1074, -1e300, -kPi},
        {0x1p-1000, 0x1p74, 0x1p-1074},
        {kNaN, 1.0, kNaN},          {1.0, kNaN, kNaN},        {kNaN, kInf, kNaN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "atan2(" << c.y << ", " << c.x << ")");
        expect_identical(kor_atan2(c.y, c.x), c.want, "atan2");
    }
}

TEST(ElementaryExact, LogarithmSpecialValues) {
    struct Case {
        double x, log, log10;
    };
    const Case cases[] = {
        {1.0, 0.0, 0.0},        {0.0, -kInf, -kInf},  {-0.0, -kInf, -kInf},
        {kInf, kInf, kInf},     {-1.0, kNaN, kNaN},   {-kInf, kNaN, kNaN},
        {-0x1p-1074, kNaN, kNaN}, {kNaN, kNaN, kNaN},
    };
    for (const Case& c : cases) {
        expect_identical(kor_log(c.x), c.log, "log");
        expect_identical(kor_log10(c.x), c.log10, "log10");
    }
    // ln 2 and the smallest and largest doubles.
    EXPECT_EQ(kor_log(2.0), static_cast<double>(0.693147180559945309417232121458176568L));
    EXPECT_EQ(kor_log(0x1p-1074),
              static_cast<double>(-1074 * 0.693147180559945309417232121458176568L));
    EXPECT_EQ(kor_log10(0x1p-1074), static_cast<double>(-323.306215343115809718L));
    EXPECT_EQ(kor_log(std::numeric_limits<double>::max()),
              static_cast<double>(709.782712893383973096206318587064L));
}

TEST(ElementaryExact, LogarithmOfPowersOfTen) {
    // Exact powers of ten give their exponent exactly.
    double power = 1.0;
    for (int k = 0; k <= 22; ++k) {
        EXPECT_EQ(kor_log10(power), static_cast<double>(k)) << "10^" << k;
        power *= 10.0;
    }
    // So do the doubles nearest 10^k across the normal range.
    for (int k = -307; k <= 308; ++k) {
        EXPECT_EQ(kor_log10(decimal_power(k)), static_cast<double>(k)) << "1e" << k;
    }
}

TEST(ElementaryExact, PowersOfTen) {
    // 10^k for 0 <= k <= 22 is a double and must come out exactly; negative integers
    // and every other integer exponent give the nearest double to 10^k.
    double power = 1.0;
    for (int k = 0; k <= 22; ++k) {
        EXPECT_EQ(kor_exp10(static_cast<double>(k)), power) << "10^" << k;
        EXPECT_EQ(kor_exp10(static_cast<double>(-k)), 1.0 / power) << "10^-" << k;
        power *= 10.0;
    }
    for (int k = -323; k <= 308; ++k) {
        EXPECT_EQ(kor_exp10(static_cast<double>(k)), decimal_power(k)) << "10^" << k;
    }
    expect_identical(kor_exp10(-0.0), 1.0, "exp10(-0)");
    expect_identical(kor_exp10(0x1p-1074), 1.0, "exp10(smallest)");
    expect_identical(kor_exp10(0.5), static_cast<double>(3.16227766016837933199889354443271853L),
                     "exp10(1/2)");
}

TEST(ElementaryExact, PowerOfTenOverflowAndUnderflow) {
    const double largest = std::numeric_limits<double>::max();
    // log10 of the largest double is 308.25471555991674389...: the double below it stays
    // finite, the double above it overflows.
    const double above = 308.25471555991675;
    const double below = std::nextafter(above, 0.0);
    EXPECT_LT(below, 308.254715559916743893L);
    EXPECT_GT(above, 308.254715559916743893L);
    EXPECT_TRUE(std::isfinite(kor_exp10(below)));
    EXPECT_GT(kor_exp10(below), largest * (1.0 - 1e-12));
    expect_identical(kor_exp10(above), kInf, "exp10 just above range");
    expect_identical(kor_exp10(309.0), kInf, "exp10(309)");
    expect_identical(kor_exp10(1e10), kInf, "exp10(1e10)");
    expect_identical(kor_exp10(kInf), kInf, "exp10(inf)");
    // The smallest subnormal is 10^-323.306...; well below half of it the result is 0.
    EXPECT_EQ(kor_exp10(-323.306), 0x1p-1074);
    expect_identical(kor_exp10(-323.7), 0.0, "exp10(-323.7)");
    expect_identical(kor_exp10(-1e10), 0.0, "exp10(-1e10)");
    expect_identical(kor_exp10(-kInf), 0.0, "exp10(-inf)");
    expect_identical(kor_exp10(kNaN), kNaN, "exp10(NaN)");
}

}  // namespace
