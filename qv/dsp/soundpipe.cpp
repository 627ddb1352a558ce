#include "qv/dsp/soundpipe.h"

#include <cstddef>
#include <cstring>

#include "qv/core/command.h"
#include "qv/dsp/buffer.h"
#include "qv/dsp/effect.h"

QV_Thread_Pointer<QV_Soundpipe> QV_Soundpipe::current;

QV_Soundpipe::QV_Soundpipe() { current = this; }

QV_Soundpipe::~QV_Soundpipe()
{
    if (current == this) current = nullptr;
    while (effects.count) {
        QV_Effect* e = static_cast<QV_Effect*>(effects.first()->data);
        effects.remove(&e->pipeItem);
        e->pipe = nullptr;
    }
    while (buffers.count) {
        QV_Buffer* b = static_cast<QV_Buffer*>(buffers.first()->data);
        buffers.remove(&b->pipeItem);
    }
    while (followers.count) {
        QV_Buffer* b = static_cast<QV_Buffer*>(followers.first()->data);
        followers.remove(&b->followItem);
        b->pipe = nullptr;
    }
}

bool QV_Soundpipe::setBlockLength(int32_t n)
{
    if (n < 0) return false;
    for (QV_Chain_Item* i = followers.first(); i != followers.end(); i = i->next)
        if (n > static_cast<const QV_Buffer*>(i->data)->capacity) return false;
    blockLength = n;
    return true;
}

// The one-pass rule: two neighbours in the chain that both run steady in this block (on,
// not switching) and read one buffer and write another, the same two, may run in one
// loop, when the first has a joint kernel for the second; and when the first only copies
// what the second overwrites, the first is not run. The product's high-pass and
// band-pass are such neighbours, and so are its input copy and the high-pass; the on/off
// switch and its crossfade keep running each effect alone.
QV_Effect* QV_Soundpipe::onePassPartner(const QV_Effect* e, const QV_Chain_Item* next)
{
    if (next == effects.end()) return nullptr;
    QV_Effect* f = static_cast<QV_Effect*>(next->data);
    if (!f->onRequest || !f->onState) return nullptr;
    if (!f->initialized) f->init();
    if (!f->initialized) return nullptr;
    QV_Buffer* const in = e->source();
    QV_Buffer* const out = e->target();
    if (!in || !out || in == out || f->source() != in || f->target() != out) return nullptr;
    return f;
}

void QV_Soundpipe::process()
{
    for (QV_Chain_Item* i = buffers.first(); i != buffers.end(); i = i->next)
        static_cast<QV_Buffer*>(i->data)->handout = 0;
    for (QV_Chain_Item* i = effects.first(); i != effects.end(); i = i->next) {
        QV_Effect* e = static_cast<QV_Effect*>(i->data);
        // The request is read once: the user-interface thread may change it meanwhile,
        // and every buffer access of this run must see the same switch.
        const bool request = e->onRequest;
        if (request || e->onState) {
            // Written only when switching: a steady block leaves the effect's settings'
            // line alone for the threads that write them.
            const int32_t switching = request == e->onState ? 0 : request ? 1 : -1;
            if (switching) e->switching = switching;
            if (!e->initialized) e->init();
            if (e->initialized) {
                QV_Effect* partner = switching == 0 ? onePassPartner(e, i->next) : nullptr;
                if (partner && e->copiesSourceToTarget() && partner->overwritesTarget()) {
                    // The partner writes all of it again from the same samples.
                } else if (partner && e->processWith(partner)) {
                    i = i->next;  // steady: nothing of its switch to carry out
                } else {
                    e->process();
                }
            }
            if (switching) e->switching = 0;
        }
        if (e->onState != request) {
            if (!request) e->reset();
            e->onState = request;
        }
    }
}

void QV_Soundpipe::clear()
{
    for (QV_Chain_Item* i = buffers.first(); i != buffers.end(); i = i->next) {
        QV_Buffer* b = static_cast<QV_Buffer*>(i->data);
        if (b->main) std::memset(b->main, 0, sizeof(int32_t) * static_cast<size_t>(b->capacity));
    }
    for (QV_Chain_Item* i = effects.first(); i != effects.end(); i = i->next)
        static_cast<QV_Effect*>(i->data)->reset();
}

QV_Effect* QV_Soundpipe::findEffect(const void* candidate)
{
    for (QV_Chain_Item* i = effects.first(); i != effects.end(); i = i->next)
        if (i->data == candidate) return static_cast<QV_Effect*>(i->data);
    return nullptr;
}

QV_Object* QV_Soundpipe::create(const char* word)
{
    // "current" hands back the current pipe, but only as the command's last word; with
    // no pipe current there is nothing to hand back and the command is refused.
    if (word && std::strcmp(word, "current") == 0) return current;
    return new QV_Soundpipe();
}

QV_value QV_Soundpipe::m_bl(QV_Soundpipe* self, QV_value arg)
{
    if (arg.given()) self->setBlockLength(arg.toInt());
    return QV_value::ofInt(self->blockLength);
}

QV_value QV_Soundpipe::m_be(QV_Soundpipe* self, QV_value arg)
{
    if (arg.kind == QV_KIND_OBJECT) {
        QV_Effect* e = self->findEffect(arg.value.p);
        if (e || !arg.value.p) self->insertPoint = e;
    } else if (arg.kind == QV_KIND_INT && arg.value.i == 0) {
        self->insertPoint = nullptr;
    }
    return QV_value::ofObject(self->insertPoint);
}

QV_value QV_Soundpipe::m_b(QV_Soundpipe* self, QV_value)
{
    if (current) return QV_value::ofInt(0);
    current = self;
    return QV_value::ofInt(1);
}

QV_value QV_Soundpipe::m_e(QV_Soundpipe* self, QV_value)
{
    if (current != self) return QV_value::ofInt(0);
    current = nullptr;
    return QV_value::ofInt(1);
}

const QV_option QV_Soundpipe_options[] = {
    QV_factory_entry(&QV_Soundpipe::create),
    QV_OPTION(QV_Soundpipe, bl),
    QV_OPTION(QV_Soundpipe, be),
    QV_OPTION(QV_Soundpipe, b),
    QV_OPTION(QV_Soundpipe, e),
    QV_base_entry(QV_Object_options),
};
