#pragma once
// A multi-tap delay line with feedback: output groups of taps read one shared delay
// memory; each group sends its scaled sum to its own output buffer and feeds it back,
// scaled by a second factor, into the memory together with the input.
//
// Set up by command ("-g" a group, "-go" its output, "-d" a tap with "-dt" and "-da"), or
// by calling the option handlers directly with the values a command would pass; the
// structure may change between blocks, since the tap table is rebuilt before each one.
#include <cstdint>

#include "qv/core/api.h"
#include "qv/core/chain.h"
#include "qv/core/options.h"
#include "qv/dsp/buffer.h"
#include "qv/dsp/effect.h"

// One tap of a group.
class QV_Effect_Deline_Group_Delay {
public:
    int32_t amplitude = 0;       // Q31
    float time = 0.0f;           // seconds, or samples when timeInSamples
    bool timeInSamples = false;  // -dt was given an integer
    int32_t* amplitudeSlot = nullptr;  // where the last table build put the tap's words
    int32_t* timeSlot = nullptr;
    QV_Chain_Item listEntry;

    QV_Effect_Deline_Group_Delay();
};

// One output group; owns its taps.
class QV_Effect_Deline_Group {
public:
    int32_t feedback = 0;            // Q23, 8388607 = 1.0
    int32_t outputFactor = 8388607;  // Q23
    QV_Buffer* output = nullptr;
    QV_Chain_Item listEntry;
    QV_Chain taps;
    QV_Effect_Deline_Group_Delay* currentTap = nullptr;

    QV_Effect_Deline_Group();
    ~QV_Effect_Deline_Group();
    QV_Effect_Deline_Group(const QV_Effect_Deline_Group&) = delete;
    QV_Effect_Deline_Group& operator=(const QV_Effect_Deline_Group&) = delete;

    // Deletes every tap; returns how many there were.
    int32_t clearTaps();
};

class QV_Effect_Deline : public QV_Effect {
public:
    static constexpr int32_t MEMORY_LENGTH = 65536;
    static constexpr int32_t TABLE_WORDS = 16384;
    static constexpr int32_t GROUP_WORDS = 4;
    static constexpr int32_t TAP_WORDS = 2;
    static constexpr int32_t MAX_GROUPS = TABLE_WORDS / GROUP_WORDS;
    static constexpr int32_t MAX_TAP_DELAY = 65534;  // samples; a tap of d reads d + 1 back

    QV_Buffer* input = nullptr;
    QV_Chain groups;  // owned, in creation order
    QV_Effect_Deline_Group* currentGroup = nullptr;
    uint16_t position = 0;   // where the next sample is written; counts down
    int32_t tableLength = 0;  // words the groups and taps take: 4 a group, 2 a tap

    QV_Effect_Deline();
    ~QV_Effect_Deline() override;

    // Runs one block with the table the last init built, then asks for a rebuild.
    void process() override;
    // Builds the tap table from the groups; does nothing while there is no input.
    void init() override;
    void clockChanged() override;
    // Silences the delay memory; the position is kept.
    void reset() override;

    static QV_value m_i(QV_Effect_Deline* self, QV_value arg);
    static QV_value m_g(QV_Effect_Deline* self, QV_value arg);
    static QV_value m_go(QV_Effect_Deline* self, QV_value arg);
    static QV_value m_ga(QV_Effect_Deline* self, QV_value arg);
    static QV_value m_gf(QV_Effect_Deline* self, QV_value arg);
    static QV_value m_gc(QV_Effect_Deline* self, QV_value arg);
    static QV_value m_d(QV_Effect_Deline* self, QV_value arg);
    static QV_value m_dt(QV_Effect_Deline* self, QV_value arg);
    static QV_value m_da(QV_Effect_Deline* self, QV_value arg);
    static QV_value m_delete(QV_Effect_Deline* self, QV_value arg);

    // The delay in samples a tap has at the given clock, within 0 .. MAX_TAP_DELAY.
    static int32_t tapDelay(const QV_Effect_Deline_Group_Delay& tap, int32_t clock);

private:
    int32_t memory[MEMORY_LENGTH];
    // Per group: tap count, (delay, amplitude) per tap, output factor, output step
    // (1, or 0 for a group that writes into the sink), feedback factor.
    int32_t table[TABLE_WORDS];
    int32_t builtWords = 0;    // words of the table the last build wrote
    int32_t builtLength = 0;   // the block length the outputs were taken for
    int32_t* outputs[MAX_GROUPS];  // per group: where its sample 0 of the block goes
    int32_t sink = 0;              // the output of groups without one
};

QV_API extern const QV_option QV_Effect_Deline_options[];
