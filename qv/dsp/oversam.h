#pragma once
// Eightfold oversampling: every input sample yields eight output samples, interpolated
// between neighbouring input samples with the slopes estimated at both ends.
#include <cstdint>

#include "qv/core/api.h"
#include "qv/core/options.h"
#include "qv/dsp/buffer.h"
#include "qv/dsp/effect.h"

class QV_Effect_Oversam : public QV_Effect {
public:
    static constexpr int32_t FACTOR = 8;  // the processing factor, whatever -k says

    QV_Buffer* input = nullptr;
    QV_Buffer* output = nullptr;  // its -l request is the number of output samples
    int32_t factor = 1;           // -k: stored and reported only
    int32_t y0 = 0, y1 = 0, y2 = 0;  // the last three input samples / 8; y2 the newest
    int32_t m0 = 0, m1 = 0;          // slopes per output sample at y0 and y1

    QV_Effect_Oversam();

    void process() override;
    void reset() override;

    static QV_value m_i(QV_Effect_Oversam* self, QV_value arg);
    static QV_value m_o(QV_Effect_Oversam* self, QV_value arg);
    static QV_value m_k(QV_Effect_Oversam* self, QV_value arg);
};

QV_API extern const QV_option QV_Effect_Oversam_options[];
