/*
 * Smooths the input's magnitude with a one-pole follower and combines the result into the output.
 * Options store the attack and release frequencies, which become Q31 coefficients as soon as a
 * clock is known and again when it changes. The envelope carries over from one processed block to
 * the next.
 */
#include "qv/dsp/ampdet.h"

#include <cmath>

#include "qv/dsp/convert.h"
#include "qv/dsp/fixed.h"

namespace {

// |x| on the 32-bit word: the magnitude of -2^31 stays -2^31.
inline int32_t magnitude(int32_t x)
{
    // The sign word is all ones for a negative x: -5 becomes 4 after the XOR, and subtracting all
    // ones (-1) gives 5.
    const uint32_t sign = QV_word32(x >> 31);
    return QV_wrap((QV_word32(x) ^ sign) - sign);
}

// Q30 in, Q30 magnitudes out.
void rectifyKernel(int32_t* rect, const int32_t* in, int32_t n)
{
    for (int32_t j = 0; j < n; ++j) rect[j] = magnitude(in[j]);
}

// Q30 in, Q30 envelope out, Q31 coefficients. Rising magnitudes (compared as unsigned
// words) follow with k1, falling ones with k2.
template <class M, bool Rectify>
void envelopeKernel(int32_t* out, int32_t* rect, const int32_t* in, int32_t n, int32_t& envelope,
                    int32_t k1, int32_t k2)
{
    int32_t v = envelope;
    for (int32_t j = 0; j < n; ++j) {
        // The input is read before either write, so a buffer may serve as both input and output.
        const int32_t r = magnitude(in[j]);
        if (Rectify) rect[j] = r;
        // Unsigned comparison ranks the magnitude of -2^31 as the largest value instead of the
        // smallest.
        const int32_t k = QV_word32(r) >= QV_word32(v) ? k1 : k2;
        // Moves v by the fraction k of its distance to r: from 0 towards 1000, a k of one half
        // gives about 500.
        v = QV_wrap(QV_word32(v) + QV_word32(QV_mul_q31(QV_wrap(QV_word32(r) - QV_word32(v)), k)));
        out[j] = M::combine(out[j], v);
    }
    envelope = v;
}

}  // namespace

QV_Effect_Ampdet::QV_Effect_Ampdet() { reset(); }

int32_t QV_Effect_Ampdet::coefficient(float frequency, int32_t clock)
{
    // The formula would give 0 here and freeze the envelope; full scale makes it follow almost at
    // once.
    if (frequency == 0.0f) return 2147483647;
    const double f = frequency;
    // Numerator and denominator are both halved: 1000 Hz at a clock of 48000 gives 3141.6 /
    // 27141.6, about 0.116.
    const int32_t k = QV_trunc_sat32(f * QV_PI * 2147483648.0 / (f * QV_PI + clock * 0.5));
    return k > 0 ? k : 0;
}

void QV_Effect_Ampdet::process()
{
    if (!input) return;
    int32_t* out = samples(output);
    int32_t* rect = samples(rectified);
    const int32_t* in = samples(input);
    // Absent outputs do not limit the count: they stand in as the input itself.
    const int32_t n = runLength({input, output ? output : input, rectified ? rectified : input});
    // Without an output the envelope is not advanced and keeps its last value.
    if (!out) {
        if (rect) rectifyKernel(rect, in, n);
        return;
    }
    // The mode and the rectify choice are settled once per block, outside the sample loop.
    QV_with_mode(mode, [&](auto m) {
        if (rect)
            envelopeKernel<decltype(m), true>(out, rect, in, n, envelope, k1, k2);
        else
            envelopeKernel<decltype(m), false>(out, rect, in, n, envelope, k1, k2);
    });
}

void QV_Effect_Ampdet::clockChanged()
{
    // A zero clock leaves the coefficients as they were.
    if (clock == 0) return;
    k1 = coefficient(attackFrequency, clock);
    k2 = coefficient(releaseFrequency, clock);
}

void QV_Effect_Ampdet::reset() { envelope = 0; }

QV_value QV_Effect_Ampdet::m_i(QV_Effect_Ampdet* self, QV_value arg) { return bufferOption(self, self->input, arg); }

QV_value QV_Effect_Ampdet::m_o(QV_Effect_Ampdet* self, QV_value arg) { return bufferOption(self, self->output, arg); }

QV_value QV_Effect_Ampdet::m_a(QV_Effect_Ampdet* self, QV_value arg) { return bufferOption(self, self->rectified, arg); }

QV_value QV_Effect_Ampdet::m_f1(QV_Effect_Ampdet* self, QV_value arg)
{
    if (arg.given()) {
        self->attackFrequency = arg.toReal();
        // Before a clock is set only the frequency is stored; clockChanged derives the coefficient
        // later.
        if (self->clock != 0) self->k1 = coefficient(self->attackFrequency, self->clock);
    }
    return QV_value::ofReal(self->attackFrequency);
}

QV_value QV_Effect_Ampdet::m_f2(QV_Effect_Ampdet* self, QV_value arg)
{
    if (arg.given()) {
        self->releaseFrequency = arg.toReal();
        if (self->clock != 0) self->k2 = coefficient(self->releaseFrequency, self->clock);
    }
    return QV_value::ofReal(self->releaseFrequency);
}

const QV_option QV_Effect_Ampdet_options[] = {
    QV_FACTORY(QV_Effect_Ampdet),
    QV_OPTION(QV_Effect_Ampdet, i),
    QV_OPTION(QV_Effect_Ampdet, o),
    QV_OPTION(QV_Effect_Ampdet, a),
    QV_OPTION(QV_Effect_Ampdet, f1),
    QV_OPTION(QV_Effect_Ampdet, f2),
    QV_base_entry(QV_Effect_options),
};
