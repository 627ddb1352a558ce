/*
 * Combines one sample stream with a second operand, either another buffer or a constant, and
 * merges each result into the output through the effect's mode. Both process() methods go through
 * runOperator, which settles mode and operator once per block and leaves a plain loop in
 * operKernel. The two effects share that path and differ only in the operand type and in the add
 * and div variants they pass.
 */
#include "qv/dsp/oper.h"

#include <cmath>
#include <cstring>

#include "qv/dsp/fixed.h"
#include "qv/dsp/mode.h"

const char* const QV_operator_names[QV_OPER_COUNT] = {"add", "sub", "mul", "div"};

namespace {

// The operators on Q30 samples a and b (Koef's b is its constant k). Oper's add
// saturates where Koef's wraps; for div, Oper counts zero as non-negative and Koef as
// negative.
struct AddSaturating {
    static int32_t apply(int32_t a, int32_t b) { return QV_saturate(static_cast<int64_t>(a) + b); }
};
struct AddWrapping {
    static int32_t apply(int32_t a, int32_t b) { return QV_wrap(QV_word32(a) + QV_word32(b)); }
};
struct Sub {
    static int32_t apply(int32_t a, int32_t b) { return QV_wrap(QV_word32(a) - QV_word32(b)); }
};
struct Mul {
    // The product can need 63 bits, so it is formed in 64 before the shift. A factor of 2 (b =
    // 2^25) on a = 2^30 gives 2^31, which is held at 2^31 - 1. The shift rounds down: a = -1, b =
    // 1 gives -1, not 0.
    static int32_t apply(int32_t a, int32_t b) { return QV_saturate((static_cast<int64_t>(a) * b) >> 24); }
};
template <bool zeroIsNegative>
struct Div {
    static int32_t apply(int32_t a, int32_t b)
    {
        // The sign given to zero matters because the added ones keep the quotient of a = 0 from
        // vanishing: with b = 5 it is 2^24 / 6 = 2796202, positive in Oper and negative in Koef.
        const bool negativeA = zeroIsNegative ? a <= 0 : a < 0;
        const bool negativeB = zeroIsNegative ? b <= 0 : b < 0;
        // Widened before negating, since -2^31 has no positive counterpart in 32 bits.
        const int64_t magnitudeA = negativeA ? -static_cast<int64_t>(a) : a;
        const int64_t magnitudeB = negativeB ? -static_cast<int64_t>(b) : b;
        // The added one in the divisor rules out division by zero; equal magnitudes give exactly
        // 2^24.
        const int64_t quotient = ((magnitudeA + 1) << 24) / (magnitudeB + 1);
        return QV_saturate(negativeA != negativeB ? -quotient : quotient);
    }
};

// The second operand: a buffer's samples, or one constant for every sample.
struct Samples {
    const int32_t* b;
    int32_t operator[](int32_t j) const { return b[j]; }
};
struct Constant {
    int32_t k;
    int32_t operator[](int32_t) const { return k; }
};

// out[j] = combine(out[j], Op(a[j], b[j])), Q30.
template <class M, class Op, class B>
void operKernel(int32_t* out, const int32_t* a, B b, int32_t n)
{
    // Index j is read from all operands before it is written, so the output may be the same buffer
    // as an input.
    for (int32_t j = 0; j < n; ++j) out[j] = M::combine(out[j], Op::apply(a[j], b[j]));
}

// Calls kernel(Op{}) with the operator of the given index, from the set of one class.
template <class Add, class DivOp, class Kernel>
void withOperator(int32_t oper, Kernel&& kernel)
{
    switch (oper) {
    case QV_OPER_SUB: kernel(Sub{}); break;
    case QV_OPER_MUL: kernel(Mul{}); break;
    case QV_OPER_DIV: kernel(DivOp{}); break;
    // Takes add as well as any index outside the enumeration.
    default: kernel(Add{}); break;
    }
}

template <class Add, class DivOp, class B>
void runOperator(int32_t mode, int32_t oper, int32_t* out, const int32_t* a, B b, int32_t n)
{
    QV_with_mode(mode, [&](auto m) {
        withOperator<Add, DivOp>(oper, [&](auto op) { operKernel<decltype(m), decltype(op)>(out, a, b, n); });
    });
}

// Unknown text leaves the operator as it was. Only indices 0 to 3 are stored here, which the name
// lookup at the end depends on.
QV_value operatorOption(int32_t& oper, const QV_value& arg)
{
    if (arg.kind == QV_KIND_TEXT && arg.value.s) {
        for (int32_t o = QV_OPER_COUNT - 1; o >= 0; --o) {
            if (std::strcmp(arg.value.s, QV_operator_names[o]) == 0) {
                oper = o;
                break;
            }
        }
    }
    return QV_value::ofText(QV_operator_names[oper]);
}

}  // namespace

