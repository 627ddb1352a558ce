#include "qv/dsp/filters.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <typeinfo>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "qv/dsp/fixed.h"
#include "qv/dsp/mode.h"

namespace {

constexpr long double PI_EXTENDED = 3.141592653589793238462643383279502884L;
constexpr double PI = 3.141592653589793238462643383279502884;

// One step of the one-pole low-pass (s, x Q30; k unsigned Q32): s += (x - s) * k / 2^32,
// the difference saturated and the step rounded away from zero, so s reaches a constant
// input exactly and stays within the range of its input. s joins the product as its
// upper word, so the recursion is one multiply, one add and one shift.
// The signed product d * k is taken as the unsigned (d + 2^31) * k less 2^31 k (one
// 32 x 32 multiply on any target; the caller hoists kBias = 2^31 k out of its loop), and
// adding 2^32 - 1 before the shift rounds a positive step up.
inline int32_t onepoleStep(int32_t s, int32_t x, uint32_t k, int64_t kBias)
{
    const int32_t d = QV_sub_sat32(x, s);
    const uint64_t biased = static_cast<uint64_t>(static_cast<uint32_t>(d) ^ 0x80000000u) * k;
    const uint64_t up = d > 0 ? uint64_t{0xFFFFFFFF} : 0;
    // The terms are added modulo 2^64: their parts may leave the signed range, their sum
    // (s 2^32 plus the step) does not.
    const uint64_t sum = (static_cast<uint64_t>(static_cast<uint32_t>(s)) << 32) + up -
                         static_cast<uint64_t>(kBias);
    return static_cast<int32_t>(static_cast<int64_t>(biased + sum) >> 32);
}

inline int64_t onepoleBias(uint32_t k) { return static_cast<int64_t>(k) << 31; }

// High-pass, Q30: out = x - s with s just stepped, saturated. Returns the state.
int32_t hipassKernel(int32_t* out, const int32_t* in, int32_t n, uint32_t k, int32_t s)
{
    const int64_t kBias = onepoleBias(k);
    for (int32_t j = 0; j < n; ++j) {
        const int32_t x = in[j];
        s = onepoleStep(s, x, k, kBias);
        out[j] = QV_sub_sat32(x, s);
    }
    return s;
}

// Low-pass, Q30: combines s with the output by the mode. Returns the state.
template <class M>
int32_t lopassKernel(int32_t* out, const int32_t* in, int32_t n, uint32_t k, int32_t s)
{
    const int64_t kBias = onepoleBias(k);
    for (int32_t j = 0; j < n; ++j) {
        s = onepoleStep(s, in[j], k, kBias);
        out[j] = M::combine(out[j], s);
    }
    return s;
}

// Band-pass, Q30 samples, coefficients with f fraction bits (Q31 in the plain range):
// y = C2 (x - x2) + C1 y2 - 2 C0 y1 + 2 y1 - y2. The three products are summed exactly in
// one accumulator at half their scale, Q(f + 29), and rounded once to the nearest Q30
// step; what the rounding leaves (r, Q(f + 29)) goes back in through the near-unity part
// of the recursion, 2 r1 - r2, as if the history had f - 1 more bits. Without that,
// rounding errors multiplied by the recursion's gain at DC, e + g, leave a constant
// output after the input stops. x - x2 and y saturate where 32 bits would wrap.
//
// In the loop the remainders are kept offset by half a step, r + 2^(f - 2): the rounding
// half then cancels out of 2 r1 - r2 + half, the step is the accumulator's upper part and
// the remainder its lower bits. FRACTION is the fraction as a constant (the shift then
// costs nothing on the y1 chain), or 0 for c.fraction.
template <int32_t FRACTION>
struct BandpassLoop {
    int32_t c0, c1, c2;
    int32_t shift;
    int32_t half, low;
    int32_t x1, x2, y1, y2;
    int32_t r1, r2;  // in [0, 2^(f - 1)): 32 bits hold them and 2 r1 - r2

