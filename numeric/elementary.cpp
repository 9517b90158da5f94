// Elementary functions from exactly rounded operations only; see elementary.h.
//
// Each function reduces its argument exactly (or to about 2^-80 relative), evaluates a
// Taylor series in double-double arithmetic and rounds once.  The constants are the
// leading doubles of the exact values written in hexadecimal, so the source fixes every
// bit; the tests check them against an independent extended-precision library.
#include "numeric/elementary.h"

#include <cstdint>
#include <limits>

#include "numeric/double_double.h"

namespace korcurve {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Adding and subtracting 1.5 * 2^52 rounds a double of magnitude below 2^51 to the
// nearest integer (ties to even) in the default rounding mode.
constexpr double kRoundingShift = 0x1.8p52;

// pi and its fractions as double-doubles.
constexpr DoubleDouble kPi{0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53};
constexpr DoubleDouble kHalfPi{0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};
constexpr DoubleDouble kQuarterPi{0x1.921fb54442d18p-1, 0x1.1a62633145c07p-55};

// pi/2 in four parts: the first three carry 33 significant bits each, so n * part is
// exact for |n| < 2^20; their sum with the fourth is pi/2 to within 2^-152 relative.
constexpr double kHalfPiPart1 = 0x1.921fb544p+0;
constexpr double kHalfPiPart2 = 0x1.0b4611a6p-34;
constexpr double kHalfPiPart3 = 0x1.3198a2ep-69;
constexpr double kHalfPiPart4 = 0x1.b839a252049c1p-104;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
// Below this magnitude the four-part reduction applies (n stays below 2^20).
constexpr double kCodyWaiteLimit = 1.6e6;

// The bits of 2/pi after the binary point, 32 to a word, most significant first:
// enough for the exact reduction of every finite double.
constexpr int32_t kTwoOverPiWordCount = 40;
constexpr uint32_t kTwoOverPiWords[kTwoOverPiWordCount] = {
    0xa2f9836e, 0x4e441529, 0xfc2757d1, 0xf534ddc0, 0xdb629599, 0x3c439041, 0xfe5163ab,
    0xdebbc561, 0xb7246e3a, 0x424dd2e0, 0x06492eea, 0x09d1921c, 0xfe1deb1c, 0xb129a73e,
    0xe88235f5, 0x2ebb4484, 0xe99c7026, 0xb45f7e41, 0x3991d639, 0x835339f4, 0x9c845f8b,
    0xbdf9283b, 0x1ff897ff, 0xde05980f, 0xef2f118b, 0x5a0a6d1f, 0x6d367ecf, 0x27cb09b7,
    0x4f463f66, 0x9e5fea2d, 0x7527bac7, 0xebe5f17b, 0x3d0739f7, 0x8a5292ea, 0x6bfb5fb1,
    0x1f8d5d08, 0x56033046, 0xfc7b6bab, 0xf0cfbc20, 0x9af4361d};

// Taylor coefficients of sin(r)/r and cos(r) in powers of r^2: (-1)^i/(2i+1)! and
// (-1)^i/(2i)!, as double-doubles.  For |r| <= pi/4 the first omitted terms are below
// 2^-82 relative.
constexpr int32_t kSineTerms = 11;
constexpr DoubleDouble kSineCoefficients[kSineTerms] = {
    {0x1p+0, 0.0},
    {-0x1.5555555555555p-3, -0x1.5555555555555p-57},
    {0x1.1111111111111p-7, 0x1.1111111111111p-63},
    {-0x1.a01a01a01a01ap-13, -0x1.a01a01a01a01ap-73},
    {0x1.71de3a556c734p-19, -0x1.c154f8ddc6c00p-73},
    {-0x1.ae64567f544e4p-26, 0x1.c062e06d1f209p-80},
    {0x1.6124613a86d09p-33, 0x1.f28e0cc748ebep-87},
    {-0x1.ae7f3e733b81fp-41, -0x1.1d8656b0ee8cbp-97},
    {0x1.952c77030ad4ap-49, 0x1.ac981465ddc6cp-103},
    {-0x1.2f49b46814157p-57, -0x1.2650f61dbdcb4p-112},
    {0x1.71b8ef6dcf572p-66, -0x1.d043ae40c4647p-120},
};
constexpr int32_t kCosineTerms = 12;
constexpr DoubleDouble kCosineCoefficients[kCosineTerms] = {
    {0x1p+0, 0.0},
    {-0x1p-1, 0.0},
    {0x1.5555555555555p-5, 0x1.5555555555555p-59},
    {-0x1.6c16c16c16c17p-10, 0x1.f49f49f49f49fp-65},
    {0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76},
    {-0x1.27e4fb7789f5cp-22, -0x1.cbbc05b4fa99ap-76},
    {0x1.1eed8eff8d898p-29, -0x1.2aec959e14c06p-83},
    {-0x1.93974a8c07c9dp-37, -0x1.05d6f8a2efd1fp-92},
    {0x1.ae7f3e733b81fp-45, 0x1.1d8656b0ee8cbp-101},
    {-0x1.6827863b97d97p-53, -0x1.eec01221a8b0bp-107},
    {0x1.e542ba4020225p-62, 0x1.ea72b4afe3c2fp-120},
    {-0x1.0ce396db7f853p-70, 0x1.aebcdbd20331cp-124},
};

// 1/n! for n = 0 .. 17: the exponential series, first omitted term below 2^-74 for
// |r| <= ln2/2.
constexpr int32_t kExpTerms = 18;
constexpr DoubleDouble kExpCoefficients[kExpTerms] = {
    {0x1p+0, 0.0},
    {0x1p+0, 0.0},
    {0x1p-1, 0.0},
    {0x1.5555555555555p-3, 0x1.5555555555555p-57},
    {0x1.5555555555555p-5, 0x1.5555555555555p-59},
    {0x1.1111111111111p-7, 0x1.1111111111111p-63},
    {0x1.6c16c16c16c17p-10, -0x1.f49f49f49f49fp-65},
    {0x1.a01a01a01a01ap-13, 0x1.a01a01a01a01ap-73},
    {0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76},
    {0x1.71de3a556c734p-19, -0x1.c154f8ddc6c00p-73},
    {0x1.27e4fb7789f5cp-22, 0x1.cbbc05b4fa99ap-76},
    {0x1.ae64567f544e4p-26, -0x1.c062e06d1f209p-80},
    {0x1.1eed8eff8d898p-29, -0x1.2aec959e14c06p-83},
    {0x1.6124613a86d09p-33, 0x1.f28e0cc748ebep-87},
    {0x1.93974a8c07c9dp-37, 0x1.05d6f8a2efd1fp-92},
    {0x1.ae7f3e733b81fp-41, 0x1.1d8656b0ee8cbp-97},
    {0x1.ae7f3e733b81fp-45, 0x1.1d8656b0ee8cbp-101},
    {0x1.952c77030ad4ap-49, 0x1.ac981465ddc6cp-103},
};

// Taylor coefficients of atan(u)/u in powers of u^2: (-1)^i/(2i+1), for |u| <= 1/16
// (first omitted term below 2^-76).
constexpr int32_t kArctanTerms = 10;
constexpr DoubleDouble kArctanCoefficients[kArctanTerms] = {
    {0x1p+0, 0.0},
    {-0x1.5555555555555p-2, -0x1.5555555555555p-56},
    {0x1.999999999999ap-3, -0x1.999999999999ap-57},
    {-0x1.2492492492492p-3, -0x1.2492492492492p-57},
    {0x1.c71c71c71c71cp-4, 0x1.c71c71c71c71cp-58},
    {-0x1.745d1745d1746p-4, 0x1.745d1745d1746p-59},
    {0x1.3b13b13b13b14p-4, -0x1.3b13b13b13b14p-58},
    {-0x1.1111111111111p-4, -0x1.1111111111111p-60},
    {0x1.e1e1e1e1e1e1ep-5, 0x1.e1e1e1e1e1e1ep-61},
    {-0x1.af286bca1af28p-5, -0x1.af286bca1af28p-59},
};
// atan(j/8) for j = 0 .. 8.
constexpr DoubleDouble kArctanOfEighths[9] = {
    {0.0, 0.0},
    {0x1.fd5ba9aac2f6ep-4, -0x1.cd37686760c17p-59},
    {0x1.f5b75f92c80ddp-3, 0x1.8ab6e3cf7afbdp-57},
    {0x1.6f61941e4def1p-2, -0x1.c63aae6f6e918p-56},
    {0x1.dac670561bb4fp-2, 0x1.a2b7f222f65e2p-56},
    {0x1.1e00babdefeb4p-1, -0x1.928df287a668fp-58},
    {0x1.4978fa3269ee1p-1, 0x1.2419a87f2a458p-56},
    {0x1.700a7c5784634p-1, -0x1.8c34d25aadef6p-56},
    {0x1.921fb54442d18p-1, 0x1.1a62633145c07p-55},
};

// ln 2 in two parts: the first has 42 significant bits, so k * part is exact for
// |k| < 2^11; together they hold ln 2 to 2^-101 relative.
constexpr double kLn2High = 0x1.62e42fefa38p-1;
constexpr double kLn2Low = 0x1.ef35793c7673p-45;
constexpr double kInverseLn2 = 0x1.71547652b82fep+0;
constexpr DoubleDouble kLn10{0x1.26bb1bbb55516p+1, -0x1.f48ad494ea3e9p-53};
constexpr DoubleDouble kInverseLn10{0x1.bcb7b1526e50ep-2, 0x1.95355baaafad3p-57};
constexpr double kSqrtTwo = 0x1.6a09e667f3bcdp+0;
constexpr DoubleDouble kOneThird{0x1.5555555555555p-2, 0x1.5555555555555p-56};

// The powers of ten that are doubles.
constexpr int32_t kLargestExactPowerOfTen = 22;
constexpr double kExactPowersOfTen[kLargestExactPowerOfTen + 1] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

constexpr uint64_t kExponentMask = 0x7ff0000000000000ULL;
constexpr uint64_t kMantissaMask = 0x000fffffffffffffULL;

bool is_nan(double x) { return x != x; }

double magnitude(double x) { return x < 0.0 ? -x : x; }

// 2^k for -1022 <= k <= 1023, from its bit pattern.
double power_of_two(int32_t k) {
    return dd_from_bits(static_cast<uint64_t>(k + 1023) << 52);
}

// v * 2^k rounded once, for any k in -2022 .. 2046 (exact unless the result overflows
// or is subnormal).
double scale_by_power_of_two(double v, int32_t k) {
    if (k > 1023) return v * power_of_two(1023) * power_of_two(k - 1023);
    if (k < -1022) return v * power_of_two(-1000) * power_of_two(k + 1000);
    return v * power_of_two(k);
}

// The binary exponent of a finite nonzero x: 2^e <= |x| < 2^(e+1), subnormals included.
int32_t binary_exponent(double x) {
    const uint64_t field = (dd_bits_of(x) & kExponentMask) >> 52;
    if (field != 0) return static_cast<int32_t>(field) - 1023;
    const uint64_t scaled = dd_bits_of(x * 0x1p54);
    return static_cast<int32_t>((scaled & kExponentMask) >> 52) - 1023 - 54;
}

// Horner's rule in double-double: sum of c[i] * z^i, i < count.
DoubleDouble dd_polynomial(const DoubleDouble* c, int32_t count, DoubleDouble z) {
    DoubleDouble acc = c[count - 1];
    for (int32_t i = count - 2; i >= 0; --i) acc = dd_add(c[i], dd_mul(z, acc));
    return acc;
}

// ---------------------------------------------------------------------------------
// Reduction by pi/2: x = n pi/2 + r, |r| <= pi/4 (a hair more when n rounds the other
// way), r as a double-double; returns n mod 4.

// 32 bits of the integer held in limbs (least significant first), starting at bit
// position `start`; bits beyond the top limb read as zero.
uint32_t bits_at(const uint32_t* limbs, int32_t limb_count, int32_t start) {
    const int32_t limb = start / 32;
    const int32_t shift = start % 32;
    const uint64_t low = limb < limb_count ? limbs[limb] : 0u;
    const uint64_t high = limb + 1 < limb_count ? limbs[limb + 1] : 0u;
    return static_cast<uint32_t>(((high << 32) | low) >> shift);
}

// The reduction for |x| >= kCodyWaiteLimit (finite): |x| = m 2^e with m an integer of 53
// bits; the words of 2/pi whose product with m would only add multiples of 4 are
// skipped, the next seven are multiplied out exactly, and the quadrant and 160 bits of
// the fraction are read off.  Ignoring the later words costs below 2^-138 in the
// fraction, against a fraction that for no double is below 2^-62.
int32_t reduce_large(double x, DoubleDouble* r) {
    const uint64_t bits = dd_bits_of(x);
    const uint64_t m = (bits & kMantissaMask) | (1ULL << 52);
    const int32_t e = static_cast<int32_t>((bits & kExponentMask) >> 52) - 1075;
    const int32_t first = e - 2 < 0 ? 0 : (e - 2) / 32;
    constexpr int32_t kWords = 7;
    constexpr int32_t kLimbs = kWords + 2;

    // v: words first .. first+6 of 2/pi as one integer, least significant limb first.
    uint32_t v[kWords];
    for (int32_t i = 0; i < kWords; ++i) v[i] = kTwoOverPiWords[first + kWords - 1 - i];
    uint32_t product[kLimbs] = {};
    const uint32_t m_parts[2] = {static_cast<uint32_t>(m), static_cast<uint32_t>(m >> 32)};
    for (int32_t part = 0; part < 2; ++part) {
        uint64_t carry = 0;
        for (int32_t i = 0; i < kWords; ++i) {
            const uint64_t t = static_cast<uint64_t>(m_parts[part]) * v[i] +
                               product[i + part] + carry;
            product[i + part] = static_cast<uint32_t>(t);
            carry = t >> 32;
        }
        product[kWords + part] = static_cast<uint32_t>(carry);
    }

    // x * 2/pi = product * 2^-fraction_bits, modulo 4.
    const int32_t fraction_bits = 32 * (first + kWords) - e;
    int32_t quadrant = static_cast<int32_t>(bits_at(product, kLimbs, fraction_bits) & 3u);
    constexpr int32_t kFractionWords = 5;
    uint32_t fraction[kFractionWords];  // most significant first
    for (int32_t i = 0; i < kFractionWords; ++i) {
        fraction[i] = bits_at(product, kLimbs, fraction_bits - 32 * (i + 1));
    }
    // A fraction of one half or more belongs to the next quadrant: take 1 - fraction
    // (two's complement of the words) and a negative remainder.
    const bool upper_half = (fraction[0] & 0x80000000u) != 0;
    if (upper_half) {
        quadrant = (quadrant + 1) & 3;
        uint64_t carry = 1;
        for (int32_t i = kFractionWords - 1; i >= 0; --i) {
            const uint64_t t = static_cast<uint64_t>(~fraction[i]) + carry;
            fraction[i] = static_cast<uint32_t>(t);
            carry = t >> 32;
        }
    }
    // Each word is exact as a double; sum them from the smallest.
    DoubleDouble f{0.0, 0.0};
    for (int32_t i = kFractionWords - 1; i >= 0; --i) {
        const double word = static_cast<double>(fraction[i]) * power_of_two(-32 * (i + 1));
        f = dd_add_double(f, word);
    }
    DoubleDouble reduced = dd_mul(f, kHalfPi);
    if (upper_half) reduced = dd_negate(reduced);
    if (x < 0.0) {
        reduced = dd_negate(reduced);
        quadrant = (4 - quadrant) & 3;
    }
    *r = reduced;
    return quadrant;
}

int32_t reduce_by_half_pi(double x, DoubleDouble* r) {
    const double ax = magnitude(x);
    if (ax <= kQuarterPi.hi) {
        *r = DoubleDouble{x, 0.0};
        return 0;
    }
    if (ax >= kCodyWaiteLimit) return reduce_large(x, r);
    const double n = (x * kTwoOverPi + kRoundingShift) - kRoundingShift;
    // n * part1..3 are exact; the differences are kept as exact sums.
    const DoubleDouble d1 = dd_two_sum(x, -(n * kHalfPiPart1));
    const DoubleDouble d2 = dd_two_sum(d1.hi, -(n * kHalfPiPart2));
    const DoubleDouble d3 = dd_two_sum(d2.hi, -(n * kHalfPiPart3));
    const double tail = ((d1.lo + d2.lo) + d3.lo) - n * kHalfPiPart4;
    *r = dd_two_sum(d3.hi, tail);
    const int32_t quadrant = static_cast<int32_t>(n) % 4;
    return quadrant < 0 ? quadrant + 4 : quadrant;
}

// sin r and cos r for |r| <= pi/4 + a hair, in double-double.
void sine_cosine(DoubleDouble r, DoubleDouble* sine, DoubleDouble* cosine) {
    const DoubleDouble z = dd_mul(r, r);
    *sine = dd_mul(r, dd_polynomial(kSineCoefficients, kSineTerms, z));
    *cosine = dd_polynomial(kCosineCoefficients, kCosineTerms, z);
}

// Below this magnitude sin x and tan x round to x and cos x to 1.
constexpr double kTinyAngle = 0x1p-27;

// ---------------------------------------------------------------------------------
// Logarithm: x = 2^k f with sqrt(1/2) <= f < sqrt(2); ln f = 2 atanh(s) with
// s = (f - 1)/(f + 1), |s| <= 0.1716, = 2s (1 + s^2/3 + s^4/5 + ... + s^24/25), the
// first omitted term below 2^-70.  The terms from s^4/5 on are below 2^-12 of the sum
// and are summed in double, the rest in double-double.  ln x comes back as a
// double-double, within about 2^-70 relative.
DoubleDouble natural_log(double x) {
    int32_t k = 0;
    if ((dd_bits_of(x) & kExponentMask) == 0) {  // subnormal
        x *= 0x1p54;
        k = -54;
    }
    const uint64_t bits = dd_bits_of(x);
    k += static_cast<int32_t>((bits & kExponentMask) >> 52) - 1023;
    double f = dd_from_bits((bits & kMantissaMask) | 0x3ff0000000000000ULL);
    if (f >= kSqrtTwo) {
        f *= 0.5;
        k += 1;
    }
    const double g = f - 1.0;  // exact
    // s = g / (f + 1) as a double-double: the quotient from one reciprocal, corrected by
    // the exact remainder.
    const DoubleDouble denominator = dd_two_sum(f, 1.0);
    const double reciprocal = 1.0 / denominator.hi;
    const double s_hi = g * reciprocal;
    const DoubleDouble p = dd_two_prod(s_hi, denominator.hi);
    const double remainder = ((g - p.hi) - p.lo) - s_hi * denominator.lo;
    const DoubleDouble s = dd_fast_two_sum(s_hi, remainder * reciprocal);
    const DoubleDouble z = dd_mul(s, s);
    // tail = 1/5 + z/7 + ... + z^10/25, in powers of z^2 for a shorter chain.
    const double z1 = z.hi;
    const double z2 = z1 * z1;
    const double even = 0x1.999999999999ap-3 +         // 1/5
                        z2 * (0x1.c71c71c71c71cp-4 +   // 1/9
                        z2 * (0x1.3b13b13b13b14p-4 +   // 1/13
                        z2 * (0x1.e1e1e1e1e1e1ep-5 +   // 1/17
                        z2 * (0x1.8618618618618p-5 +   // 1/21
                        z2 * 0x1.47ae147ae147bp-5))));  // 1/25
    const double odd = 0x1.2492492492492p-3 +          // 1/7
                       z2 * (0x1.745d1745d1746p-4 +    // 1/11
                       z2 * (0x1.1111111111111p-4 +    // 1/15
                       z2 * (0x1.af286bca1af28p-5 +    // 1/19
                       z2 * 0x1.642c8590b2164p-5)));   // 1/23
    const double tail = even + z1 * odd;
    const DoubleDouble inner = dd_add_double(kOneThird, z.hi * tail);  // 1/3 + z/5 + ...
    const DoubleDouble series = dd_add_double(dd_mul(z, inner), 1.0);
    const DoubleDouble ln_f = dd_mul(s, series);
    const double kf = static_cast<double>(k);
    DoubleDouble sum = dd_two_sum(kf * kLn2High, 2.0 * ln_f.hi);
    sum.lo += 2.0 * ln_f.lo + kf * kLn2Low;
    return dd_two_sum(sum.hi, sum.lo);
}

// Logarithm of the special arguments: zero, negative, infinite or NaN.
double log_of_special(double x) {
    if (is_nan(x)) return x + x;
    if (x == 0.0) return -kInfinity;
    if (x < 0.0) return kNaN;
    return x;  // +inf
}

bool log_is_special(double x) { return !(x > 0.0) || x == kInfinity; }

// ---------------------------------------------------------------------------------
// atan t for 0 <= t <= 1 (a double-double): with c = j/8 the nearest eighth,
// atan t = atan c + atan u, u = (t - c)/(1 + t c), |u| <= 1/16.
DoubleDouble arctan_unit(DoubleDouble t) {
    const int32_t j = static_cast<int32_t>(t.hi * 8.0 + 0.5);
    const double c = static_cast<double>(j) * 0.125;
    const DoubleDouble numerator = dd_add_double(t, -c);
    const DoubleDouble denominator = dd_add_double(dd_mul_double(t, c), 1.0);
    const DoubleDouble u = dd_div(numerator, denominator);
    const DoubleDouble z = dd_mul(u, u);
    const DoubleDouble atan_u = dd_mul(u, dd_polynomial(kArctanCoefficients, kArctanTerms, z));
    return dd_add(kArctanOfEighths[j], atan_u);
}

// Reduces x by multiples of pi/2 and gives sine and cosine of the remainder r; returns
// the quadrant (the multiple, modulo 4).
int32_t reduced_sine_cosine(double x, DoubleDouble* s, DoubleDouble* c) {
    DoubleDouble r{0.0, 0.0};
    const int32_t quadrant = reduce_by_half_pi(x, &r);
    sine_cosine(r, s, c);
    return quadrant;
}

}  // namespace

