// An argument matrix as host_arg_matrix reports it, and the checks the entry functions
// share.  The data address is valid only until the next allocation: read it again then.
#pragma once

#include <cstdint>

#include "host/host_services.h"
#include "host/missing.h"

namespace korcurve {

struct NumericArg {
    int32_t rows = 0;
    int32_t columns = 0;
    int32_t status = 0;  // above 0: the argument is not numeric
    double* data = nullptr;
};

inline NumericArg read_numeric_arg(const MatrixArg* arg) {
    NumericArg a;
    host_arg_matrix(arg, &a.rows, &a.columns, &a.status, &a.data);
    return a;
}

// Number of elements; 0 for an empty matrix, whatever its shape or data address.
inline uint64_t element_count(const NumericArg& a) {
    if (a.rows <= 0 || a.columns <= 0 || a.data == nullptr) return 0;
    return static_cast<uint64_t>(a.rows) * static_cast<uint64_t>(a.columns);
}

inline bool has_elements(const NumericArg& a) { return element_count(a) > 0; }

inline bool any_missing(const NumericArg& a) {
    const uint64_t count = element_count(a);
    for (uint64_t i = 0; i < count; ++i) {
        if (is_missing(a.data[i])) return true;
    }
    return false;
}

}  // namespace korcurve
