#pragma once
// Moving samples between buffers: clearing one, copying one into another.
#include <cstdint>

#include "qv/core/api.h"
#include "qv/core/options.h"
#include "qv/dsp/buffer.h"
#include "qv/dsp/effect.h"

// Writes zeros to its output, whatever the mode.
class QV_Effect_Zero : public QV_Effect {
public:
    QV_Buffer* output = nullptr;

    void process() override;

    static QV_value m_o(QV_Effect_Zero* self, QV_value arg);
};

// Combines in[j * inputStride] into out[j * outputStride] by the mode.
class QV_Effect_Copy : public QV_Effect {
public:
    QV_Buffer* input = nullptr;
    QV_Buffer* output = nullptr;
    int32_t inputStride = 1;   // refused unless positive
    int32_t outputStride = 1;  // refused unless positive

    void process() override;
    QV_Buffer* source() const override { return input; }
    QV_Buffer* target() const override { return output; }
    bool copiesSourceToTarget() const override { return mode == QV_MODE_SET && inputStride == 1 && outputStride == 1; }

    // How many samples one run moves: the input length over its stride, but no more
    // than the output holds at its stride.
    static int32_t count(int32_t inputLength, int32_t inputStride, int32_t outputLength,
                         int32_t outputStride);

    static QV_value m_i(QV_Effect_Copy* self, QV_value arg);
    static QV_value m_o(QV_Effect_Copy* self, QV_value arg);
    static QV_value m_is(QV_Effect_Copy* self, QV_value arg);
    static QV_value m_os(QV_Effect_Copy* self, QV_value arg);
};

QV_API extern const QV_option QV_Effect_Zero_options[];
QV_API extern const QV_option QV_Effect_Copy_options[];