    BandpassLoop(const QV_Effect_Bapass::Coefficients& c, const QV_Effect_Bapass& state)
        : c0(c.c0), c1(c.c1), c2(c.c2), shift((FRACTION ? FRACTION : c.fraction) - 1),
          half(int32_t{1} << (shift - 1)), low((int32_t{1} << shift) - 1), x1(state.x1), x2(state.x2),
          y1(state.y1), y2(state.y2), r1(state.r1 + half), r2(state.r2 + half)
    {
    }
    void save(QV_Effect_Bapass& state) const
    {
        state.x1 = x1;
        state.x2 = x2;
        state.y1 = y1;
        state.y2 = y2;
        state.r1 = r1 - half;
        state.r2 = r2 - half;
    }
    int32_t step(int32_t x)
    {
        const int64_t feed = ((int64_t{QV_sub_sat32(x, x2)} * c2 + int64_t{y2} * c1) >> 1) + (2 * r1 - r2);
        const int64_t acc = feed - int64_t{y1} * c0;
        const int32_t y = QV_saturate((acc >> (FRACTION ? FRACTION - 1 : shift)) + 2 * int64_t{y1} - y2);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        r2 = r1;
        r1 = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(acc))) & low;
        return y;
    }
};

// The band-pass alone: combines y with the output by the mode, saturated.
template <class M, int32_t FRACTION>
void bandpassKernel(int32_t* out, const int32_t* in, int32_t n, const QV_Effect_Bapass::Coefficients& c,
                    QV_Effect_Bapass& state)
{
    BandpassLoop<FRACTION> bp(c, state);
    for (int32_t j = 0; j < n; ++j) out[j] = M::clamp(out[j], bp.step(in[j]));
    bp.save(state);
}

// The high-pass and then the band-pass from the same input into the same output, in one
// loop: the two recursions overlap. The same bits as the two kernels one after the other.
template <class M, int32_t FRACTION>
int32_t hipassBandpassKernel(int32_t* out, const int32_t* in, int32_t n, uint32_t k, int32_t s,
                             const QV_Effect_Bapass::Coefficients& c, QV_Effect_Bapass& state)
{
    BandpassLoop<FRACTION> bp(c, state);
    const int64_t kBias = onepoleBias(k);
#pragma GCC unroll 4
    for (int32_t j = 0; j < n; ++j) {
        const int32_t x = in[j];
        s = onepoleStep(s, x, k, kBias);
        out[j] = M::clamp(QV_sub_sat32(x, s), bp.step(x));
    }
    bp.save(state);
    return s;
}

// The same one pass for the plain Q31 range (0 < c0 < 2^31, 0 <= c1 < 2^31 and
// 0 <= c2 <= 2^30, as c1 is 2 c2 or 2 c2 + 1 in every design), without the
// saturations on the two recursions, for a block in which none of them would act; the
// caller runs the kernel above otherwise.
// - The one-pole: s moves towards x by at most x - s, so s and every input of the block
//   stay within their span; when the span (the caller's check) is below 2^31, no
//   difference x - s or x - x2 leaves 32 bits. The high-pass's output is then its own
//   recursion (below).
// - The band-pass keeps each output with its remainder (offset by half a step, as above)
//   in one accumulator a = y 2^30 + r at Q60; the kernel's
//   acc = (C2 (x - x2) + C1 y2) / 2 - C0 y1 + 2 r1 - r2 with y = acc / 2^30 + 2 y1 - y2 is
//   then a = (C2 (x - x2) + C1 y2) / 2 - C0 y1 + 2 a1 - a2 with y = a / 2^30 floored and r
//   its low 30 bits: one multiply, one subtraction and one shift on y's chain. The true a
//   is below 2^63 in magnitude for any 32-bit history with these coefficients (bound it
//   as ((x - x2) c2 + y2 (c1 - 2^31)) / 2 + 2 r1 - r2 + y1 (2^31 - c0)), so its sums may
//   wrap on the way. The loop gathers, off the chain, whether some y left 32
//   bits (its saturation would have acted) and then returns false having kept nothing.
//
// Natively the high-pass runs in an SSE2 register and the band-pass in the integer
// registers, its values kept sign-extended in 64 bits, so that no extension
// sits on a chain (a y that has left 32 bits is then wider; its products wrap, and the
// block is run again anyway). Its two products on the input side are one: C1 is twice C2
// before both are truncated, so C1 = 2 C2 + b with b 0 or 1 (the caller checks) and
// C2 (x - x2) + C1 y2 = C2 (x - x2 + 2 y2) + b y2.
//
// 32-bit targets have too few integer registers for a recursion with a 64-bit
// accumulator: there the band-pass runs in SSE2 registers, whose multiply is unsigned
// 32 x 32, and the high-pass in the integer ones. Each
// signed factor v is taken as v + 2^31 (its sign bit flipped) and the three products'
// biases are taken off as one constant a sample.

