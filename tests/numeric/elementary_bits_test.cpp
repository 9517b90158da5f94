// The same bits on every build: each function's results over a fixed set of inputs,
// folded into one hash per function and compared with the value the 64-bit build
// gives.  The inputs are made from bit patterns of a fixed generator, so the 32-bit
// build (and any other target with IEEE doubles) sees exactly the same arguments; a
// difference in any last bit of any result changes the hash.
#include <cmath>
#include <cstdint>

#include "numeric/elementary.h"
#include "numeric_support.h"

using namespace korcurve;

namespace {

using numtest::ResultHash;
using numtest::Stream;

// A double with a random mantissa, a binary exponent in [lo_exp, hi_exp] and a random
// sign when is_signed, built from its bit pattern.
double patterned(Stream* stream, int lo_exp, int hi_exp, bool is_signed) {
    const uint64_t span = static_cast<uint64_t>(hi_exp - lo_exp + 1);
    const uint64_t field = static_cast<uint64_t>(lo_exp + 1023) + stream->next() % span;
    uint64_t bits = (field << 52) | (stream->next() & 0x000fffffffffffffULL);
    if (is_signed && (stream->next() & 1u) != 0) bits |= 0x8000000000000000ULL;
    return numtest::from_bits(bits);
}

constexpr int kInputs = 200000;
const double kSpecials[] = {0.0, -0.0, 1.0, -1.0, 0x1p-1074, 1e-300, 0.5, 10.0, 1e22,
                            1e300, 1.6e6, -1.6e6, 3.141592653589793, 1.5707963267948966,
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::max()};

uint64_t hash_of_unary(double (*f)(double), int lo_exp, int hi_exp, bool is_signed,
                       uint64_t seed) {
    ResultHash hash;
    for (double x : kSpecials) hash.add(f(x));
    Stream stream{seed};
    for (int i = 0; i < kInputs; ++i) hash.add(f(patterned(&stream, lo_exp, hi_exp, is_signed)));
    return hash.value;
}

// Results of the 64-bit build (x86-64, SSE2 doubles).
struct Recorded {
    const char* name;
    uint64_t hash;
};

TEST(ElementaryBits, SameResultsOnEveryBuild) {
    const uint64_t sin_hash = hash_of_unary(kor_sin, -40, 40, true, 101);
    const uint64_t sin_large_hash = hash_of_unary(kor_sin, 20, 1023, true, 102);
    const uint64_t cos_hash = hash_of_unary(kor_cos, -40, 40, true, 103);
    const uint64_t cos_large_hash = hash_of_unary(kor_cos, 20, 1023, true, 104);
    const uint64_t tan_hash = hash_of_unary(kor_tan, -40, 40, true, 105);
    const uint64_t tan_large_hash = hash_of_unary(kor_tan, 20, 1023, true, 106);
    const uint64_t log_hash = hash_of_unary(kor_log, -1022, 1023, false, 107);
    const uint64_t log_near_one_hash = hash_of_unary(kor_log, -1, 0, false, 108);
    const uint64_t log10_hash = hash_of_unary(kor_log10, -1022, 1023, false, 109);
    const uint64_t exp10_hash = hash_of_unary(kor_exp10, -40, 8, true, 110);

    ResultHash atan2_hash;
    for (double y : kSpecials) {
        for (double x : kSpecials) atan2_hash.add(kor_atan2(y, x));
    }
    Stream stream{111};
    for (int i = 0; i < kInputs; ++i) {
        const double y = patterned(&stream, -30, 30, true);
        const double x = patterned(&stream, -30, 30, true);
        atan2_hash.add(kor_atan2(y, x));
    }

    const Recorded recorded[] = {
        {"sin", 0xc96bf3e8eed68742ULL},       {"sin large", 0x1688485ce983debcULL},
        {"cos", 0x4178b74da9d3ab43ULL},       {"cos large", 0xa6afc436da79dd86ULL},
        {"tan", 0xa3eaa92d2f7ebdc0ULL},       {"tan large", 0x3c1a7141b16f23e3ULL},
        {"log", 0x201bea049935fc26ULL},       {"log near 1", 0xd147e8155e3e6fe2ULL},
        {"log10", 0x58a6117f646d2b07ULL},     {"exp10", 0xdf5232807e6e5dd0ULL},
        {"atan2", 0xe1287ae1536f0ce6ULL},
    };
    const uint64_t computed[] = {sin_hash,   sin_large_hash, cos_hash,          cos_large_hash,
                                 tan_hash,   tan_large_hash, log_hash,          log_near_one_hash,
                                 log10_hash, exp10_hash,     atan2_hash.value};
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(computed[i], recorded[i].hash)
            << recorded[i].name << ": 0x" << std::hex << computed[i] << "ULL";
    }
}

}  // namespace
