#include "plugin/process.h"

#include <cstring>

#include "plugin/application.h"
#include "plugin/samples.h"
#include "qv/core/command.h"
#include "qv/dsp/buffer.h"
#include "qv/dsp/soundpipe.h"

namespace {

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