// The OR of the samples' magnitudes (ones' complement: -2^30 counts as 2^30 - 1), in a
// loop the compiler vectorises; with AVX2 eight at a time (asked of the processor on
// every call: a load and a test).
inline uint32_t magnitudeBits(const int32_t* in, int32_t n)
{
    uint32_t bits = 0;
#pragma GCC unroll 4
    for (int32_t j = 0; j < n; ++j) bits |= static_cast<uint32_t>(in[j] ^ (in[j] >> 31));
    return bits;
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) uint32_t magnitudeBitsEight(const int32_t* in, int32_t n)
{
    return magnitudeBits(in, n);
}
#endif

// Whether the samples, the one-pole state and the band-pass's last two inputs span less
// than 2^31. Most blocks are settled by their magnitudes: when every value is in
// [-2^30, 2^30), so is their span. Only a block with a sample at or beyond full scale
// needs the exact span.
bool spanBelow31(const int32_t* in, int32_t n, int32_t s, const QV_Effect_Bapass& state)
{
    const int32_t history[3] = {s, state.x1, state.x2};
    uint32_t bits = magnitudeBits(history, 3);
#if defined(__x86_64__) || defined(__i386__)
    bits |= __builtin_cpu_supports("avx2") ? magnitudeBitsEight(in, n) : magnitudeBits(in, n);
#else
    bits |= magnitudeBits(in, n);
#endif
    if (bits < (uint32_t{1} << 30)) return true;
    int32_t lowest = std::min({s, state.x1, state.x2}), highest = std::max({s, state.x1, state.x2});
    for (int32_t j = 0; j < n; ++j) {
        lowest = std::min(lowest, in[j]);
        highest = std::max(highest, in[j]);
    }
    return int64_t{highest} - lowest <= INT32_MAX;
}

// Runs step(j, x1, x2, older, newer) over a block, each sample with its inputs one and
// two samples back: the first two take theirs from the state, the rest from the block
// (the one pass never writes its input). The older history takes the new values, so the
// two swap roles from sample to sample and need no moves; after an odd count (the answer)
// they are left swapped.
template <class History, class Step>
bool stepThrough(const int32_t* in, int32_t n, const QV_Effect_Bapass& state, History& h1, History& h2, Step&& step)
{
    int32_t j = 0;
    if (n >= 2) {
        step(0, state.x1, state.x2, h2, h1);
        step(1, in[0], state.x1, h1, h2);
        for (j = 2; j + 1 < n; j += 2) {
            step(j, in[j - 1], in[j - 2], h2, h1);
            step(j + 1, in[j], in[j - 1], h1, h2);
        }
    }
    if (j == n) return false;
    if (n == 1)
        step(0, state.x1, state.x2, h2, h1);
    else
        step(j, in[j - 1], in[j - 2], h2, h1);
    return true;
}

// The band-pass's last two inputs after a block.
void keepInputs(QV_Effect_Bapass& state, const int32_t* in, int32_t n)
{
    state.x2 = n >= 2 ? in[n - 2] : n == 1 ? state.x1 : state.x2;
    state.x1 = n >= 1 ? in[n - 1] : state.x1;
}

constexpr int64_t HALF = int64_t{1} << 29;
constexpr uint64_t LOW = (uint64_t{1} << 30) - 1;

// The sign bit: a signed value with it flipped is v + 2^31, the unsigned multiplier's form.
constexpr uint32_t SIGN = 0x80000000u;

// A band-pass output and its remainder as the accumulator a = y 2^30 + r + half.
uint64_t accumulator(int32_t y, int32_t r) { return static_cast<uint64_t>(int64_t{y} * (int64_t{1} << 30) + r + HALF); }

