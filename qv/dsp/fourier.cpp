#include "qv/dsp/fourier.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Upper word of the signed 64-bit product: x * y / 2^32, rounded toward minus infinity.
inline uint32_t upper(int32_t x, int32_t y)
{
    return static_cast<uint32_t>(static_cast<uint64_t>((static_cast<int64_t>(x) * y) >> 32));
}

// The butterflies of both directions (Q30 values, Q31 twiddles); they differ only in how a
// and the twiddle product are scaled. Within a stage the butterflies touch disjoint pairs.
template <bool Backward>
void butterflies(int32_t* v, int32_t s, const QV_Fourier_Twiddle* w)
{
    for (int32_t j = 0; j <= s; ++j) {
        const int32_t span = int32_t{1} << j;
        for (int32_t g = (int32_t{1} << (s - j)) - 1; g >= 0; --g) {
            for (int32_t k = span - 1; k >= 0; --k) {
                int32_t* a = v + 2 * (g * 2 * span + k);
                int32_t* b = a + 2 * span;
                // k * 2^(11 - j): the angle pi * k / 2^j on the 2048-step half circle.
                const QV_Fourier_Twiddle t = w[k << (QV_FOURIER_MAX_EXPONENT - j)];
                uint32_t tr = upper(b[0], t.c) - upper(b[1], t.s);
                uint32_t ti = upper(b[0], t.s) + upper(b[1], t.c);
                uint32_t re, im;
                if constexpr (Backward) {
                    tr <<= 1;
                    ti <<= 1;
                    re = static_cast<uint32_t>(a[0]);
                    im = static_cast<uint32_t>(a[1]);
                } else {
                    re = static_cast<uint32_t>(a[0] >> 1);
                    im = static_cast<uint32_t>(a[1] >> 1);
                }
                a[0] = static_cast<int32_t>(re + tr);
                b[0] = static_cast<int32_t>(re - tr);
                a[1] = static_cast<int32_t>(im + ti);
                b[1] = static_cast<int32_t>(im - ti);
            }
        }
    }
}

QV_Fourier_Twiddle twiddleTable[QV_FOURIER_TWIDDLES];

// The history frame, oldest sample first, into the bit-reversed real parts of out.
template <bool Windowed>
void loadFrame(int32_t* out, const int32_t* ring, int32_t position, int32_t s)
{
    const int32_t n = int32_t{2} << s;
    const int32_t mask = n - 1;
    for (int32_t i = 0; i < n; ++i) {
        double x = ring[(position + i) & mask];
        if constexpr (Windowed) {
            const double sine = std::sin(kPi * i / n);
            x = x * (sine * sine);
        }
        int32_t* value = out + 2 * QV_fourier_reversed(i, s + 1);
        value[0] = static_cast<int32_t>(x);
        value[1] = 0;
    }
}

}  // namespace

const QV_Fourier_Twiddle* QV_fourier_twiddles()
{
    // The process-wide pointer to the table: null until the first call has filled it.
    static const QV_Fourier_Twiddle* const filled = [] {
        for (int32_t i = 0; i < QV_FOURIER_TWIDDLES; ++i) {
            const double angle = i * kPi / QV_FOURIER_TWIDDLES;
            twiddleTable[i].c = static_cast<int32_t>(std::cos(angle) * 2147483647.0);
            twiddleTable[i].s = static_cast<int32_t>(std::sin(angle) * 2147483647.0);
        }
        return twiddleTable;
    }();
    return filled;
}

QV_Buffer* QV_fourier_buffer(int32_t length)
{
    QV_Buffer* b = new QV_Buffer(length);
    b->options = QV_Buffer_options;
    return b;
}

int32_t QV_fourier_reversed(int32_t i, int32_t bits)
{
    uint32_t r = 0;
    for (int32_t b = 0; b < bits; ++b) r = (r << 1) | ((static_cast<uint32_t>(i) >> b) & 1u);
    return static_cast<int32_t>(r);
}

void QV_fourier_forward(int32_t* values, int32_t s, const QV_Fourier_Twiddle* w)
{
    butterflies<false>(values, s, w);
}

void QV_fourier_backward(int32_t* values, int32_t s, const QV_Fourier_Twiddle* w)
{
    butterflies<true>(values, s, w);
}

QV_Fourier_Transform::QV_Fourier_Transform()
{
    QV_fourier_twiddles();
    reset();
}

QV_Fourier_Transform::~QV_Fourier_Transform()
{
    delete history;
    delete spectrum;
}

