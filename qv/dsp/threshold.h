#pragma once
// Clamping a signal at a level from below (QV_Effect_Gtzero) or from above
// (QV_Effect_Ltzero); with the level 0 they keep the positive or the negative half.
#include <cstdint>

#include "qv/core/api.h"
#include "qv/core/options.h"
#include "qv/dsp/buffer.h"
#include "qv/dsp/effect.h"

// The fields and options both clamps share.
class QV_Effect_Threshold : public QV_Effect {
public:
    QV_Buffer* input = nullptr;
    QV_Buffer* output = nullptr;
    int32_t level = 0;  // Q30 sample value

    static QV_value m_i(QV_Effect_Threshold* self, QV_value arg);
    static QV_value m_o(QV_Effect_Threshold* self, QV_value arg);
    static QV_value m_l(QV_Effect_Threshold* self, QV_value arg);
};

// out = in where in > level, else level.
class QV_Effect_Gtzero : public QV_Effect_Threshold {
public:
    void process() override;
};

// out = in where in < level, else level.
class QV_Effect_Ltzero : public QV_Effect_Threshold {
public:
    void process() override;
};

QV_API extern const QV_option QV_Effect_Gtzero_options[];
QV_API extern const QV_option QV_Effect_Ltzero_options[];
