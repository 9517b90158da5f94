// Accuracy of the elementary functions against the C library's long double functions
// over millions of random and chosen inputs.  The functions round a double-double once,
// so they must stay within 0.5 ulp plus the reference's own error (a few 2^-11 ulp):
// the bound below is 0.502 ulp, far under the 1 ulp a plain double evaluation gives.
// Each sweep's inputs and results are also hashed against the native build's (see
// numtest::Sweep), which is all an emulated 32-bit build checks.
#include <cmath>
#include <cstdint>
#include <string>

#include "numeric/elementary.h"
#include "numeric_support.h"

using namespace korcurve;

namespace {

using numtest::Stream;
using numtest::Sweep;
using numtest::WorstError;

constexpr double kBound = 0.502;
constexpr long double kHalfPiLong = 1.570796326794896619231321691639751442L;

struct TrigWorst {
    explicit TrigWorst(Sweep* s) : sweep(s) {}
    Sweep* sweep;
    WorstError sin, cos, tan;
    void check(double x) {
        sweep->check(&sin, kor_sin(x), [x] { return sinl(x); }, x);
        sweep->check(&cos, kor_cos(x), [x] { return cosl(x); }, x);
        sweep->check(&tan, kor_tan(x), [x] { return tanl(x); }, x);
    }
    void expect_within(double bound, const char* where) const {
        sweep->expect_within(sin, bound, std::string(where) + ": sin");
        sweep->expect_within(cos, bound, std::string(where) + ": cos");
        sweep->expect_within(tan, bound, std::string(where) + ": tan");
    }
};

TEST(ElementaryAccuracy, TrigonometricOverEveryRange) {
    struct Range {
        const char* name;
        int lo_exp, hi_exp;
        int count;
    };
    // Tiny angles (where sin x = tan x = x and cos x = 1 to the bit, so fewer samples
    // do), the unreduced interval, the four-part reduction, the multi-word reduction up
    // to the largest doubles.
    const Range ranges[] = {{"tiny", -1074, -20, 20000},  {"unreduced", -20, 0, 300000},
                            {"degrees-sized", 0, 4, 400000}, {"medium", 4, 20, 400000},
                            {"large", 21, 100, 200000},      {"huge", 100, 1023, 200000}};
    Stream stream{11};
    Sweep sweep;
    for (const Range& range : ranges) {
        TrigWorst worst{&sweep};
        for (int i = 0; i < range.count; ++i) {
            worst.check(stream.log_uniform(range.lo_exp, range.hi_exp, true));
        }
        worst.expect_within(kBound, range.name);
    }
    sweep.expect_hash(0xc2cdb0cae20edea1ULL);
}

TEST(ElementaryAccuracy, TrigonometricAtWholeDegreesAndNearMultiplesOfHalfPi) {
    Sweep sweep;
    TrigWorst degrees{&sweep};
    // The module turns angles in degrees into radians this way.
    for (int d = -1440; d <= 1440; ++d) degrees.check(d * 3.14159265358979323846 / 180.0);
    degrees.expect_within(kBound, "whole degrees");

    // The doubles next to n pi/2, where the reduced argument loses most leading bits,
    // for n across the four-part range and beyond it.
    TrigWorst near{&sweep};
    Stream stream{12};
    for (int i = 0; i < 200000; ++i) {
        const double n = i < 100000 ? static_cast<double>(1 + i * 10)
                                    : std::floor(std::ldexp(stream.between(1.0, 2.0),
                                                            static_cast<int>(stream.next() % 60)));
        const double center = static_cast<double>(n * kHalfPiLong);
        near.check(center);
        near.check(std::nextafter(center, 0.0));
        near.check(std::nextafter(center, 1e300));
        near.check(-center);
    }
    // The double closest to a multiple of pi/2 that any double reaches: cos and tan
    // there depend on 61 leading bits that cancel.
    near.check(std::ldexp(6381956970095103.0, 797));
    near.expect_within(kBound, "near multiples of pi/2");

    // Both sides of the switch between the two reductions.
    TrigWorst boundary{&sweep};
    double x = 1.6e6;
    for (int i = 0; i < 20000; ++i) x = std::nextafter(x, 0.0);
    for (int i = 0; i < 40000; ++i) {
        boundary.check(x);
        boundary.check(-x);
        x = std::nextafter(x, 1e300);
    }
    boundary.expect_within(kBound, "reduction switch");
    sweep.expect_hash(0xb603cdde542a0981ULL);
}

TEST(ElementaryAccuracy, LogarithmsOverAllPositiveDoubles) {
    Stream stream{21};
    Sweep sweep;
    WorstError ln, lg;
    for (int i = 0; i < 1500000; ++i) {
        double x = 0.0;
        switch (i % 3) {
            case 0: x = stream.log_uniform(-1074, 1023, false); break;  // every binade
            case 1: x = stream.between(0.5, 2.0); break;                   // around 1
            default: x = 1.0 + stream.between(-0x1p-20, 0x1p-20); break;  // next to 1
        }
        if (x <= 0.0) continue;
        sweep.check(&ln, kor_log(x), [x] { return logl(x); }, x);
        sweep.check(&lg, kor_log10(x), [x] { return log10l(x); }, x);
    }
    sweep.expect_within(ln, kBound, "log");
    sweep.expect_within(lg, kBound, "log10");

    // Subnormal arguments and the largest doubles.
    WorstError edge;
    for (uint64_t b = 1; b < 0x0010000000000000ULL; b = b * 3 + 1) {
        const double x = numtest::from_bits(b);
        sweep.check(&edge, kor_log(x), [x] { return logl(x); }, x);
        sweep.check(&edge, kor_log10(x), [x] { return log10l(x); }, x);
    }
    const double largest = std::numeric_limits<double>::max();
    sweep.check(&edge, kor_log(largest), [largest] { return logl(largest); }, largest);
    sweep.check(&edge, kor_log10(largest), [largest] { return log10l(largest); }, largest);
    sweep.expect_within(edge, kBound, "subnormal or largest");
    sweep.expect_hash(0xddcf7d2bb95f1392ULL);
}

TEST(ElementaryAccuracy, PowerOfTenOverItsRange) {
    Stream stream{31};
    Sweep sweep;
    WorstError normal, small, subnormal;
    const double lowest_normal = std::log10(std::numeric_limits<double>::min());
    for (int i = 0; i < 1000000; ++i) {
        const double x = i % 2 == 0 ? stream.between(lowest_normal, 308.25)
                                    : stream.log_uniform(-60, 3, true);  // near 0
        sweep.check(std::fabs(x) < 1.0 ? &small : &normal, kor_exp10(x), [x] { return exp10l(x); }, x);
    }
    for (int i = 0; i < 100000; ++i) {
        const double x = stream.between(-323.3, lowest_normal);
        sweep.check(&subnormal, kor_exp10(x), [x] { return exp10l(x); }, x);
    }
    sweep.expect_within(normal, kBound, "normal");
    sweep.expect_within(small, kBound, "near 0");
    // A subnormal result is rounded twice (to 53 bits, then to its fewer bits).
    sweep.expect_within(subnormal, 1.0, "subnormal");
    sweep.expect_hash(0x676467c293b4c302ULL);
}

TEST(ElementaryAccuracy, ArctangentInEveryQuadrant) {
    Stream stream{41};
    Sweep sweep;
    WorstError comparable, distant, near_diagonal;
    for (int i = 0; i < 1000000; ++i) {
        const double y = stream.log_uniform(-30, 30, true);
        const double x = stream.log_uniform(-30, 30, true);
        sweep.check(&comparable, kor_atan2(y, x), [y, x] { return atan2l(y, x); }, y, x);
    }
    // Magnitudes far apart, up to the ends of the double range.
    for (int i = 0; i < 300000; ++i) {
        const double y = stream.log_uniform(-1074, 1023, true);
        const double x = stream.log_uniform(-1074, 1023, true);
        sweep.check(&distant, kor_atan2(y, x), [y, x] { return atan2l(y, x); }, y, x);
    }
    // |y| close to |x| and close to the breakpoints j/8 of the reduction.
    for (int i = 0; i < 300000; ++i) {
        const double x = stream.log_uniform(-5, 5, true);
        const double ratio = i % 2 == 0 ? 1.0 + stream.between(-1e-6, 1e-6)
                                        : (2 * (stream.next() % 8) + 1) / 16.0 +
                                              stream.between(-1e-9, 1e-9);
        const double y = (stream.next() & 1u) != 0 ? x * ratio : -x * ratio;
        sweep.check(&near_diagonal, kor_atan2(y, x), [y, x] { return atan2l(y, x); }, y, x);
        sweep.check(&near_diagonal, kor_atan2(x, y), [x, y] { return atan2l(x, y); }, x, y);
    }
    sweep.expect_within(comparable, kBound, "comparable magnitudes");
    sweep.expect_within(distant, kBound, "distant magnitudes");
    sweep.expect_within(near_diagonal, kBound, "near the diagonal and the breakpoints");
    sweep.expect_hash(0xccd7b3d10f9a17c8ULL);
}

}  // namespace
