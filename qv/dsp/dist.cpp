#include "qv/dsp/dist.h"

#include <cstdlib>

#include "qv/dsp/convert.h"

namespace {

struct KneeSettings {
    int32_t threshold;  // T, quarter-size units
    int32_t halfKnee;   // H
    int32_t rate;       // Q32: the share of the residual the bias takes per sample, 0 .. 2^31 - 1
};

// Q30 in, Q30 out; the clipping runs on the input at a quarter of its size. Asymmetric
// selects the lower bound that follows the bias and the narrow knee below it.
template <bool Asymmetric>
void distKernel(int32_t* out, const int32_t* in, int32_t n, int32_t& biasState, KneeSettings k)
{
    const int32_t t = k.threshold;
    const int32_t h = k.halfKnee;
    const int32_t upperKnee = 2 * h;
    const int32_t lowerKnee = Asymmetric ? (2 * h) >> 3 : 2 * h;
    int32_t s = biasState;
    for (int32_t j = 0; j < n; ++j) {
        const int32_t a = QV_wrap(QV_word32(in[j] >> 1) - QV_word32(s)) >> 1;
        int32_t lower = -t;
        if (Asymmetric) {
            const int32_t follow = s < t ? s : t;
            lower = follow > -t - h ? follow : -t - h;
        }
        const int32_t bounded = a < t ? a : t;
        const int32_t c = bounded > lower ? bounded : lower;
        const int32_t e = QV_wrap(QV_word32(a) - QV_word32(c));
        const int32_t d = e > 0 ? upperKnee : lowerKnee;
        const int64_t den = static_cast<int64_t>(d) + std::llabs(static_cast<int64_t>(e));
        // With no knee (softness 0) and no excess the quotient is 0/0: the sample is
        // then just c, which the product 0 over the divisor 1 gives without a branch.
        const int64_t bend = static_cast<int64_t>(d) * e / (den | static_cast<int64_t>(den == 0));
        const int32_t y = QV_wrap(QV_word32(c) + static_cast<uint32_t>(bend));
        const int64_t residual = static_cast<int64_t>(QV_wrap(QV_word32(a) - QV_word32(y))) * k.rate;
        s = QV_wrap(QV_word32(s) + static_cast<uint32_t>(residual >> 32));
        out[j] = QV_wrap(QV_word32(y) * 4u);
    }
    biasState = s;
}

}  // namespace

QV_Effect_Dist::QV_Effect_Dist()
{
    recomputeKnee();
    reset();
}

void QV_Effect_Dist::recomputeKnee()
{
    threshold = static_cast<int32_t>(ceiling * (1.0 - softness));
    halfKnee = (ceiling - threshold) / 2;
}

void QV_Effect_Dist::recomputeRate()
{
    if (clock == 0) return;
    // The follower adds at most half the residual per sample: a larger or negative rate
    // would make the bias run away and wrap.
    const int32_t r = QV_trunc_sat32(static_cast<double>(rateSetting) * 48000.0 / clock * 2147483647.0);
    rate = r > 0 ? r : 0;
}

void QV_Effect_Dist::process()
{
    if (!input || !output) return;
    int32_t* out = samples(output);
    const int32_t* in = samples(input);
    const int32_t n = runLength({input, output});
    const KneeSettings k{threshold, halfKnee, rate};
    if (flags & 1)
        distKernel<true>(out, in, n, bias, k);
    else
        distKernel<false>(out, in, n, bias, k);
}

void QV_Effect_Dist::clockChanged() { recomputeRate(); }

void QV_Effect_Dist::reset() { bias = 0; }

QV_value QV_Effect_Dist::m_i(QV_Effect_Dist* self, QV_value arg) { return bufferOption(self, self->input, arg); }

QV_value QV_Effect_Dist::m_o(QV_Effect_Dist* self, QV_value arg) { return bufferOption(self, self->output, arg); }

QV_value QV_Effect_Dist::m_d(QV_Effect_Dist* self, QV_value arg)
{
    if (arg.given()) {
        // A ceiling above 2^29 would let the output (4 * y) leave the sample word, a
        // negative one would turn the bounds over: both are held at the nearest end.
        const int32_t c = QV_trunc_sat32(static_cast<double>(arg.toReal()) * 2147483648.0);
        self->ceiling = c < 0 ? 0 : c > MAX_CEILING ? MAX_CEILING : c;
        self->recomputeKnee();
    }
    return QV_value::ofReal(static_cast<float>(self->ceiling / 2147483648.0));
}

QV_value QV_Effect_Dist::m_s(QV_Effect_Dist* self, QV_value arg)
{
    if (arg.given()) {
        // Outside 0 .. 1 the threshold passes the ceiling or turns negative; NaN keeps
        // the old softness.
        const double s = arg.toReal();
        if (s == s) self->softness = s < 0.0 ? 0.0 : s > 1.0 ? 1.0 : s;
        self->recomputeKnee();
    }
    return QV_value::ofReal(static_cast<float>(self->softness));
}

QV_value QV_Effect_Dist::m_k(QV_Effect_Dist* self, QV_value arg)
{
    if (arg.given()) {
        self->rateSetting = arg.toReal();
        self->recomputeRate();
    }
    return QV_value::ofReal(self->rateSetting);
}

QV_value QV_Effect_Dist::m_l(QV_Effect_Dist* self, QV_value arg)
{
    if (arg.given()) self->flags = arg.toInt();
    return QV_value::ofInt(self->flags);
}

const QV_option QV_Effect_Dist_options[] = {
    QV_FACTORY(QV_Effect_Dist),
    QV_OPTION(QV_Effect_Dist, i),
    QV_OPTION(QV_Effect_Dist, o),
    QV_OPTION(QV_Effect_Dist, d),
    QV_OPTION(QV_Effect_Dist, s),
    QV_OPTION(QV_Effect_Dist, k),
    QV_OPTION(QV_Effect_Dist, l),
    QV_base_entry(QV_Effect_options),
};
