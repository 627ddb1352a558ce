#include "qv/dsp/buffer.h"

#include <cstddef>
#include <cstring>
#include <limits>
#include <new>

#include "qv/core/cfuncs.h"
#include "qv/core/family.h"
#include "qv/dsp/effect.h"
#include "qv/dsp/soundpipe.h"

namespace {

// main[j] = (from[j] * (n - j) + to[j] * j) / n, in 64 bits, the quotient truncated
// toward zero. Q30 in, Q30 out: a weighted mean never leaves the 32-bit range.
void crossfade(int32_t* main, const int32_t* from, const int32_t* to, int32_t n)
{
    const int64_t count = n;
    for (int64_t j = 0; j < count; ++j)
        main[j] = static_cast<int32_t>((from[j] * (count - j) + to[j] * j) / count);
}

}  // namespace

QV_Buffer::QV_Buffer(int32_t r) : pipeItem(this)
{
    resize(r);
    if (QV_Soundpipe::current) QV_Soundpipe::current->buffers.insert(&pipeItem);
}

QV_Buffer::~QV_Buffer()
{
    release();
    if (pipeItem.chain) pipeItem.chain->remove(&pipeItem);
}

void QV_Buffer::release()
{
    delete[] main;
    main = nullptr;
    work = nullptr;
    capacity = 0;
}

bool QV_Buffer::alive(const void* candidate) { return QV_Family<QV_Object>::at<QV_Buffer>(candidate); }

int32_t QV_Buffer::length() const
{
    if (!main) return 0;
    if (request != FOLLOW_PIPE) return request;
    const int32_t n = pipe ? pipe->blockLength : 0;
    return n < capacity ? n : capacity;
}

bool QV_Buffer::resize(int32_t r)
{
    if (r < FOLLOW_PIPE) return false;
    QV_Soundpipe* follows = nullptr;
    int32_t n = r;
    if (r == FOLLOW_PIPE) {
        follows = QV_Soundpipe::current;
        n = follows ? follows->blockLength : 0;
    }
    int32_t* storage = nullptr;
    if (n > 0) {
        // Both halves in one allocation; a size the address space cannot hold fails
        // like any other allocation.
        const size_t limit = std::numeric_limits<size_t>::max() / (2 * sizeof(int32_t));
        if (static_cast<uint64_t>(n) <= limit) storage = new (std::nothrow) int32_t[2 * static_cast<size_t>(n)];
        if (!storage) {
            QV_REPORT("QV_Buffer", "QV_Buffer::resize", QV_ERROR_MEMORY_CANNOT_ALLOCATE);
            return false;
        }
    }
    release();
    pipe = follows;
    if (!storage) {
        request = 0;
        return true;
    }
    request = r;
    main = storage;
    work = storage + n;
    capacity = n;
    position = position % n;
    std::memset(main, 0, sizeof(int32_t) * static_cast<size_t>(n));
    return true;
}

int32_t* QV_Buffer::access(const QV_Effect* effect, QV_Buffer* b)
{
    if (!b || !b->main) return nullptr;
    const int32_t s = effect ? effect->switching : 0;
    if (s != b->handout) {
        const int32_t n = b->length();
        if (b->handout < 0) crossfade(b->main, b->work, b->main, n);
        if (b->handout > 0) crossfade(b->main, b->main, b->work, n);
        if (s != 0) std::memcpy(b->work, b->main, sizeof(int32_t) * static_cast<size_t>(n));
        b->handout = s;
    }
    return s == 0 ? b->main : b->work;
}

QV_value QV_Buffer::m_l(QV_Buffer* self, QV_value arg)
{
    if (arg.given()) self->resize(arg.toInt());
    return QV_value::ofInt(self->length());
}

QV_value QV_Buffer::m_t(QV_Buffer* self, QV_value arg)
{
    if (arg.given()) self->name = arg.value.s;
    return QV_value::ofText(self->name);
}

QV_value QV_Buffer::m_limit(QV_Buffer* self, QV_value arg)
{
    if (arg.given()) self->limit = arg.toInt();
    return QV_value::ofInt(self->limit);
}

QV_value QV_Buffer::m_delete(QV_Buffer* self, QV_value)
{
    delete self;
    return QV_EMPTY;
}

const QV_option QV_Buffer_options[] = {
    QV_FACTORY(QV_Buffer),
    QV_OPTION(QV_Buffer, l),
    QV_OPTION(QV_Buffer, t),
    QV_OPTION(QV_Buffer, limit),
    QV_OPTION(QV_Buffer, delete),
    QV_base_entry(QV_Object_options),
};