// The high-pass is its own recursion in its output h = x - s: s moves by (x - s) k / 2^32
// rounded away from zero, so h' = x - s' is d (2^32 - k) / 2^32 rounded toward zero,
// d = x - s = (x - x1) + h; one multiply, one add and one shift on h's chain. The
// multiply is the unsigned 32 x 32 one: d is taken as d + 2^31 (its sign bit flipped, and
// h kept so), and adding 2^63 - 2^31 m to that product gives d m + 2^63, which is not
// negative; 2^32 - 1 more when d < 0 rounds it toward zero, and the upper word is then
// h' + 2^31. k is above 0 (m = 2^32 - k has 32 bits). Each target runs it in the
// registers its band-pass leaves free.

#if defined(__x86_64__)
// The value as it is: the compiler does not reassociate a sum across it, so a recursion's
// step adds the terms off its chain first and the one on it last.
inline uint64_t offChain(uint64_t v)
{
    asm("" : "+r"(v));
    return v;
}

inline __m128i offChain(__m128i v)
{
    asm("" : "+x"(v));
    return v;
}

// Natively in the low lane of an SSE2 register, which leaves the integer multiplier to
// the band-pass.
class HighpassLane {
public:
    // From the state s and the input before the block (any value: h is taken against it).
    HighpassLane(int32_t s, int32_t x1, uint32_t k)
        : h_(flipped(static_cast<uint32_t>(x1) - static_cast<uint32_t>(s))),
          m_(_mm_cvtsi32_si128(static_cast<int32_t>(0u - k))),
          offset_(_mm_set_epi64x(0, static_cast<int64_t>((uint64_t{1} << 63) - (uint64_t{0u - k} << 31) + 0xFFFFFFFFu)))
    {
    }
    // The output for x, x1 the input before it.
    int32_t step(int32_t x, int32_t x1)
    {
        const __m128i d = _mm_add_epi32(offChain(_mm_sub_epi32(_mm_cvtsi32_si128(x), _mm_cvtsi32_si128(x1))), h_);
        const __m128i rounding = offChain(_mm_sub_epi64(offset_, _mm_srai_epi32(d, 31)));
        h_ = _mm_srli_epi64(_mm_add_epi64(_mm_mul_epu32(d, m_), rounding), 32);
        return value();
    }
    // The state after the block, x1 its last input.
    int32_t s(int32_t x1) const { return static_cast<int32_t>(static_cast<uint32_t>(x1) - static_cast<uint32_t>(value())); }

private:
    static __m128i flipped(uint32_t v) { return _mm_cvtsi32_si128(static_cast<int32_t>(v ^ SIGN)); }
    int32_t value() const { return static_cast<int32_t>(static_cast<uint32_t>(_mm_cvtsi128_si32(h_)) ^ SIGN); }
    __m128i h_, m_, offset_;
};

