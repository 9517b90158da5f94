// Sizes of work blocks, checked against the address range: a block whose byte count
// does not fit a size_t is refused by its caller, never wrapped to a small size.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korcurve {

// *bytes = items * item_bytes + extra_bytes when that fits a size_t (returns true);
// false, with *bytes untouched, when it does not.  item_bytes must not be 0.
inline bool checked_bytes(uint64_t items, uint64_t item_bytes, uint64_t extra_bytes, size_t* bytes) {
    const uint64_t largest = static_cast<uint64_t>(SIZE_MAX);
    if (extra_bytes > largest || items > (largest - extra_bytes) / item_bytes) return false;
    *bytes = static_cast<size_t>(items * item_bytes + extra_bytes);
    return true;
}

}  // namespace korcurve