double kor_sin(double x) {
    if (is_nan(x)) return x + x;
    if (magnitude(x) == kInfinity) return kNaN;
    if (magnitude(x) < kTinyAngle) return x;
    DoubleDouble s{0.0, 0.0};
    DoubleDouble c{0.0, 0.0};
    const int32_t quadrant = reduced_sine_cosine(x, &s, &c);
    switch (quadrant) {
        case 0: return s.hi;
        case 1: return c.hi;
        case 2: return -s.hi;
        default: return -c.hi;
    }
}

double kor_cos(double x) {
    if (is_nan(x)) return x + x;
    if (magnitude(x) == kInfinity) return kNaN;
    if (magnitude(x) < kTinyAngle) return 1.0;
    DoubleDouble s{0.0, 0.0};
    DoubleDouble c{0.0, 0.0};
    const int32_t quadrant = reduced_sine_cosine(x, &s, &c);
    switch (quadrant) {
        case 0: return c.hi;
        case 1: return -s.hi;
        case 2: return -c.hi;
        default: return s.hi;
    }
}

double kor_tan(double x) {
    if (is_nan(x)) return x + x;
    if (magnitude(x) == kInfinity) return kNaN;
    if (magnitude(x) < kTinyAngle) return x;
    DoubleDouble s{0.0, 0.0};
    DoubleDouble c{0.0, 0.0};
    const int32_t quadrant = reduced_sine_cosine(x, &s, &c);
    // Even quadrants: sin r / cos r; odd: -cos r / sin r (r is never 0 there).
    if (quadrant % 2 == 0) return dd_div(s, c).hi;
    return -dd_div(c, s).hi;
}