template <class M, bool B>
bool hipassBandpassUnsaturated(int32_t* out, const int32_t* in, int32_t n, uint32_t k, int32_t& state_s,
                               const QV_Effect_Bapass::Coefficients& c, QV_Effect_Bapass& state)
{
    struct History {
        int64_t y;
        uint64_t a;
    };
    const uint64_t c0 = static_cast<uint64_t>(c.c0), c2 = static_cast<uint64_t>(c.c2);
    HighpassLane highpass(state_s, state.x1, k);
    History h1{state.y1, accumulator(state.y1, state.r1)}, h2{state.y2, accumulator(state.y2, state.r2)};
    // Whether every y fits in 32 bits, kept off the chain by an AND: y - 2^31 has its upper
    // 32 bits all set exactly when y is in [-2^31, 2^31), which is a in [-2^61, 2^61).
    int64_t inside = -1;
    const bool odd = stepThrough(in, n, state, h1, h2, [&](int32_t j, int32_t x1, int32_t x2, History& older, const History& newer) {
        const int64_t x = in[j];
        const int32_t hipass = highpass.step(in[j], x1);
        const uint64_t products = static_cast<uint64_t>(x - x2 + 2 * older.y) * c2 + (B ? older.y : 0);
        const uint64_t input = static_cast<uint64_t>(static_cast<int64_t>(products) >> 1);
        older.a = offChain(input - older.a) + 2 * newer.a - static_cast<uint64_t>(newer.y) * c0;
        older.y = static_cast<int64_t>(older.a) >> 30;
        inside &= older.y - (int64_t{1} << 31);
        out[j] = M::clamp(hipass, static_cast<int32_t>(older.y));
    });
    if (inside >> 32 != -1) return false;
    if (odd) std::swap(h1, h2);
    state_s = highpass.s(n > 0 ? in[n - 1] : state.x1);
    keepInputs(state, in, n);
    state.y1 = static_cast<int32_t>(h1.y);
    state.y2 = static_cast<int32_t>(h2.y);
    state.r1 = static_cast<int32_t>((h1.a & LOW) - HALF);
    state.r2 = static_cast<int32_t>((h2.a & LOW) - HALF);
    return true;
}
#elif defined(__SSE2__)
// On 32-bit targets in the integer registers (the SSE2 ones hold the band-pass), where
// the multiply's upper word is a register of its own.
class HighpassWord {
public:
    HighpassWord(int32_t s, int32_t x1, uint32_t k)
        : h_((static_cast<uint32_t>(x1) - static_cast<uint32_t>(s)) ^ SIGN), m_(0u - k),
          offset_((uint64_t{1} << 63) - (uint64_t{0u - k} << 31) + 0xFFFFFFFFu)
    {
    }
    int32_t step(int32_t x, int32_t x1)
    {
        const uint32_t d = static_cast<uint32_t>(x) - static_cast<uint32_t>(x1) + h_;
        const uint64_t rounding = offset_ - static_cast<uint32_t>(static_cast<int32_t>(d) >> 31);
        h_ = static_cast<uint32_t>((uint64_t{d} * m_ + rounding) >> 32);
        return static_cast<int32_t>(h_ ^ SIGN);
    }
    int32_t s(int32_t x1) const { return static_cast<int32_t>(static_cast<uint32_t>(x1) - (h_ ^ SIGN)); }

private:
    uint32_t h_, m_;
    uint64_t offset_;
};

// A constant the loop reads from memory at each use (a load beside a multiply costs
// nothing), so that the eight SSE2 registers of a 32-bit target are left to the
// recursion: its address is made known outside, and an SSE2 value may alias the loop's
// stores, so the compiler does not keep it in a register across them.
class InMemory {
public:
    explicit InMemory(__m128i v) : value_(v) { asm("" : : "r"(&value_) : "memory"); }
    const __m128i& operator*() const { return value_; }

private:
    __m128i value_;
};

