/*
 * Clamps one block of samples from an input buffer into an output buffer, holding it at or above a
 * level, or at or below it. Both effects share their base class's option handlers and differ only
 * in the kernel that process calls. The level is passed to the kernel by value, so one call works
 * with one level throughout.
 */
#include "qv/dsp/threshold.h"

namespace {

// Q30 in, Q30 out. Walks the block from its end, as the clamps always have.
void clampBelowKernel(int32_t* out, const int32_t* in, int32_t n, int32_t level)
{
    for (int32_t j = n - 1; j >= 0; --j) {
        const int32_t x = in[j];
        // With level 100, an input of 40 gives 100 and an input of 250 stays 250.
        out[j] = x > level ? x : level;
    }
}

void clampAboveKernel(int32_t* out, const int32_t* in, int32_t n, int32_t level)
{
    for (int32_t j = n - 1; j >= 0; --j) {
        const int32_t x = in[j];
        out[j] = x < level ? x : level;
    }
}

}  // namespace

void QV_Effect_Gtzero::process()
{
    if (!input || !output) return;
    int32_t* out = samples(output);
    const int32_t* in = samples(input);
    clampBelowKernel(out, in, runLength({input, output}), level);
}

void QV_Effect_Ltzero::process()
{
    // Until both buffers are set, the block is skipped and nothing is written.
    if (!input || !output) return;
    int32_t* out = samples(output);
    const int32_t* in = samples(input);
    clampAboveKernel(out, in, runLength({input, output}), level);
}

QV_value QV_Effect_Threshold::m_i(QV_Effect_Threshold* self, QV_value arg)
{
    return bufferOption(self, self->input, arg);
}

QV_value QV_Effect_Threshold::m_o(QV_Effect_Threshold* self, QV_value arg)
{
    return bufferOption(self, self->output, arg);
}

QV_value QV_Effect_Threshold::m_l(QV_Effect_Threshold* self, QV_value arg)
{
    // Without an argument the option only reports the level.
    if (arg.given()) self->level = arg.toInt();
    return QV_value::ofInt(self->level);
}

const QV_option QV_Effect_Gtzero_options[] = {
    QV_FACTORY(QV_Effect_Gtzero),
    QV_OPTION(QV_Effect_Threshold, i),
    QV_OPTION(QV_Effect_Threshold, o),
    QV_OPTION(QV_Effect_Threshold, l),
    QV_base_entry(QV_Effect_options),
};

const QV_option QV_Effect_Ltzero_options[] = {
    QV_FACTORY(QV_Effect_Ltzero),
    QV_OPTION(QV_Effect_Threshold, i),
    QV_OPTION(QV_Effect_Threshold, o),
    QV_OPTION(QV_Effect_Threshold, l),
    QV_base_entry(QV_Effect_options),
};
