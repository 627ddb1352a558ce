#pragma once
// Pitch shifters: two read taps one window apart glide through a short history of the
// input and are crossfaded so that each tap is silent when it jumps back.
// QV_Effect_Nshift outputs the crossfaded sum; QV_Effect_Shift scales it so that the
// louder tap has unity gain and subtracts a share of its own output of one window
// (divided by the replay rate) earlier.
#include <cstdint>

#include "qv/core/api.h"
#include "qv/core/options.h"
#include "qv/dsp/buffer.h"
#include "qv/dsp/effect.h"

// The fields, options and clock handling both shifters share. Positions are in 1/16384
// sample (Q14) back from the newest sample.
class QV_Pitch_Shifter : public QV_Effect {
public:
    static constexpr int32_t HISTORY = 8192;
    static constexpr uint32_t START_WINDOW = 8388608;  // 512 samples: about 10.7 ms at 48 kHz
    // Two windows must fit into the history for the taps to mean anything: at most
    // 4096 samples a window, which a clock of 384000 Hz reaches.
    static constexpr uint32_t MAX_WINDOW = 67108864;

    QV_Buffer* input = nullptr;
    QV_Buffer* output = nullptr;
    int32_t writeIndex = 0;  // the newest input sample; moves down one slot per sample
    int32_t phase = 0;       // delay of the first tap, within 0 .. window - 1
    int32_t inputHistory[HISTORY] = {};
    int32_t outputHistory[HISTORY] = {};  // used by QV_Effect_Shift only
    int32_t speed = 0;  // added to the phase per sample; kept within -(window - 1) .. window - 1
    uint32_t window = START_WINDOW;

    // window = clock * 8388608 / 48000, within 1 .. MAX_WINDOW; a clock of 0 or below
    // keeps the window. The phase and speed are brought into the new window.
    void clockChanged() override;
    // Clears both histories; the write index, phase and speed stay.
    void reset() override;

    static QV_value m_i(QV_Pitch_Shifter* self, QV_value arg);
    static QV_value m_o(QV_Pitch_Shifter* self, QV_value arg);
    static QV_value m_s(QV_Pitch_Shifter* self, QV_value arg);
    static QV_value m_p(QV_Pitch_Shifter* self, QV_value arg);

    // A phase taken modulo the window into 0 .. window - 1 (negative phases too).
    static int32_t wrappedPhase(int64_t phase, uint32_t window);
    // A speed held within -(window - 1) .. window - 1, the range one correction per
    // sample keeps the phase in.
    static int32_t limitedSpeed(int64_t speed, uint32_t window);

protected:
    QV_Pitch_Shifter();
};

class QV_Effect_Shift : public QV_Pitch_Shifter {
public:
    QV_Effect_Shift();
    void process() override;

    // The correction's delay, window / (1 - speed / 16384), in Q14. A replay rate of
    // zero or below has no such delay; it is then, like any longer one, the oldest
    // sample the output history holds.
    static int32_t correctionDelay(uint32_t window, int32_t speed);
};

class QV_Effect_Nshift : public QV_Pitch_Shifter {
public:
    QV_Effect_Nshift();
    void process() override;
};

QV_API extern const QV_option QV_Effect_Shift_options[];
QV_API extern const QV_option QV_Effect_Nshift_options[];
