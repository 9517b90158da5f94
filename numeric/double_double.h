// Double-double arithmetic: a value held as the unevaluated sum hi + lo of two doubles,
// about 106 significant bits.  Every step is an exactly rounded +, - or * in a fixed
// order (no fused multiply-add), so the same inputs give the same bits on every target
// with IEEE doubles.  Nothing here allocates or fails; the exact products assume that no
// operand exceeds 2^995 in magnitude and that no partial product underflows.
#pragma once

#include <cstdint>
#include <cstring>

namespace korcurve {

struct DoubleDouble {
    double hi;
    double lo;
};

// a + b = s + e exactly, for any a and b.
inline DoubleDouble dd_two_sum(double a, double b) {
    const double s = a + b;
    const double b_part = s - a;
    const double e = (a - (s - b_part)) + (b - b_part);
    return DoubleDouble{s, e};
}

// a + b = s + e exactly, when |a| >= |b| or a is zero.
inline DoubleDouble dd_fast_two_sum(double a, double b) {
    const double s = a + b;
    const double e = b - (s - a);
    return DoubleDouble{s, e};
}

// a = hi + lo exactly, hi holding the leading 26 bits.
inline void dd_split(double a, double* hi, double* lo) {
    const double t = 134217729.0 * a;  // 2^27 + 1
    *hi = t - (t - a);
    *lo = a - *hi;
}

// a * b = p + e exactly.
inline DoubleDouble dd_two_prod(double a, double b) {
    const double p = a * b;
    double a_hi = 0.0;
    double a_lo = 0.0;
    double b_hi = 0.0;
    double b_lo = 0.0;
    dd_split(a, &a_hi, &a_lo);
    dd_split(b, &b_hi, &b_lo);
    const double e = ((a_hi * b_hi - p) + a_hi * b_lo + a_lo * b_hi) + a_lo * b_lo;
    return DoubleDouble{p, e};
}

inline DoubleDouble dd_add(DoubleDouble a, DoubleDouble b) {
    DoubleDouble s = dd_two_sum(a.hi, b.hi);
    const DoubleDouble t = dd_two_sum(a.lo, b.lo);
    s = dd_fast_two_sum(s.hi, s.lo + t.hi);
    return dd_fast_two_sum(s.hi, s.lo + t.lo);
}

inline DoubleDouble dd_add_double(DoubleDouble a, double b) {
    const DoubleDouble s = dd_two_sum(a.hi, b);
    return dd_fast_two_sum(s.hi, s.lo + a.lo);
}

inline DoubleDouble dd_negate(DoubleDouble a) { return DoubleDouble{-a.hi, -a.lo}; }

inline DoubleDouble dd_mul(DoubleDouble a, DoubleDouble b) {
    const DoubleDouble p = dd_two_prod(a.hi, b.hi);
    return dd_fast_two_sum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

inline DoubleDouble dd_mul_double(DoubleDouble a, double b) {
    const DoubleDouble p = dd_two_prod(a.hi, b);
    return dd_fast_two_sum(p.hi, p.lo + a.lo * b);
}

// a / b; b.hi must not be zero.
inline DoubleDouble dd_div(DoubleDouble a, DoubleDouble b) {
    const double q = a.hi / b.hi;
    const DoubleDouble p = dd_two_prod(q, b.hi);
    const double remainder = (((a.hi - p.hi) - p.lo) + a.lo) - q * b.lo;
    return dd_fast_two_sum(q, remainder / b.hi);
}

// The bit pattern of a double and back (exact, no arithmetic).
inline uint64_t dd_bits_of(double x) {
    uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

inline double dd_from_bits(uint64_t bits) {
    double x = 0.0;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

}  // namespace korcurve
