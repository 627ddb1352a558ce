#include "qv/dsp/filters.h"

#include <cmath>

#include "qv/dsp/fixed.h"
#include "qv/dsp/mode.h"

namespace {

constexpr long double PI_EXTENDED = 3.141592653589793238462643383279502884L;
constexpr double PI = 3.141592653589793238462643383279502884;

// One step of the one-pole low-pass (s, x Q30; k unsigned Q32): s += (x - s) * k / 2^32,
// the signed difference biased by 2^31 into one unsigned multiply and the bias k / 2
// taken off again.
inline uint32_t onepoleStep(uint32_t s, uint32_t x, uint32_t k, uint32_t halfK)
{
    return s + (QV_mulhi_u32(x - s + 0x80000000u, k) - halfK);
}

// High-pass, Q30: out = x - s with s just stepped. Returns the state.
int32_t hipassKernel(int32_t* out, const int32_t* in, int32_t n, uint32_t k, int32_t state)
{
    const uint32_t halfK = k >> 1;
    uint32_t s = QV_word32(state);
    for (int32_t j = 0; j < n; ++j) {
        const uint32_t x = QV_word32(in[j]);
        s = onepoleStep(s, x, k, halfK);
        out[j] = QV_wrap(x - s);
    }
    return QV_wrap(s);
}

// Low-pass, Q30: combines s with the output by the mode. Returns the state.
template <class M>
int32_t lopassKernel(int32_t* out, const int32_t* in, int32_t n, uint32_t k, int32_t state)
{
    const uint32_t halfK = k >> 1;
    uint32_t s = QV_word32(state);
    for (int32_t j = 0; j < n; ++j) {
        s = onepoleStep(s, QV_word32(in[j]), k, halfK);
        out[j] = M::combine(out[j], QV_wrap(s));
    }
    return QV_wrap(s);
}

// Band-pass, Q30 samples, coefficients with c.fraction fraction bits (Q31 in the plain
// range): y = C2 (x - x2) - y2 + C1 y2 + 2 y1 - 2 C0 y1, wrapping on 32 bits.
template <class M>
void bandpassKernel(int32_t* out, const int32_t* in, int32_t n, QV_Effect_Bapass::Coefficients c,
                    int32_t* state)
{
    const int32_t c0 = c.c0, c1 = c.c1, c2 = c.c2, bits = c.fraction;
    uint32_t x1 = QV_word32(state[0]), x2 = QV_word32(state[1]);
    uint32_t y1 = QV_word32(state[2]), y2 = QV_word32(state[3]);
    for (int32_t j = 0; j < n; ++j) {
        const uint32_t x = QV_word32(in[j]);
        const uint32_t t = QV_word32(QV_mul_q(QV_wrap(x - x2), c2, bits));
        const uint32_t y = t - y2 + QV_word32(QV_mul_q(QV_wrap(y2), c1, bits)) + 2u * y1 -
                           2u * QV_word32(QV_mul_q(QV_wrap(y1), c0, bits));
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        out[j] = M::combine(out[j], QV_wrap(y));
    }
    state[0] = QV_wrap(x1);
    state[1] = QV_wrap(x2);
    state[2] = QV_wrap(y1);
    state[3] = QV_wrap(y2);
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

// The three coefficients with the given fraction bits, when all of them fit in 32 bits.
bool quantize(const Prototype& p, int32_t bits, QV_Effect_Bapass::Coefficients& out)
{
    const double sum = p.e + p.g;
    const double values[3] = {
        (2 * p.e + 1) / sum * std::ldexp(1.0, bits - 1),
        2 * p.e / sum * std::ldexp(1.0, bits),
        p.e / sum * std::ldexp(1.0, bits),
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
    if (quantize(prototype(f, q, fs), 31, c)) return c;
    // C0 has reached 1: keep the difference equation with fewer fraction bits, at a
    // design frequency where it is still stable.
    if (fs > 0 && f > HIGHEST_DESIGN_RATIO * fs) f = HIGHEST_DESIGN_RATIO * fs;
    const Prototype p = prototype(f, q, fs);
    for (int32_t bits = 30; bits > 0; --bits)
        if (quantize(p, bits, c)) return c;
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

void QV_Effect_Bapass::reset() { x1 = x2 = y1 = y2 = 0; }

void QV_Effect_Bapass::process()
{
    if (!input || !output) return;
    int32_t* out = samples(output);
    const int32_t* in = samples(input);
    const int32_t n = runLength({input, output});
    const Coefficients c = coefficients();
    int32_t state[4] = {x1, x2, y1, y2};
    QV_with_mode(mode, [&](auto m) { bandpassKernel<decltype(m)>(out, in, n, c, state); });
    x1 = state[0];
    x2 = state[1];
    y1 = state[2];
    y2 = state[3];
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