template <class M, bool>
bool hipassBandpassUnsaturated(int32_t* out, const int32_t* in, int32_t n, uint32_t k, int32_t& state_s,
                               const QV_Effect_Bapass::Coefficients& c, QV_Effect_Bapass& state)
{
    // Each history is its accumulator in the low 64 bits of a register (the other lanes
    // kept 0), with 2^61 added (2 a1 - a2 keeps it): in [0, 2^62) exactly when y fits in 32
    // bits, and its upper part is then y + 2^31, the multiplier's form of y.
    struct History {
        __m128i a;
    };
    const InMemory sign(_mm_cvtsi32_si128(static_cast<int32_t>(SIGN)));
    const InMemory c0(_mm_cvtsi32_si128(c.c0));
    const InMemory c1(_mm_cvtsi32_si128(c.c1)), c2(_mm_cvtsi32_si128(c.c2));
    // (C2 (x - x2 + 2^31) + C1 (y2 + 2^31)) / 2 - C0 (y1 + 2^31) is the kernel's
    // (C2 (x - x2) + C1 y2) / 2 - C0 y1 plus this, which is taken off once a sample (the
    // first sum is not negative, so its halving is the logical shift).
    const InMemory biases(_mm_set_epi64x(0, static_cast<int64_t>((uint64_t{static_cast<uint32_t>(c.c1)} + static_cast<uint32_t>(c.c2)) << 30) -
                                                 static_cast<int64_t>(uint64_t{static_cast<uint32_t>(c.c0)} << 31)));
    auto history = [](int32_t y, int32_t r) {
        const uint64_t a = accumulator(y, r) + (uint64_t{1} << 61);
        return History{_mm_set_epi64x(0, static_cast<int64_t>(a))};
    };
    HighpassWord highpass(state_s, state.x1, k);
    History h1 = history(state.y1, state.r1), h2 = history(state.y2, state.r2);
    __m128i outside = _mm_setzero_si128();  // every a ORed: its upper two bits say whether one left
    const bool odd = stepThrough(in, n, state, h1, h2, [&](int32_t j, int32_t x1, int32_t x2, History& older, const History& newer) {
        const int32_t hipass = highpass.step(in[j], x1);
        // x - x2 + 2^31 is (x + 2^31) - x2.
        const __m128i dx = _mm_sub_epi32(_mm_xor_si128(_mm_cvtsi32_si128(in[j]), *sign), _mm_cvtsi32_si128(x2));
        const __m128i products = _mm_add_epi64(_mm_mul_epu32(dx, *c2), _mm_mul_epu32(_mm_srli_epi64(older.a, 30), *c1));
        const __m128i early = _mm_sub_epi64(_mm_add_epi64(_mm_srli_epi64(products, 1), _mm_add_epi64(newer.a, newer.a)),
                                            _mm_add_epi64(older.a, *biases));
        older.a = _mm_sub_epi64(early, _mm_mul_epu32(_mm_srli_epi64(newer.a, 30), *c0));
        outside = _mm_or_si128(outside, older.a);
        out[j] = M::clamp(hipass, static_cast<int32_t>(static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_epi64(older.a, 30))) ^ SIGN));
    });
    if (static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_epi64(outside, 62))) != 0) return false;
    if (odd) std::swap(h1, h2);
    state_s = highpass.s(n > 0 ? in[n - 1] : state.x1);
    keepInputs(state, in, n);
    auto keep = [](const History& h, int32_t& y, int32_t& r) {
        y = static_cast<int32_t>(static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_epi64(h.a, 30))) ^ SIGN);
        r = static_cast<int32_t>((static_cast<uint32_t>(_mm_cvtsi128_si32(h.a)) & LOW) - HALF);
    };
    keep(h1, state.y1, state.r1);
    keep(h2, state.y2, state.r2);
    return true;
}
#endif

// Runs kernel(M{}, F{}) with the mode's combine type and the fraction as a constant for
// the plain Q31 range (0 otherwise).
template <class Kernel>
void withModeAndFraction(int32_t mode, int32_t fraction, Kernel&& kernel)
{
    QV_with_mode(mode, [&](auto m) {
        if (fraction == 31)
            kernel(m, std::integral_constant<int32_t, 31>{});
        else
            kernel(m, std::integral_constant<int32_t, 0>{});
    });
}

// The analog prototype in sample units: e = fs / (2 Q w0), g = fs^2 / w0^2.
struct Prototype {
    double e;
    double g;
};

Prototype prototype(double f, double q, double fs)
{
    const double wa = 2 * PI * f * q;
    const double wb = 2 * PI * f / q;
    const double c = (wb - wa) / (wb * wa);
    const double d = 1 / (wb * wa);
    return {fs * c * 0.5, fs * d * fs};
}

// The three coefficients with the given fraction bits, when all of them fit in 32 bits;
// gain scales the band-pass's output (C2).
bool quantize(const Prototype& p, int32_t bits, double gain, QV_Effect_Bapass::Coefficients& out)
{
    const double sum = p.e + p.g;
    const double values[3] = {
        (2 * p.e + 1) / sum * std::ldexp(1.0, bits - 1),
        2 * p.e / sum * std::ldexp(1.0, bits),
        p.e / sum * std::ldexp(1.0, bits) * gain,
    };
    for (double v : values)
        if (!(std::trunc(v) >= -2147483648.0 && std::trunc(v) <= 2147483647.0)) return false;
    out.c0 = QV_wrap(QV_low32(values[0]));
    out.c1 = QV_wrap(QV_low32(values[1]));
    out.c2 = QV_wrap(QV_low32(values[2]));
    out.fraction = bits;
    return true;
}

}  // namespace

// ---- one-pole high-pass and low-pass -------------------------------------------------

