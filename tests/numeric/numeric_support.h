// Shared by the elementary-function tests: errors in units of the last place against a
// reference held in long double (the C library's long double functions, 11 bits more
// precise than a double), and reproducible random doubles built from bit patterns.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace numtest {

inline uint64_t bits_of(double x) {
    uint64_t b = 0;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

inline double from_bits(uint64_t b) {
    double x = 0.0;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

// The spacing of doubles at the magnitude of want (2^-1074 among the subnormals).
inline long double ulp_at(long double want) {
    const double rounded = static_cast<double>(want);
    if (rounded == 0.0 || !std::isfinite(rounded)) return 0x1p-1074L;
    const int e = std::ilogb(rounded);
    return e - 52 < -1074 ? 0x1p-1074L : std::ldexp(1.0L, e - 52);
}

// |got - want| in units of the last place of want; infinite when got is NaN or an
// infinity that want is not.
inline double ulp_error(double got, long double want) {
    if (std::isinf(got) && std::isinf(static_cast<double>(want)) &&
        std::signbit(got) == std::signbit(want)) {
        return 0.0;
    }
    if (!std::isfinite(got)) return std::numeric_limits<double>::infinity();
    return static_cast<double>(std::fabs(static_cast<long double>(got) - want) / ulp_at(want));
}

// A fixed 64-bit generator (splitmix64): the same stream on every target.
struct Stream {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1), 53 random bits.
    double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }
    double between(double lo, double hi) { return lo + (hi - lo) * unit(); }
    // Random mantissa with a binary exponent uniform in [lo_exp, hi_exp]: spreads the
    // inputs evenly over orders of magnitude.  Sign random when signed.
    double log_uniform(int lo_exp, int hi_exp, bool is_signed) {
        const uint64_t span = static_cast<uint64_t>(hi_exp - lo_exp + 1);
        const int e = lo_exp + static_cast<int>(next() % span);
        double x = std::ldexp(1.0 + unit(), e);
        if (is_signed && (next() & 1u) != 0) x = -x;
        return x;
    }
};

// Largest error seen and where: reports the worst input when a test fails.
struct WorstError {
    double error = 0.0;
    double at = 0.0;
    double at2 = 0.0;
    void record(double e, double x, double y = 0.0) {
        if (!(e <= error)) {
            error = e;
            at = x;
            at2 = y;
        }
    }
};

// FNV-1a over the eight bytes of each double, least significant first; every NaN
// counts as the same value (its payload is not part of the contract).
struct ResultHash {
    uint64_t value = 0xcbf29ce484222325ULL;
    void add(double result) {
        const uint64_t bits = std::isnan(result) ? 0x7ff8000000000000ULL : bits_of(result);
        for (int i = 0; i < 8; ++i) {
            value ^= (bits >> (8 * i)) & 0xffu;
            value *= 0x100000001b3ULL;
        }
    }
};

// The accuracy sweeps in two parts: every input and result folded into a hash, which
// must equal the native 64-bit build's, and the error of each result against the long
// double reference.  Where long double arithmetic is emulated instruction by
// instruction (a 32-bit build under qemu, KORCURVE_SWEEPS=bits), only the hash is
// taken: equal hashes mean the same bits as the native build, whose accuracy the
// native run measures.
struct Sweep {
    bool measure = !hash_only();
    ResultHash hash;

    static bool hash_only() {
        const char* mode = std::getenv("KORCURVE_SWEEPS");
        return mode != nullptr && std::string(mode) == "bits";
    }
    // One result `got` of the function at (x, y); want() gives the reference.
    template <class Want>
    void check(WorstError* worst, double got, Want want, double x, double y = 0.0) {
        hash.add(x);
        hash.add(y);
        hash.add(got);
        if (measure) worst->record(ulp_error(got, want()), x, y);
    }
    // The bound holds for every result (checked where measured).
    void expect_within(const WorstError& worst, double bound, const std::string& what) const {
        if (!measure) return;
        EXPECT_LE(worst.error, bound) << what << " at " << std::hexfloat << worst.at << ", " << worst.at2;
    }
    // The inputs and results are those of the native build.
    void expect_hash(uint64_t native) const {
        EXPECT_EQ(hash.value, native) << "inputs and results differ from the native build's: 0x" << std::hex
                                      << hash.value << "ULL";
    }
};

}  // namespace numtest
