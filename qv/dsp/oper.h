#pragma once
// Sample arithmetic: two buffers combined sample by sample (Oper), or one buffer with a
// constant (Koef), by one of four operators, the result combined by the mode.
#include <cstdint>

#include "qv/core/api.h"
#include "qv/core/options.h"
#include "qv/dsp/buffer.h"
#include "qv/dsp/effect.h"

enum QV_operator_index : int32_t {
    QV_OPER_ADD = 0,
    QV_OPER_SUB = 1,
    QV_OPER_MUL = 2,  // b is a factor with 24 fraction bits
    QV_OPER_DIV = 3,  // (|a| + 1) * 2^24 / (|b| + 1), signed
    QV_OPER_COUNT = 4,
};

// The operator names as the oper option reads and reports them, by index.
extern const char* const QV_operator_names[QV_OPER_COUNT];

class QV_Effect_Oper : public QV_Effect {
public:
    QV_Buffer* input1 = nullptr;
    QV_Buffer* input2 = nullptr;
    QV_Buffer* output = nullptr;
    int32_t oper = QV_OPER_ADD;

    void process() override;

    static QV_value m_i1(QV_Effect_Oper* self, QV_value arg);
    static QV_value m_i2(QV_Effect_Oper* self, QV_value arg);
    static QV_value m_o(QV_Effect_Oper* self, QV_value arg);
    static QV_value m_oper(QV_Effect_Oper* self, QV_value arg);
};

class QV_Effect_Koef : public QV_Effect {
public:
    QV_Buffer* input = nullptr;
    QV_Buffer* output = nullptr;
    int32_t oper = QV_OPER_ADD;
    int32_t k = 0;  // argument * 2^31 / 127: a mul factor of argument * 128/127

    void process() override;

    static QV_value m_i(QV_Effect_Koef* self, QV_value arg);
    static QV_value m_o(QV_Effect_Koef* self, QV_value arg);
    static QV_value m_oper(QV_Effect_Koef* self, QV_value arg);
    static QV_value m_k(QV_Effect_Koef* self, QV_value arg);
};

QV_API extern const QV_option QV_Effect_Oper_options[];
QV_API extern const QV_option QV_Effect_Koef_options[];