uint32_t QV_Effect_Onepole::coefficient(int32_t frequency, int32_t clock, uint32_t previous)
{
    if (frequency == 0 || clock == 0) return previous;
    const long double fpi = static_cast<long double>(frequency) * PI_EXTENDED;
    return QV_low32(fpi * 4294967296.0L / (fpi + static_cast<long double>(clock) * 0.5L));
}

void QV_Effect_Onepole::clockChanged() { k = coefficient(frequency, clock, k); }

void QV_Effect_Onepole::reset() { s = 0; }

void QV_Effect_Hipass::process()
{
    if (!input || !output) return;
    int32_t* out = samples(output);
    const int32_t* in = samples(input);
    s = hipassKernel(out, in, runLength({input, output}), k, s);
}

bool QV_Effect_Hipass::processWith(QV_Effect* next)
{
    // The product's band-pass is one exactly: its type compares without the search.
    auto* bandpass = typeid(*next) == typeid(QV_Effect_Bapass) ? static_cast<QV_Effect_Bapass*>(next)
                                                                : dynamic_cast<QV_Effect_Bapass*>(next);
    if (!bandpass || !input || !output) return false;
    int32_t* out = samples(output);
    const int32_t* in = samples(input);
    const int32_t n = runLength({input, output});
    const QV_Effect_Bapass::Coefficients c = bandpass->blockCoefficients();
    const uint32_t a = k;
    const int64_t b = int64_t{c.c1} - 2 * int64_t{c.c2};
    const bool plain = a != 0 && c.fraction == 31 && c.c0 > 0 && c.c1 >= 0 && c.c2 >= 0 && c.c2 <= (1 << 30) &&
                       (b == 0 || b == 1) && spanBelow31(in, n, s, *bandpass);
    auto unsaturated = [&](auto m) {
        using M = decltype(m);
#if defined(__x86_64__)
        if (b == 1) return hipassBandpassUnsaturated<M, true>(out, in, n, a, s, c, *bandpass);
        return hipassBandpassUnsaturated<M, false>(out, in, n, a, s, c, *bandpass);
#elif defined(__SSE2__)
        return hipassBandpassUnsaturated<M, false>(out, in, n, a, s, c, *bandpass);
#else
        (void)m;
        return false;
#endif
    };
    withModeAndFraction(bandpass->mode, c.fraction, [&](auto m, auto fraction) {
        if (!plain || !unsaturated(m))
            s = hipassBandpassKernel<decltype(m), decltype(fraction)::value>(out, in, n, a, s, c, *bandpass);
    });
    return true;
}

void QV_Effect_Lopass::process()
{
    if (!input || !output) return;
    int32_t* out = samples(output);
    const int32_t* in = samples(input);
    const int32_t n = runLength({input, output});
    const uint32_t a = k;
    QV_with_mode(mode, [&](auto m) { s = lopassKernel<decltype(m)>(out, in, n, a, s); });
}

QV_value QV_Effect_Onepole::m_i(QV_Effect_Onepole* self, QV_value arg) { return bufferOption(self, self->input, arg); }

QV_value QV_Effect_Onepole::m_o(QV_Effect_Onepole* self, QV_value arg) { return bufferOption(self, self->output, arg); }

QV_value QV_Effect_Onepole::m_f(QV_Effect_Onepole* self, QV_value arg)
{
    if (arg.given()) {
        self->frequency = arg.toInt();
        self->k = coefficient(self->frequency, self->clock, self->k);
    }
    return QV_value::ofInt(self->frequency);
}

// ---- band-pass ------------------------------------------------------------------------

QV_Effect_Bapass::Coefficients QV_Effect_Bapass::design(double f, double q, int32_t clock,
                                                         const Coefficients& previous)
{
    if (q == 0.0 || q == 1.0 || f == 0.0 || clock == 0) return previous;
    const double fs = clock;
    Coefficients c;
    c.omega = QV_low32(f / fs * 4294967296.0);
    if (quantize(prototype(f, q, fs), 31, 1.0, c)) return c;
    // C0 has reached 1: keep the difference equation with fewer fraction bits, at a
    // design frequency where it is still stable. Beyond that the band-pass's gain falls
    // as the one-pole's does at low frequencies (1 / f), so that the high-pass it is
    // subtracted from keeps attenuating rather than passing the band-pass back out.
    double gain = 1.0;
    if (fs > 0 && f > HIGHEST_DESIGN_RATIO * fs) {
        gain = HIGHEST_DESIGN_RATIO * fs / f;
        f = HIGHEST_DESIGN_RATIO * fs;
        c.omega = QV_low32(HIGHEST_DESIGN_RATIO * 4294967296.0);
    }
    const Prototype p = prototype(f, q, fs);
    for (int32_t bits = 30; bits > 1; --bits)
        if (quantize(p, bits, gain, c)) return c;
    // Nothing finite to represent (an infinite frequency): keep what there was.
    return previous;
}

