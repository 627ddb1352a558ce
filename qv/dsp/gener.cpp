#include "qv/dsp/gener.h"

#include <cmath>

#include "qv/dsp/convert.h"
#include "qv/dsp/soundpipe.h"

namespace {

// Q30 out: ((r mod 32768) - 16384) * 65536 for each draw r, from the end of the block.
void whiteKernel(int32_t* out, int32_t n, uint64_t& state)
{
    uint64_t z = state;
    for (int32_t j = n - 1; j >= 0; --j) {
        z = z * 22695477u + 1u;
        const int32_t r = static_cast<int32_t>((z >> 32) & 0x7fffffffu);
        out[j] = ((r & 32767) - 16384) * 65536;
    }
    state = z;
}

// Q30 out, 2^25 at the start. The decay is computed for every sample and selected, so
// that the loop does not branch on the time. The count stops at 2^31 - 1 (about 12 hours
// at 48 kHz) rather than wrap to negative times, which would restart the constant.
void expKernel(int32_t* out, int32_t n, int32_t& count, int32_t clock, double begin, double time)
{
    const double rate = clock;
    uint32_t c = static_cast<uint32_t>(count);
    for (int32_t j = 0; j < n; ++j) {
        const double t = static_cast<int32_t>(c) / rate;
        const double decay = std::exp(-(t - begin) / time);
        const double v = t <= begin ? 1.0 : decay;
        out[j] = QV_trunc_sat32(v * 33554432.0);
        c += c < 2147483647u;
    }
    count = static_cast<int32_t>(c);
}

}  // namespace

void QV_Gener_White::process()
{
    if (!output) return;
    int32_t* out = samples(output);
    whiteKernel(out, runLength({output}), pipe ? pipe->randomState : ownRandomState);
}

QV_value QV_Gener_White::m_o(QV_Gener_White* self, QV_value arg) { return bufferOption(self, self->output, arg); }

QV_Gener_Exp::QV_Gener_Exp() { reset(); }

void QV_Gener_Exp::process()
{
    // Without a clock the time is not defined: the block is left as it is and the count
    // does not run.
    if (!output || clock <= 0) return;
    int32_t* out = samples(output);
    expKernel(out, runLength({output}), count, clock, begin, time);
}

void QV_Gener_Exp::reset() { count = 0; }

QV_value QV_Gener_Exp::m_o(QV_Gener_Exp* self, QV_value arg) { return bufferOption(self, self->output, arg); }

QV_value QV_Gener_Exp::m_beg(QV_Gener_Exp* self, QV_value arg)
{
    if (arg.given()) self->begin = arg.toReal();
    return QV_value::ofReal(self->begin);
}

QV_value QV_Gener_Exp::m_time(QV_Gener_Exp* self, QV_value arg)
{
    if (arg.given()) self->time = arg.toReal();
    return QV_value::ofReal(self->time);
}

const QV_option QV_Gener_options[] = {
    QV_NO_FACTORY,
    QV_base_entry(QV_Effect_options),
};

const QV_option QV_Gener_White_options[] = {
    QV_FACTORY(QV_Gener_White),
    QV_OPTION(QV_Gener_White, o),
    QV_base_entry(QV_Gener_options),
};

const QV_option QV_Gener_Exp_options[] = {
    QV_FACTORY(QV_Gener_Exp),
    QV_OPTION(QV_Gener_Exp, beg),
    QV_OPTION(QV_Gener_Exp, time),
    QV_OPTION(QV_Gener_Exp, o),
    QV_base_entry(QV_Gener_options),
};
