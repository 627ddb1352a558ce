/*
 * Clears buffers and moves samples between them, contiguously or at strides. The option handlers
 * bind the buffers and set the strides, and process reads them afresh on each run. QV_Effect_Copy
 * takes its sample count from count(), then picks a contiguous or a strided loop, instantiated per
 * mode so that the mode is not tested for each sample.
 */
#include "qv/dsp/copy.h"

#include <cstddef>
#include <cstring>

#include "qv/dsp/mode.h"

namespace {

// Contiguous copy, Q30: out[j] = combine(out[j], in[j]).
template <class M>
void copyKernel(int32_t* out, const int32_t* in, int32_t n)
{
    for (int32_t j = 0; j < n; ++j) out[j] = M::combine(out[j], in[j]);
}

// A plain copy between two buffers (never overlapping: each has storage of its own) is
// the library's block copy, which costs less at short blocks.
template <>
void copyKernel<QV_Mode_set>(int32_t* out, const int32_t* in, int32_t n)
{
    if (n > 0) std::memcpy(out, in, sizeof(int32_t) * static_cast<size_t>(n));
}

// Strided copy, Q30: out[j * os] = combine(out[j * os], in[j * is]).
template <class M>
void stridedCopyKernel(int32_t* out, const int32_t* in, int32_t n, int32_t is, int32_t os)
{
    // The steps are widened so that j * step is computed at pointer width and not in 32 bits.
    const ptrdiff_t inStep = is, outStep = os;
    for (ptrdiff_t j = 0; j < n; ++j) out[j * outStep] = M::combine(out[j * outStep], in[j * inStep]);
}

QV_value strideOption(int32_t& stride, const QV_value& arg)
{
    // A zero or negative stride is ignored, and the reply then shows the stride still in force.
    if (arg.given() && arg.toInt() > 0) stride = arg.toInt();
    return QV_value::ofInt(stride);
}

}  // namespace

void QV_Effect_Zero::process()
{
    if (!output) return;
    int32_t* out = samples(output);
    const int32_t n = runLength({output});
    // The test keeps a negative length from turning into a huge size_t.
    if (n > 0) std::memset(out, 0, sizeof(int32_t) * static_cast<size_t>(n));
}

QV_value QV_Effect_Zero::m_o(QV_Effect_Zero* self, QV_value arg) { return bufferOption(self, self->output, arg); }

// With both lengths 10 and both strides 3, the input gives 10 / 3 = 3, rounded down, while the
// output has room at 0, 3, 6 and 9, (10 + 2) / 3 = 4, rounded up. The smaller, 3, is moved.
int32_t QV_Effect_Copy::count(int32_t inputLength, int32_t is, int32_t outputLength, int32_t os)
{
    if (inputLength <= 0 || outputLength <= 0 || is <= 0 || os <= 0) return 0;
    // Every block of a plain copy comes here: no divisions for it.
    if (is == 1 && os == 1) return inputLength < outputLength ? inputLength : outputLength;
    const int64_t fromInput = inputLength / is;
    // The sum is taken in 64 bits because a stride near the 32-bit maximum would overflow it.
    const int64_t intoOutput = (static_cast<int64_t>(outputLength) + os - 1) / os;
    return static_cast<int32_t>(fromInput < intoOutput ? fromInput : intoOutput);
}

void QV_Effect_Copy::process()
{
    if (!input || !output) return;
    const int32_t* in = samples(input);
    int32_t* out = samples(output);
    // Setting samples to themselves has no effect, and memcpy must not be given overlapping
    // ranges. The other modes still have to run in place.
    if (in == out && mode == QV_MODE_SET) return;
    const int32_t is = inputStride, os = outputStride;
    const int32_t n = count(input->length(), is, output->length(), os);
    if (is == 1 && os == 1)
        QV_with_mode(mode, [&](auto m) { copyKernel<decltype(m)>(out, in, n); });
    else
        QV_with_mode(mode, [&](auto m) { stridedCopyKernel<decltype(m)>(out, in, n, is, os); });
}

QV_value QV_Effect_Copy::m_i(QV_Effect_Copy* self, QV_value arg) { return bufferOption(self, self->input, arg); }

QV_value QV_Effect_Copy::m_o(QV_Effect_Copy* self, QV_value arg) { return bufferOption(self, self->output, arg); }

QV_value QV_Effect_Copy::m_is(QV_Effect_Copy* self, QV_value arg) { return strideOption(self->inputStride, arg); }

QV_value QV_Effect_Copy::m_os(QV_Effect_Copy* self, QV_value arg) { return strideOption(self->outputStride, arg); }

const QV_option QV_Effect_Zero_options[] = {
    QV_FACTORY(QV_Effect_Zero),
    QV_OPTION(QV_Effect_Zero, o),
    QV_base_entry(QV_Effect_options),
};

const QV_option QV_Effect_Copy_options[] = {
    QV_FACTORY(QV_Effect_Copy),
    QV_OPTION(QV_Effect_Copy, i),
    QV_OPTION(QV_Effect_Copy, o),
    QV_OPTION(QV_Effect_Copy, is),
    QV_OPTION(QV_Effect_Copy, os),
    QV_base_entry(QV_Effect_options),
};