void QV_Effect_Oper::process()
{
    if (!input1 || !input2 || !output) return;
    int32_t* out = samples(output);
    const int32_t* b = samples(input2);
    const int32_t* a = samples(input1);
    const int32_t n = runLength({input1, input2, output});
    runOperator<AddSaturating, Div<false>>(mode, oper, out, a, Samples{b}, n);
}

QV_value QV_Effect_Oper::m_i1(QV_Effect_Oper* self, QV_value arg) { return bufferOption(self, self->input1, arg); }

QV_value QV_Effect_Oper::m_i2(QV_Effect_Oper* self, QV_value arg) { return bufferOption(self, self->input2, arg); }

QV_value QV_Effect_Oper::m_o(QV_Effect_Oper* self, QV_value arg) { return bufferOption(self, self->output, arg); }

QV_value QV_Effect_Oper::m_oper(QV_Effect_Oper* self, QV_value arg) { return operatorOption(self->oper, arg); }

void QV_Effect_Koef::process()
{
    if (!input || !output) return;
    int32_t* out = samples(output);
    const int32_t* a = samples(input);
    const int32_t n = runLength({input, output});
    runOperator<AddWrapping, Div<true>>(mode, oper, out, a, Constant{k}, n);
}

QV_value QV_Effect_Koef::m_i(QV_Effect_Koef* self, QV_value arg) { return bufferOption(self, self->input, arg); }

QV_value QV_Effect_Koef::m_o(QV_Effect_Koef* self, QV_value arg) { return bufferOption(self, self->output, arg); }

QV_value QV_Effect_Koef::m_oper(QV_Effect_Koef* self, QV_value arg) { return operatorOption(self->oper, arg); }

QV_value QV_Effect_Koef::m_k(QV_Effect_Koef* self, QV_value arg)
{
    // From 127 on the constant no longer fits in 32 bits; such arguments are refused.
    if (arg.given()) {
        const double a = arg.toReal();
        // The bound keeps the scaled value inside 32 bits and also turns away NaN, which fails the
        // comparison. An argument of 1 stores 16909320, and 63.5 stores 2^30.
        if (std::fabs(a) < 127.0) self->k = static_cast<int32_t>(std::trunc(a * 2147483648.0 / 127.0));
    }
    // Reports the scaled integer, not the argument that was given.
    return QV_value::ofInt(self->k);
}

const QV_option QV_Effect_Oper_options[] = {
    QV_FACTORY(QV_Effect_Oper),
    QV_OPTION(QV_Effect_Oper, i1),
    QV_OPTION(QV_Effect_Oper, i2),
    QV_OPTION(QV_Effect_Oper, o),
    QV_OPTION(QV_Effect_Oper, oper),
    QV_base_entry(QV_Effect_options),
};

const QV_option QV_Effect_Koef_options[] = {
    QV_FACTORY(QV_Effect_Koef),
    QV_OPTION(QV_Effect_Koef, i),
    QV_OPTION(QV_Effect_Koef, o),
    QV_OPTION(QV_Effect_Koef, oper),
    QV_OPTION(QV_Effect_Koef, k),
    QV_base_entry(QV_Effect_options),
};
