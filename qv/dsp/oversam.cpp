#include "qv/dsp/oversam.h"

namespace {

struct Interpolator {
    int32_t y0, y1, y2, m0, m1;
};

// Q30 in, Q30 out at eight times the rate, two input samples late; 32-bit arithmetic
// that wraps. n output samples take ceil(n / 8) input samples; a last group shorter
// than eight still takes its input sample.
void oversampleKernel(int32_t* out, const int32_t* in, int32_t n, Interpolator& st)
{
    Interpolator s = st;
    for (int32_t i = 0, g = 0; i < n; ++g) {
        s.m0 = s.m1;
        s.y0 = s.y1;
        s.y1 = s.y2;
        s.y2 = in[g] / 8;
        s.m1 = ((s.y2 - s.y0) / 2) / 8;
        const int32_t count = n - i < 8 ? n - i : 8;
        for (int32_t a = 0; a < count; ++a, ++i) {
            const uint32_t ua = static_cast<uint32_t>(a);
            const uint32_t rest = 8u - ua;
            const uint32_t rising = ua * static_cast<uint32_t>(s.m0) + static_cast<uint32_t>(s.y0);
            const uint32_t falling = static_cast<uint32_t>(s.y1) - rest * static_cast<uint32_t>(s.m1);
            out[i] = static_cast<int32_t>(rest * rising + ua * falling);
        }
    }
    st = s;
}

}  // namespace

QV_Effect_Oversam::QV_Effect_Oversam() { reset(); }

void QV_Effect_Oversam::process()
{
    if (!input || !output) return;
    // The count of output samples is the output's own request: a buffer that follows
    // the pipe or has no storage gets none, and no more are made than the input holds
    // samples for.
    const int64_t requested = output->request > 0 ? output->length() : 0;
    const int64_t available = static_cast<int64_t>(FACTOR) * input->length();
    const int32_t n = static_cast<int32_t>(requested < available ? requested : available);
    if (n <= 0) return;
    int32_t* out = samples(output);
    const int32_t* in = samples(input);
    Interpolator st{y0, y1, y2, m0, m1};
    oversampleKernel(out, in, n, st);
    y0 = st.y0;
    y1 = st.y1;
    y2 = st.y2;
    m0 = st.m0;
    m1 = st.m1;
}

void QV_Effect_Oversam::reset()
{
    y0 = y1 = y2 = 0;
    m0 = m1 = 0;
}

QV_value QV_Effect_Oversam::m_i(QV_Effect_Oversam* self, QV_value arg) { return bufferOption(self, self->input, arg); }

QV_value QV_Effect_Oversam::m_o(QV_Effect_Oversam* self, QV_value arg) { return bufferOption(self, self->output, arg); }

QV_value QV_Effect_Oversam::m_k(QV_Effect_Oversam* self, QV_value arg)
{
    if (arg.given()) self->factor = arg.toInt();
    return QV_value::ofInt(self->factor);
}

const QV_option QV_Effect_Oversam_options[] = {
    QV_FACTORY(QV_Effect_Oversam),
    QV_OPTION(QV_Effect_Oversam, i),
    QV_OPTION(QV_Effect_Oversam, o),
    QV_OPTION(QV_Effect_Oversam, k),
    QV_base_entry(QV_Effect_options),
};
