#include <windows.h>

#include "platform/thread.h"

QV_Thread_Slot::~QV_Thread_Slot()
{
    if (const uintptr_t k = key_.exchange(0)) TlsFree(static_cast<DWORD>(k - 1));
}

void* QV_Thread_Slot::get() const
{
    const uintptr_t k = key_.load(std::memory_order_acquire);
    return k ? TlsGetValue(static_cast<DWORD>(k - 1)) : nullptr;
}

void QV_Thread_Slot::set(void* value)
{
    uintptr_t k = key_.load(std::memory_order_acquire);
    if (!k) {
        // Two threads may race to the first store: the index of the one that loses goes back.
        const DWORD made = TlsAlloc();
        if (made == TLS_OUT_OF_INDEXES) return;
        if (key_.compare_exchange_strong(k, static_cast<uintptr_t>(made) + 1, std::memory_order_acq_rel))
            k = static_cast<uintptr_t>(made) + 1;
        else
            TlsFree(made);
    }
    TlsSetValue(static_cast<DWORD>(k - 1), value);
}
