#pragma once
// A chain of effects run in order over one block, and the buffers they share.
#include <cstdint>

#include "qv/core/api.h"
#include "qv/core/chain.h"
#include "qv/core/object.h"
#include "qv/core/options.h"
#include "platform/thread.h"

class QV_Effect;

class QV_Soundpipe : public QV_Object {
public:
    // Buffers and effects join this pipe when they are created; set by creating a pipe
    // or by its b option, cleared by its e option. Each thread has its own: a build
    // bracket is one thread's run of commands, and hosts build instances on many threads
    // at once. A pipe's end clears it on the deleting thread only: end a bracket before
    // another thread may delete its pipe.
    static QV_Thread_Pointer<QV_Soundpipe> current;

    int32_t blockLength = 0;
    QV_Chain effects;                   // running order; item data = the effect
    QV_Effect* insertPoint = nullptr;   // new effects go in front of it; null = at the end
    QV_Chain buffers;                   // item data = the buffer
    // The buffers whose length follows this pipe, wherever they were made; item data = the
    // buffer. The pipe's end lets each of them go.
    QV_Chain followers;
    // The random source of the pipe's noise generators, which share it: one 64-bit linear
    // congruential generator, never reseeded, z = z * 22695477 + 1 (mod 2^64); a draw is
    // bits 32 to 62 of z. One per pipe, not per process, so that an instance's noise does
    // not depend on what other instances on other threads draw.
    uint64_t randomState = 1;

    QV_Soundpipe();
    // Lets go of the effects and buffers still in the pipe, and of the buffers that follow
    // it, so that using or deleting them later touches no freed pipe.
    ~QV_Soundpipe() override;

    // Sets the block length; refuses a negative one and one above the capacity of a
    // buffer that follows this pipe. Returns whether it was set.
    bool setBlockLength(int32_t n);

    // Runs every effect once over one block, carrying out the effects' on/off requests.
    QV_API void process();
    // Zeroes every buffer's main samples and resets every effect's signal state.
    void clear();

    static QV_Object* create(const char* word);
    static QV_value m_bl(QV_Soundpipe* self, QV_value arg);
    static QV_value m_be(QV_Soundpipe* self, QV_value arg);
    static QV_value m_b(QV_Soundpipe* self, QV_value arg);
    static QV_value m_e(QV_Soundpipe* self, QV_value arg);

    // The effect among this pipe's effects whose address is candidate, or null; the
    // candidate is compared, never followed.
    QV_Effect* findEffect(const void* candidate);

private:
    QV_Effect* onePassPartner(const QV_Effect* e, const QV_Chain_Item* next);
};

QV_API extern const QV_option QV_Soundpipe_options[];