void QV_Effect_Bapass::redesign()
{
    const int32_t next = 1 - published_.load(std::memory_order_relaxed);
    slots_[next] = design(frequency, q, clock, coefficients());
    published_.store(next, std::memory_order_release);
}

void QV_Effect_Bapass::clockChanged() { redesign(); }

void QV_Effect_Bapass::reset() { x1 = x2 = y1 = y2 = r1 = r2 = 0; }

// A new design takes over the output and its slope as the filter's own time measures
// it: the slope y1 - y2 scales with the design frequency. That keeps both states of
// the equivalent state-variable filter, whose stored energy a change of frequency never
// raises; kept as it is, a slope built up at a high cutoff becomes a burst far beyond
// full scale at a low one.
void QV_Effect_Bapass::carryState(uint32_t omega)
{
    if (stateOmega != 0 && omega != 0 && omega != stateOmega) {
        const int64_t slope = (int64_t{y1} - y2) * omega / stateOmega;
        y2 = QV_saturate(y1 - slope);
    }
    stateOmega = omega;
}

QV_Effect_Bapass::Coefficients QV_Effect_Bapass::blockCoefficients()
{
    const Coefficients c = coefficients();
    carryState(c.omega);
    return c;
}

void QV_Effect_Bapass::process()
{
    if (!input || !output) return;
    int32_t* out = samples(output);
    const int32_t* in = samples(input);
    const int32_t n = runLength({input, output});
    const Coefficients c = blockCoefficients();
    withModeAndFraction(mode, c.fraction, [&](auto m, auto fraction) {
        bandpassKernel<decltype(m), decltype(fraction)::value>(out, in, n, c, *this);
    });
}

QV_value QV_Effect_Bapass::m_i(QV_Effect_Bapass* self, QV_value arg) { return bufferOption(self, self->input, arg); }

QV_value QV_Effect_Bapass::m_o(QV_Effect_Bapass* self, QV_value arg) { return bufferOption(self, self->output, arg); }

QV_value QV_Effect_Bapass::m_f(QV_Effect_Bapass* self, QV_value arg)
{
    if (arg.given()) {
        self->frequency = arg.toReal();
        self->redesign();
    }
    return QV_value::ofReal(self->frequency);
}

QV_value QV_Effect_Bapass::m_q(QV_Effect_Bapass* self, QV_value arg)
{
    if (arg.given()) {
        self->q = arg.toReal();
        self->redesign();
    }
    return QV_value::ofReal(self->q);
}

const QV_option QV_Effect_Hipass_options[] = {
    QV_FACTORY(QV_Effect_Hipass),
    QV_OPTION(QV_Effect_Onepole, i),
    QV_OPTION(QV_Effect_Onepole, o),
    QV_OPTION(QV_Effect_Onepole, f),
    QV_base_entry(QV_Effect_options),
};

const QV_option QV_Effect_Lopass_options[] = {
    QV_FACTORY(QV_Effect_Lopass),
    QV_OPTION(QV_Effect_Onepole, i),
    QV_OPTION(QV_Effect_Onepole, o),
    QV_OPTION(QV_Effect_Onepole, f),
    QV_base_entry(QV_Effect_options),
};

const QV_option QV_Effect_Bapass_options[] = {
    QV_FACTORY(QV_Effect_Bapass),
    QV_OPTION(QV_Effect_Bapass, i),
    QV_OPTION(QV_Effect_Bapass, o),
    QV_OPTION(QV_Effect_Bapass, f),
    QV_OPTION(QV_Effect_Bapass, q),
    QV_base_entry(QV_Effect_options),
};
