// Elementwise vector kernels: AVX (chosen at run time, when the processor and the
// system support it), SSE2 (the baseline of both x86 targets) or the plain loop.
//
// Every width computes each element as the plain loop does: the same products, each
// rounded, then the same sums; there is no fused multiply-add (the AVX functions are
// compiled for "avx" alone, not "fma", and the build turns contraction off).  The
// elements are independent, so the order in which they are done does not matter.
// Arrays that overlap other than exactly take the plain loop, whose order of loads
// and stores is then what defines the result.
#include "korhost/vector_kernels.h"

#include <cstdint>
#include <string>

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__)) && \
    defined(__SSE2__)
#define KORHOST_X86_VECTORS 1
#include <immintrin.h>
#endif

namespace korhost {
namespace {

enum Width { kPlain, kSse2, kAvx };

Width widest_width() {
#ifdef KORHOST_X86_VECTORS
    // The processor's check also asks the system whether it saves the wide registers.
    static const Width width = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") ? kAvx : kSse2;
    }();
    return width;
#else
    return kPlain;
#endif
}

// The width chosen by use_vector_width; -1: the widest.
int g_chosen_width = -1;

Width usable_width() {
    return g_chosen_width < 0 ? widest_width() : static_cast<Width>(g_chosen_width);
}

Width width_for(const void* out, const void* in, int32_t n) {
    if (n < 4) return kPlain;
    const char* a = static_cast<const char*>(out);
    const char* b = static_cast<const char*>(in);
    const size_t bytes = static_cast<size_t>(n) * sizeof(double);
    if (a != b && a < b + bytes && b < a + bytes) return kPlain;
    return usable_width();
}

// The plain loops: the definition of each kernel.
void plain_axpy(double* y, const double* x, int32_t n, double a) {
    for (int32_t i = 0; i < n; ++i) y[i] += a * x[i];
}

void plain_rot(double* x, double* y, int32_t n, double c, double s) {
    for (int32_t i = 0; i < n; ++i) {
        const double t = c * x[i] + s * y[i];
        y[i] = c * y[i] - s * x[i];
        x[i] = t;
    }
}

void plain_scale(double* out, const double* in, int32_t n, double a) {
    for (int32_t i = 0; i < n; ++i) out[i] = a * in[i];
}

void plain_add_scaled(double* out, const double* x, const double* y, int32_t n, double a) {
    for (int32_t i = 0; i < n; ++i) out[i] = x[i] + a * y[i];
}

#ifdef KORHOST_X86_VECTORS

// Two-wide code; the tail of an odd length takes the plain loop.
void sse2_axpy(double* y, const double* x, int32_t n, double a) {
    const __m128d va = _mm_set1_pd(a);
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128d p0 = _mm_mul_pd(va, _mm_loadu_pd(x + i));
        const __m128d p1 = _mm_mul_pd(va, _mm_loadu_pd(x + i + 2));
        _mm_storeu_pd(y + i, _mm_add_pd(_mm_loadu_pd(y + i), p0));
        _mm_storeu_pd(y + i + 2, _mm_add_pd(_mm_loadu_pd(y + i + 2), p1));
    }
    plain_axpy(y + i, x + i, n - i, a);
}

void sse2_rot(double* x, double* y, int32_t n, double c, double s) {
    const __m128d vc = _mm_set1_pd(c);
    const __m128d vs = _mm_set1_pd(s);
    int32_t i = 0;
    for (; i + 2 <= n; i += 2) {
        const __m128d vx = _mm_loadu_pd(x + i);
        const __m128d vy = _mm_loadu_pd(y + i);
        const __m128d t = _mm_add_pd(_mm_mul_pd(vc, vx), _mm_mul_pd(vs, vy));
        _mm_storeu_pd(y + i, _mm_sub_pd(_mm_mul_pd(vc, vy), _mm_mul_pd(vs, vx)));
        _mm_storeu_pd(x + i, t);
    }
    plain_rot(x + i, y + i, n - i, c, s);
}

void sse2_scale(double* out, const double* in, int32_t n, double a) {
    const __m128d va = _mm_set1_pd(a);
    int32_t i = 0;
    for (; i + 2 <= n; i += 2) _mm_storeu_pd(out + i, _mm_mul_pd(va, _mm_loadu_pd(in + i)));
    plain_scale(out + i, in + i, n - i, a);
}

void sse2_add_scaled(double* out, const double* x, const double* y, int32_t n, double a) {
    const __m128d va = _mm_set1_pd(a);
    int32_t i = 0;
    for (; i + 2 <= n; i += 2) {
        const __m128d p = _mm_mul_pd(va, _mm_loadu_pd(y + i));
        _mm_storeu_pd(out + i, _mm_add_pd(_mm_loadu_pd(x + i), p));
    }
    plain_add_scaled(out + i, x + i, y + i, n - i, a);
}