double kor_atan2(double y, double x) {
    if (is_nan(x) || is_nan(y)) return x + y;
    const bool y_negative = dd_bits_of(y) >> 63 != 0;
    const bool x_negative = dd_bits_of(x) >> 63 != 0;
    const double ay = magnitude(y);
    const double ax = magnitude(x);
    double angle = 0.0;  // the angle for |y|; the sign of y is applied at the end
    if (ay == 0.0) {
        angle = x_negative ? kPi.hi : 0.0;
    } else if (ax == 0.0) {
        angle = kHalfPi.hi;
    } else if (ax == kInfinity) {
        if (ay == kInfinity) {
            angle = x_negative ? dd_add(kPi, dd_negate(kQuarterPi)).hi : kQuarterPi.hi;
        } else {
            angle = x_negative ? kPi.hi : 0.0;
        }
    } else if (ay == kInfinity) {
        angle = kHalfPi.hi;
    } else {
        // atan of the smaller over the larger magnitude, in [0, pi/4].
        const bool steep = ay > ax;
        const double small = steep ? ax : ay;
        const double large = steep ? ay : ax;
        const int32_t large_exponent = binary_exponent(large);
        DoubleDouble a{0.0, 0.0};
        if (large_exponent - binary_exponent(small) > 60) {
            // atan q = q (1 - q^2/3 ...) rounds to q itself; the quotient is rounded once.
            a = DoubleDouble{small / large, 0.0};
        } else {
            // Scale both to near 1 (exactly) so the quotient's remainder is exact.
            const double num = scale_by_power_of_two(small, -large_exponent);
            const double den = scale_by_power_of_two(large, -large_exponent);
            a = arctan_unit(dd_div(DoubleDouble{num, 0.0}, DoubleDouble{den, 0.0}));
        }
        DoubleDouble result = a;
        if (steep) {
            result = x_negative ? dd_add(kHalfPi, a) : dd_add(kHalfPi, dd_negate(a));
        } else if (x_negative) {
            result = dd_add(kPi, dd_negate(a));
        }
        angle = result.hi;
    }
    return y_negative ? -angle : angle;
}

