#include <pthread.h>

#include "platform/thread.h"

QV_Thread_Slot::~QV_Thread_Slot()
{
    if (const uintptr_t k = key_.exchange(0)) pthread_key_delete(static_cast<pthread_key_t>(k - 1));
}

void* QV_Thread_Slot::get() const
{
    const uintptr_t k = key_.load(std::memory_order_acquire);
    return k ? pthread_getspecific(static_cast<pthread_key_t>(k - 1)) : nullptr;
}

void QV_Thread_Slot::set(void* value)
{
    uintptr_t k = key_.load(std::memory_order_acquire);
    if (!k) {
        // Two threads may race to the first store: the key of the one that loses goes back.
        pthread_key_t made;
        if (pthread_key_create(&made, nullptr) != 0) return;
        if (key_.compare_exchange_strong(k, static_cast<uintptr_t>(made) + 1, std::memory_order_acq_rel))
            k = static_cast<uintptr_t>(made) + 1;
        else
            pthread_key_delete(made);
    }
    pthread_setspecific(static_cast<pthread_key_t>(k - 1), value);
}
