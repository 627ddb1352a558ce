#pragma once
// A block of mono Q30 samples shared by the effects of a sound pipe, with a work half of
// the same size used to switch effects on and off without clicks.
#include <cstdint>

#include "qv/core/api.h"
#include "qv/core/chain.h"
#include "qv/core/object.h"
#include "qv/core/options.h"

class QV_Effect;
class QV_Soundpipe;

class QV_Buffer : public QV_Object {
public:
    static constexpr int32_t FOLLOW_PIPE = -1;  // request: take the pipe's block length

    int32_t request = 0;   // 0 no storage, -1 follow the pipe, > 0 that many samples
    int32_t capacity = 0;  // samples in each half of the storage
    const char* name = nullptr;  // kept by reference
    int32_t* main = nullptr;     // the samples everybody but a switching effect sees
    int32_t* work = nullptr;     // main + capacity: the copy a switching effect works on
    int32_t position = 0;        // a running index an effect may keep with the buffer
    int32_t limit = 1073741823;
    QV_Soundpipe* pipe = nullptr;  // the pipe whose block length is followed, or null
    int32_t handout = 0;  // last hand-out in this run: 0 plain, +1 switching on, -1 off
    QV_Chain_Item pipeItem;  // in the buffer chain of the pipe current at creation
    QV_Chain_Item followItem;  // in the follower chain of the pipe followed, while one is

    explicit QV_Buffer(int32_t request = FOLLOW_PIPE);
    ~QV_Buffer() override;

    // The length every effect and query sees: the request, the followed pipe's block
    // length, or 0 without storage. Never more than the capacity.
    int32_t length() const;

    // Re-allocates for a request of 0, -1 or a positive count. Refuses requests below -1
    // and allocations that fail, keeping the buffer as it was; returns whether it acted.
    bool resize(int32_t request);

    // Whether a buffer lives at this address; the candidate is compared, never followed.
    static bool alive(const void* candidate);

    // Points an effect's buffer slot at the candidate when that is a live buffer or null;
    // refuses anything else (false, the slot unchanged). A bound slot is cleared when its
    // buffer is deleted, so the effect sees no buffer and does nothing rather than use
    // freed samples; the check costs the audio thread nothing.
    static bool bind(const QV_Effect* owner, QV_Buffer*& slot, const void* candidate);
    // Forgets every slot the effect bound (its end); the slots are not read.
    static void unbindAll(const QV_Effect* owner);

    // The samples the effect is to read or write in this run (null for a null buffer),
    // carrying out the switching crossfade. A null effect is a steady reader.
    static int32_t* access(const QV_Effect* effect, QV_Buffer* buffer);

    static QV_value m_l(QV_Buffer* self, QV_value arg);
    static QV_value m_t(QV_Buffer* self, QV_value arg);
    static QV_value m_limit(QV_Buffer* self, QV_value arg);
    static QV_value m_delete(QV_Buffer* self, QV_value arg);

private:
    void release();
    void follow(QV_Soundpipe* followed);
};

QV_API extern const QV_option QV_Buffer_options[];