double kor_log(double x) {
    if (log_is_special(x)) return log_of_special(x);
    return natural_log(x).hi;
}

double kor_log10(double x) {
    if (log_is_special(x)) return log_of_special(x);
    return dd_mul(natural_log(x), kInverseLn10).hi;
}

double kor_exp10(double x) {
    if (is_nan(x)) return x + x;
    // Far outside the range of doubles (the scaling below would not reach).
    if (x > 400.0) return kInfinity;
    if (x < -400.0) return 0.0;
    const double n = (x + kRoundingShift) - kRoundingShift;
    if (n == x && magnitude(x) <= kLargestExactPowerOfTen) {
        const int32_t k = static_cast<int32_t>(x);
        return k >= 0 ? kExactPowersOfTen[k] : 1.0 / kExactPowersOfTen[-k];
    }
    // 10^x = e^t, t = x ln 10 = k ln 2 + r, |r| <= ln2/2 (a hair more).
    const DoubleDouble t = dd_mul_double(kLn10, x);
    const double kf = (t.hi * kInverseLn2 + kRoundingShift) - kRoundingShift;
    DoubleDouble r = dd_two_sum(t.hi, -(kf * kLn2High));  // k * kLn2High is exact
    r = dd_two_sum(r.hi, r.lo + (t.lo - kf * kLn2Low));
    const DoubleDouble e = dd_polynomial(kExpCoefficients, kExpTerms, r);
    return scale_by_power_of_two(e.hi, static_cast<int32_t>(kf));
}

}  // namespace korcurve
