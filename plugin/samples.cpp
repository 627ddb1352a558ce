#include "plugin/samples.h"

#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

// NaN and the clamp are done on the bits (the sign kept, the magnitude at most that of
// 1.0, a NaN's magnitude 0).
int32_t floatToQ30Scalar(float v)
{
    constexpr int32_t kOne = 0x3F800000;
    constexpr int32_t kInfinity = 0x7F800000;
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const uint32_t sign = bits & 0x80000000u;
    int32_t magnitude = static_cast<int32_t>(bits & 0x7FFFFFFFu);
    magnitude &= -static_cast<int32_t>(magnitude <= kInfinity);
    magnitude = magnitude < kOne ? magnitude : kOne;
    bits = sign | static_cast<uint32_t>(magnitude);
    float x;
    std::memcpy(&x, &bits, sizeof x);
    return static_cast<int32_t>(x * 1073741824.0f);
}

#if defined(__SSE2__)
// Eight at a time on a processor with AVX (asked of the processor on every call: a load
// and a test), the same operations as the four below.
__attribute__((target("avx"))) int32_t floatToQ30Eight(const float* in, int32_t* out, int32_t n)
{
    const __m256 lowest = _mm256_set1_ps(-1.0f), highest = _mm256_set1_ps(1.0f),
                 scale = _mm256_set1_ps(1073741824.0f);
    int32_t i = 0;
#pragma GCC unroll 2
    for (; i + 8 <= n; i += 8) {
        __m256 x = _mm256_loadu_ps(in + i);
        x = _mm256_and_ps(x, _mm256_cmp_ps(x, x, _CMP_ORD_Q));
        x = _mm256_min_ps(_mm256_max_ps(x, lowest), highest);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_cvttps_epi32(_mm256_mul_ps(x, scale)));
    }
    return i;
}

__attribute__((target("avx"))) int32_t q30ToFloatPairEight(const int32_t* in, float* left, float* right, int32_t n)
{
    const __m256 scale = _mm256_set1_ps(9.313225746154785e-10f);
    int32_t i = 0;
#pragma GCC unroll 2
    for (; i + 8 <= n; i += 8) {
        const __m256 y =
            _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i))), scale);
        _mm256_storeu_ps(left + i, y);
        _mm256_storeu_ps(right + i, y);
    }
    return i;
}
#endif

}  // namespace

// Four at a time where SSE2 is there: a NaN is masked to 0 and the rest clamped by the
// float minimum and maximum, which give the same integers as the scalar form (g++ does
// not vectorise the float selects itself).
void floatToQ30(const float* in, int32_t* out, int32_t n)
{
    int32_t i = 0;
#if defined(__SSE2__)
    if (__builtin_cpu_supports("avx")) i = floatToQ30Eight(in, out, n);
    const __m128 lowest = _mm_set1_ps(-1.0f), highest = _mm_set1_ps(1.0f), scale = _mm_set1_ps(1073741824.0f);
    for (; i + 4 <= n; i += 4) {
        __m128 x = _mm_loadu_ps(in + i);
        x = _mm_and_ps(x, _mm_cmpord_ps(x, x));
        x = _mm_min_ps(_mm_max_ps(x, lowest), highest);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_cvttps_epi32(_mm_mul_ps(x, scale)));
    }
#endif
    for (; i < n; ++i) out[i] = floatToQ30Scalar(in[i]);
}

// Left and right may be one buffer (the same values are written twice) but never overlap
// the input, which is the graph's.
void q30ToFloatPair(const int32_t* in, float* left, float* right, int32_t n)
{
    int32_t i = 0;
#if defined(__SSE2__)
    if (__builtin_cpu_supports("avx")) i = q30ToFloatPairEight(in, left, right, n);
#endif
    for (; i < n; ++i) {
        const float y = static_cast<float>(in[i]) * 9.313225746154785e-10f;
        left[i] = y;
        right[i] = y;
    }
}
