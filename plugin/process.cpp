#include "plugin/process.h"

#include <algorithm>
#include <cstring>

#include "plugin/application.h"
#include "qv/core/command.h"
#include "qv/dsp/buffer.h"
#include "qv/dsp/soundpipe.h"

namespace {

// Host floats to Q30: NaN taken as 0, clamped to ±1.0, truncated toward zero. Both are
// done on the bits (the sign kept, the magnitude at most that of 1.0) so that the loop
// has no branch.
void floatToQ30(const float* in, int32_t* out, int32_t n)
{
    constexpr uint32_t kOne = 0x3F800000u;
    constexpr uint32_t kInfinity = 0x7F800000u;
    for (int32_t i = 0; i < n; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &in[i], sizeof bits);
        const uint32_t sign = bits & 0x80000000u;
        uint32_t magnitude = bits & 0x7FFFFFFFu;
        magnitude &= static_cast<uint32_t>(magnitude > kInfinity) - 1u;
        magnitude = std::min(magnitude, kOne);
        bits = sign | magnitude;
        float x;
        std::memcpy(&x, &bits, sizeof x);
        out[i] = static_cast<int32_t>(x * 1073741824.0f);
    }
}

// Q30 to host floats, the same samples on both outputs.
void q30ToFloatPair(const int32_t* in, float* left, float* right, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        const float y = static_cast<float>(in[i]) * 9.313225746154785e-10f;
        left[i] = y;
        right[i] = y;
    }
}

constexpr float kHighestRate = 10000000.0f;

}  // namespace

void QV_process_block(QV_Application& app, const float* in, float* left, float* right,
                      int32_t frames)
{
    if (frames <= 0) return;
    QV_Soundpipe* pipe = app.pipe();
    QV_Buffer* bufI = app.buffer(QV_Application::BUF_I);
    QV_Buffer* bufO = app.buffer(QV_Application::BUF_O);
    if (!pipe || !bufI || !bufO || !bufI->main || app.blockLength <= 0) {
        std::memset(left, 0, sizeof(float) * frames);
        std::memset(right, 0, sizeof(float) * frames);
        return;
    }
    app.takeSettings();
    for (int32_t p = 0; p < frames;) {
        const int32_t remaining = frames - p;
        const int32_t n = remaining < app.blockLength ? remaining : app.blockLength;
        floatToQ30(in + p, bufI->main, n);
        pipe->setBlockLength(n);
        pipe->process();
        q30ToFloatPair(QV_Buffer::access(nullptr, bufO), left + p, right + p, n);
        p += n;
    }
}

bool QV_set_sample_rate(QV_Application& app, float rate)
{
    if (!(rate >= 1.0f && rate <= kHighestRate)) return false;
    app.sampleRate = static_cast<int32_t>(rate);
    QV_Soundpipe* pipe = app.pipe();
    if (!pipe) return true;
    for (QV_Chain_Item* i = pipe->effects.first(); i != pipe->effects.end(); i = i->next)
        QV_command("QV_Effect %o -clock %i", i->data, app.sampleRate);
    return true;
}
