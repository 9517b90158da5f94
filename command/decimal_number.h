// The quick reading of a plain decimal number, the common case of a data file's
// fields, with the same double std::from_chars gives.
//
// A number of at most 19 digits (leading zeros counted) whose digits form an integer
// m <= 2^53, with k <= 22 digits after the point and no exponent, is m / 10^k: both are exact
// doubles, and one division rounds their quotient correctly, which is what from_chars
// returns.  Anything else (an exponent, more digits, inf, nan, no digit) is left to
// from_chars.  Inline, so that the table reader and its tests compile the same code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korcmd {

// The exact powers of ten among the doubles.
inline constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                               1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
inline constexpr ptrdiff_t kMostFractionDigits = 22;
inline constexpr ptrdiff_t kMostDigits = 19;  // their integer stays below 2^64
inline constexpr uint64_t kLargestExactInteger = uint64_t(1) << 53;

// In:  the text [begin, end) from the number's first character.
// Out: the number in *value and the end of its text, as from_chars(general) reads the
//      longest number at begin; null when the text is not a plain decimal number within
//      the limits above (*value is then unchanged), so the caller reads it otherwise.
inline const char* read_plain_decimal(const char* begin, const char* end, double* value) {
    const char* p = begin;
    const bool negative = p < end && *p == '-';
    if (negative) ++p;
    uint64_t digits = 0;
    const char* whole = p;
    for (unsigned d; p < end && (d = static_cast<unsigned char>(*p) - unsigned('0')) < 10; ++p) digits = digits * 10 + d;
    const char* point = p;
    if (p < end && *p == '.') {
        ++p;
        for (unsigned d; p < end && (d = static_cast<unsigned char>(*p) - unsigned('0')) < 10; ++p) {
            digits = digits * 10 + d;
        }
    }
    const ptrdiff_t fraction = p > point ? p - point - 1 : 0;
    const ptrdiff_t count = (point - whole) + fraction;  // leading zeros included
    if (count == 0 || count > kMostDigits || fraction > kMostFractionDigits || digits > kLargestExactInteger) {
        return nullptr;
    }
    if (p < end && (*p == 'e' || *p == 'E')) return nullptr;  // an exponent may follow
    const double quotient = static_cast<double>(digits) / kExactPowersOfTen[fraction];
    *value = negative ? -quotient : quotient;
    return p;
}

}  // namespace korcmd
