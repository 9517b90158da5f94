// The order that sorts a column of doubles, equal values keeping their order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korcmd {

// In:  keys, count values; none may be NaN.
// Out: the positions 0 .. count-1 in the order that sorts keys ascending, equal keys
//      (-0 and +0 among them) in their given order: the permutation std::stable_sort
//      with operator< gives.
// Work: 24 bytes per key in all, the result's 4 included, and 8 KiB of counts; O(count)
//      time (a radix sort on the keys' bits, eight-bit digits, passes whose digit is
//      the same for every key left out).
std::vector<uint32_t> stable_order(const double* keys, size_t stride, uint32_t count);

}  // namespace korcmd
