/*
 * Places effects in the pipe that is current when they are created and handles the options they
 * share. An effect links itself into the pipe's chain on construction and unlinks itself on
 * destruction, and -before moves it within that chain. The virtual methods here are defaults that
 * a derived effect overrides where it has work to do.
 */
#include "qv/dsp/effect.h"

#include <cstring>

#include "qv/dsp/soundpipe.h"

int32_t procfreq = 0;

// Indexed by the mode number, so the order must match the mode constants.
const char* const QV_mode_names[QV_MODE_COUNT] = {"set", "add", "sub", "stn", "adn", "sbn"};

QV_Effect::QV_Effect() : pipeItem(this)
{
    QV_Soundpipe* p = QV_Soundpipe::current;
    if (!p) return;
    pipe = p;
    p->effects.insert(&pipeItem, p->insertPoint ? &p->insertPoint->pipeItem : nullptr);
}

QV_Effect::~QV_Effect()
{
    // Comes before the pipe test because an effect without a pipe can have bound buffers too.
    QV_Buffer::unbindAll(this);
    if (!pipe) return;
    // A later effect would otherwise be linked next to a deleted one.
    if (pipe->insertPoint == this) pipe->insertPoint = nullptr;
    pipe->effects.remove(&pipeItem);
}

void QV_Effect::process() {}

void QV_Effect::init() { initialized = true; }

void QV_Effect::clockChanged() {}

void QV_Effect::reset() {}

bool QV_Effect::processWith(QV_Effect*) { return false; }

QV_value QV_Effect::m_before(QV_Effect* self, QV_value arg)
{
    // Only a move inside the current pipe, in front of another of its effects, is
    // carried out; anything else would link the effect into a chain it is not part of.
    QV_Soundpipe* p = QV_Soundpipe::current;
    if (arg.given() && arg.kind == QV_KIND_OBJECT && p && self->pipeItem.chain == &p->effects) {
        QV_Effect* target = p->findEffect(arg.value.p);
        // An effect cannot be its own anchor, as it is unlinked before being inserted again.
        if (target && target != self) {
            p->effects.remove(&self->pipeItem);
            p->effects.insert(&self->pipeItem, &target->pipeItem);
        }
    }
    QV_Chain_Item* next = self->pipeItem.chain ? self->pipeItem.next : nullptr;
    return QV_value::ofObject(next ? next->data : nullptr);
}

QV_value QV_Effect::m_mode(QV_Effect* self, QV_value arg)
{
    if (arg.kind == QV_KIND_TEXT && arg.value.s) {
        // An unknown name leaves the mode as it was, and the reply shows it.
        for (int32_t m = QV_MODE_COUNT - 1; m >= 0; --m) {
            if (std::strcmp(arg.value.s, QV_mode_names[m]) == 0) {
                self->mode = m;
                break;
            }
        }
    }
    return QV_value::ofText(QV_mode_names[self->mode]);
}

QV_value QV_Effect::m_clock(QV_Effect* self, QV_value arg)
{
    if (arg.given()) {
        self->clock = arg.toInt();
        // Called after the store, since overrides such as the clipper's compute from clock.
        self->clockChanged();
    }
    return QV_value::ofInt(self->clock);
}

QV_value QV_Effect::m_on(QV_Effect* self, QV_value arg)
{
    if (arg.given()) self->onRequest = arg.toInt() != 0;
    return QV_value::ofInt(self->onRequest ? 1 : 0);
}

QV_value QV_Effect::m_delete(QV_Effect* self, QV_value)
{
    delete self;
    return QV_EMPTY;
}

const QV_option QV_Effect_options[] = {
    QV_NO_FACTORY,
    QV_OPTION(QV_Effect, before),
    QV_OPTION(QV_Effect, mode),
    QV_OPTION(QV_Effect, clock),
    QV_OPTION(QV_Effect, on),
    QV_OPTION(QV_Effect, delete),
    QV_base_entry(QV_Object_options),
};