bool QV_Fourier_Transform::resize(int32_t s)
{
    if (s < 0 || s > QV_FOURIER_MAX_EXPONENT) return false;
    const int32_t n = int32_t{2} << s;
    if (!spectrum) spectrum = QV_fourier_buffer(0);
    if (!history) history = QV_fourier_buffer(0);
    // A buffer that cannot be re-allocated keeps its old length; process() then finds
    // the lengths disagreeing with N and does nothing.
    spectrum->resize(2 * n);
    history->resize(n);
    exponent = s;
    return spectrum->length() == 2 * n && history->length() == n;
}

void QV_Fourier_Transform::process()
{
    const int32_t n = size();
    if (!n || spectrum->length() != 2 * n || history->length() != n) return;
    int32_t* out = samples(spectrum);
    if (direction == BACKWARD)
        backward(out);
    else
        forward(out);
}

void QV_Fourier_Transform::forward(int32_t* out)
{
    const int32_t* in = samples(input);
    if (!in) return;
    const int32_t count = input->length();
    const int32_t n = size();
    const int32_t mask = n - 1;
    int32_t* ring = history->main;
    // Of a block longer than the ring only its last N samples would remain.
    const int32_t first = count > n ? count - n : 0;
    int32_t position = (history->position + first) & mask;
    for (int32_t j = first; j < count; ++j) {
        ring[position] = in[j];
        position = (position + 1) & mask;
    }
    history->position = position;
    if (window == WINDOW_SIN)
        loadFrame<true>(out, ring, position, exponent);
    else
        loadFrame<false>(out, ring, position, exponent);
    QV_fourier_forward(out, exponent, QV_fourier_twiddles());
}

void QV_Fourier_Transform::backward(int32_t* out)
{
    const int32_t n = size();
    const int32_t* in = samples(input);
    if (!in || input->length() < 2 * n) return;
    for (int32_t i = 0; i < n; ++i) {
        int32_t* value = out + 2 * QV_fourier_reversed(i, exponent + 1);
        value[0] = in[2 * i];
        value[1] = in[2 * i + 1];
    }
    QV_fourier_backward(out, exponent, QV_fourier_twiddles());
}

QV_value QV_Fourier_Transform::m_i(QV_Fourier_Transform* self, QV_value arg)
{
    return bufferOption(self, self->input, arg);
}

QV_value QV_Fourier_Transform::m_w(QV_Fourier_Transform* self, QV_value)
{
    return QV_value::ofObject(self->spectrum);
}

QV_value QV_Fourier_Transform::m_d(QV_Fourier_Transform* self, QV_value arg)
{
    if (arg.kind == QV_KIND_TEXT && arg.value.s) {
        if (std::strcmp(arg.value.s, "forward") == 0) self->direction = FORWARD;
        if (std::strcmp(arg.value.s, "backward") == 0) self->direction = BACKWARD;
    }
    return QV_value::ofText(self->direction == BACKWARD ? "backward" : "forward");
}

QV_value QV_Fourier_Transform::m_win(QV_Fourier_Transform* self, QV_value arg)
{
    if (arg.kind == QV_KIND_TEXT && arg.value.s) {
        if (std::strcmp(arg.value.s, "none") == 0) self->window = WINDOW_NONE;
        if (std::strcmp(arg.value.s, "sin") == 0) self->window = WINDOW_SIN;
    }
    return QV_value::ofText(self->window == WINDOW_SIN ? "sin" : "none");
}

QV_value QV_Fourier_Transform::m_s(QV_Fourier_Transform* self, QV_value arg)
{
    // A real is not converted: its bit pattern is taken as the exponent (and is refused
    // unless it happens to be 0 .. 11).
    if (arg.given()) self->resize(arg.value.i);
    return self->spectrum ? QV_value::ofInt(self->exponent) : QV_EMPTY;
}

QV_value QV_Fourier_Transform::m_delete(QV_Fourier_Transform* self, QV_value)
{
    delete self;
    return QV_EMPTY;
}

const QV_option QV_Fourier_Transform_options[] = {
    QV_FACTORY(QV_Fourier_Transform),
    QV_OPTION(QV_Fourier_Transform, i),
    QV_OPTION(QV_Fourier_Transform, w),
    QV_OPTION(QV_Fourier_Transform, d),
    QV_OPTION(QV_Fourier_Transform, win),
    QV_OPTION(QV_Fourier_Transform, s),
    QV_OPTION(QV_Fourier_Transform, delete),
    QV_base_entry(QV_Effect_options),
};
