// Missing values: a double whose 11 exponent bits are all ones.
#pragma once

#include <cstdint>
#include <cstring>

#include "host/host_services.h"

namespace korcurve {

inline bool is_missing(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return (bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}

// The value the host itself stores for a missing element, read from its constants record.
inline double host_missing_value() {
    double value;
    std::memcpy(&value, host_context()->constants + kMissingValueOffset, sizeof value);
    return value;
}

}  // namespace korcurve
