#include "command/stable_order.h"

#include <cstring>

namespace korcmd {
namespace {

constexpr int kDigitBits = 8;
constexpr int kDigits = 64 / kDigitBits;
constexpr int kBuckets = 1 << kDigitBits;

// An unsigned integer that orders as the double does: the sign bit set for positive
// values, every bit flipped for negative ones; -0 is taken as +0, which it equals.
uint64_t ordered_bits(double x) {
    const double value = x == 0.0 ? 0.0 : x;
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    constexpr uint64_t kSign = uint64_t{1} << 63;
    return (bits & kSign) != 0 ? ~bits : bits | kSign;
}

int digit_of(uint64_t bits, int digit) {
    return static_cast<int>((bits >> (digit * kDigitBits)) & (kBuckets - 1));
}

}  // namespace

std::vector<uint32_t> stable_order(const double* keys, size_t stride, uint32_t count) {
    std::vector<uint64_t> bits(count), bits_next(count);
    std::vector<uint32_t> order(count), order_next(count);
    std::vector<uint32_t> counts(static_cast<size_t>(kDigits) * kBuckets, 0);
    for (uint32_t i = 0; i < count; ++i) {
        bits[i] = ordered_bits(keys[static_cast<size_t>(i) * stride]);
        order[i] = i;
        for (int d = 0; d < kDigits; ++d) ++counts[static_cast<size_t>(d * kBuckets + digit_of(bits[i], d))];
    }
    // Least significant digit first; each pass is stable, so equal keys keep their order.
    for (int d = 0; d < kDigits; ++d) {
        uint32_t* bucket = counts.data() + d * kBuckets;
        if (count > 0 && bucket[digit_of(bits[0], d)] == count) continue;
        uint32_t start = 0;
        for (int b = 0; b < kBuckets; ++b) {
            const uint32_t size = bucket[b];
            bucket[b] = start;
            start += size;
        }
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t to = bucket[digit_of(bits[i], d)]++;
            bits_next[to] = bits[i];
            order_next[to] = order[i];
        }
        bits.swap(bits_next);
        order.swap(order_next);
    }
    return order;
}

}  // namespace korcmd