// Four-wide code.  The compiler clears the upper halves of the wide registers
// (vzeroupper) before each of these returns: without that, the SSE2 code that runs next
// would pay for every instruction.
__attribute__((target("avx"))) void avx_axpy(double* y, const double* x, int32_t n, double a) {
    const __m256d va = _mm256_set1_pd(a);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256d p0 = _mm256_mul_pd(va, _mm256_loadu_pd(x + i));
        const __m256d p1 = _mm256_mul_pd(va, _mm256_loadu_pd(x + i + 4));
        _mm256_storeu_pd(y + i, _mm256_add_pd(_mm256_loadu_pd(y + i), p0));
        _mm256_storeu_pd(y + i + 4, _mm256_add_pd(_mm256_loadu_pd(y + i + 4), p1));
    }
    for (; i < n; ++i) y[i] += a * x[i];
}

__attribute__((target("avx"))) void avx_rot(double* x, double* y, int32_t n, double c,
                                             double s) {
    const __m256d vc = _mm256_set1_pd(c);
    const __m256d vs = _mm256_set1_pd(s);
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d vx = _mm256_loadu_pd(x + i);
        const __m256d vy = _mm256_loadu_pd(y + i);
        const __m256d t = _mm256_add_pd(_mm256_mul_pd(vc, vx), _mm256_mul_pd(vs, vy));
        _mm256_storeu_pd(y + i, _mm256_sub_pd(_mm256_mul_pd(vc, vy), _mm256_mul_pd(vs, vx)));
        _mm256_storeu_pd(x + i, t);
    }
    for (; i < n; ++i) {
        const double t = c * x[i] + s * y[i];
        y[i] = c * y[i] - s * x[i];
        x[i] = t;
    }
}

__attribute__((target("avx"))) void avx_scale(double* out, const double* in, int32_t n,
                                               double a) {
    const __m256d va = _mm256_set1_pd(a);
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        _mm256_storeu_pd(out + i, _mm256_mul_pd(va, _mm256_loadu_pd(in + i)));
    }
    for (; i < n; ++i) out[i] = a * in[i];
}

__attribute__((target("avx"))) void avx_add_scaled(double* out, const double* x,
                                                    const double* y, int32_t n, double a) {
    const __m256d va = _mm256_set1_pd(a);
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d p = _mm256_mul_pd(va, _mm256_loadu_pd(y + i));
        _mm256_storeu_pd(out + i, _mm256_add_pd(_mm256_loadu_pd(x + i), p));
    }
    for (; i < n; ++i) out[i] = x[i] + a * y[i];
}

#endif  // KORHOST_X86_VECTORS

}  // namespace

void vector_axpy(double* y, const double* x, int32_t n, double a) {
    switch (width_for(y, x, n)) {
#ifdef KORHOST_X86_VECTORS
        case kAvx:
            return avx_axpy(y, x, n, a);
        case kSse2:
            return sse2_axpy(y, x, n, a);
#endif
        default:
            return plain_axpy(y, x, n, a);
    }
}

void vector_rot(double* x, double* y, int32_t n, double c, double s) {
    switch (width_for(x, y, n)) {
#ifdef KORHOST_X86_VECTORS
        case kAvx:
            return avx_rot(x, y, n, c, s);
        case kSse2:
            return sse2_rot(x, y, n, c, s);
#endif
        default:
            return plain_rot(x, y, n, c, s);
    }
}

void vector_scale(double* out, const double* in, int32_t n, double a) {
    switch (width_for(out, in, n)) {
#ifdef KORHOST_X86_VECTORS
        case kAvx:
            return avx_scale(out, in, n, a);
        case kSse2:
            return sse2_scale(out, in, n, a);
#endif
        default:
            return plain_scale(out, in, n, a);
    }
}

void vector_add_scaled(double* out, const double* x, const double* y, int32_t n, double a) {
    Width width = width_for(out, x, n);
    if (width != kPlain) width = width_for(out, y, n);
    switch (width) {
#ifdef KORHOST_X86_VECTORS
        case kAvx:
            return avx_add_scaled(out, x, y, n, a);
        case kSse2:
            return sse2_add_scaled(out, x, y, n, a);
#endif
        default:
            return plain_add_scaled(out, x, y, n, a);
    }
}

const char* vector_kernel_width() {
    switch (usable_width()) {
        case kAvx:
            return "avx";
        case kSse2:
            return "sse2";
        default:
            return "plain";
    }
}

bool use_vector_width(const char* name) {
    if (name == nullptr) {
        g_chosen_width = -1;
        return true;
    }
    const std::string wanted = name;
    Width width;
    if (wanted == "plain") {
        width = kPlain;
    } else if (wanted == "sse2") {
        width = kSse2;
    } else if (wanted == "avx") {
        width = kAvx;
    } else {
        return false;
    }
    if (width > widest_width()) return false;
    g_chosen_width = width;
    return true;
}

}  // namespace korhost
