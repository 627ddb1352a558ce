#include "qv/dsp/buffer.h"

#include <cstddef>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <iterator>
#include <unordered_map>
#include <unordered_set>

#include "qv/core/cfuncs.h"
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

// Every buffer alive, and every effect slot bound to one. Buffers come and go, and slots
// are bound, on the threads that issue commands, never on the audio thread; the lock is
// shared by all instances but held only for these few steps.
class Registry {
public:
    void add(const QV_Buffer* b)
    {
        std::lock_guard<std::mutex> hold(lock_);
        buffers_.insert(b);
    }

    // The buffer's end: every slot bound to it is cleared and forgotten.
    void remove(const QV_Buffer* b)
    {
        std::lock_guard<std::mutex> hold(lock_);
        buffers_.erase(b);
        const auto users = users_.equal_range(b);
        for (auto u = users.first; u != users.second; ++u) {
            *u->second = nullptr;
            slots_.erase(u->second);
        }
        users_.erase(users.first, users.second);
    }

    bool has(const void* b)
    {
        std::lock_guard<std::mutex> hold(lock_);
        return buffers_.count(b) != 0;
    }

    bool bind(const QV_Effect* owner, QV_Buffer** slot, const void* candidate)
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (candidate && !buffers_.count(candidate)) return false;
        unbind(slot);
        *slot = static_cast<QV_Buffer*>(const_cast<void*>(candidate));
        if (*slot) {
            slots_[slot] = Binding{*slot, owner};
            users_.emplace(*slot, slot);
        }
        return true;
    }

    void unbindAll(const QV_Effect* owner)
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (auto s = slots_.begin(); s != slots_.end();) {
            const auto next = std::next(s);
            if (s->second.owner == owner) unbind(s->first);
            s = next;
        }
    }

private:
    struct Binding {
        const QV_Buffer* buffer;
        const QV_Effect* owner;
    };

    // Forgets the slot's binding, found by the slot's address: what the slot holds now is
    // not trusted, code may have written it directly.
    void unbind(QV_Buffer** slot)
    {
        const auto s = slots_.find(slot);
        if (s == slots_.end()) return;
        const auto users = users_.equal_range(s->second.buffer);
        for (auto u = users.first; u != users.second; ++u)
            if (u->second == slot) {
                users_.erase(u);
                break;
            }
        slots_.erase(s);
    }

    std::mutex lock_;
    std::unordered_set<const void*> buffers_;
    std::unordered_map<QV_Buffer**, Binding> slots_;
    std::unordered_multimap<const QV_Buffer*, QV_Buffer**> users_;
};

Registry& registry()
{
    static Registry r;
    return r;
}

}  // namespace

QV_Buffer::QV_Buffer(int32_t r) : pipeItem(this), followItem(this)
{
    registry().add(this);
    resize(r);
    if (QV_Soundpipe* p = QV_Soundpipe::current) p->buffers.insert(&pipeItem);
}

QV_Buffer::~QV_Buffer()
{
    registry().remove(this);
    release();
    if (pipeItem.chain) pipeItem.chain->remove(&pipeItem);
    follow(nullptr);
}

void QV_Buffer::follow(QV_Soundpipe* followed)
{
    if (followItem.chain) followItem.chain->remove(&followItem);
    pipe = followed;
    if (followed) followed->followers.insert(&followItem);
}

void QV_Buffer::release()
{
    delete[] main;
    main = nullptr;
    work = nullptr;
    capacity = 0;
}

bool QV_Buffer::alive(const void* candidate) { return registry().has(candidate); }

bool QV_Buffer::bind(const QV_Effect* owner, QV_Buffer*& slot, const void* candidate)
{
    return registry().bind(owner, &slot, candidate);
}

void QV_Buffer::unbindAll(const QV_Effect* owner) { registry().unbindAll(owner); }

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
    follow(follows);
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
    // A name is a text, given as a word or through a pointer ("%s", "%o"); a number would
    // be kept as an address and read as text by whoever asks for the name.
    if (arg.kind == QV_KIND_TEXT || arg.kind == QV_KIND_OBJECT) self->name = arg.value.s;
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
