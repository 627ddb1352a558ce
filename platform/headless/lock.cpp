#include <chrono>
#include <mutex>
#include <thread>

#include "platform/window.h"

// Paint locks for every side without Windows: the painting thread may take its lock again.
void* QV_platform_lock_create()
{
    return new std::recursive_mutex;
}

void QV_platform_lock_delete(void* lock)
{
    delete static_cast<std::recursive_mutex*>(lock);
}

// A bounded wait by trying every millisecond: the timed waits of the C library
// (pthread_mutex_clocklock) are not seen by ThreadSanitizer, which then takes every
// release for one of a lock never held.
bool QV_platform_lock_wait(void* lock, uint32_t milliseconds)
{
    auto* mutex = static_cast<std::recursive_mutex*>(lock);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!mutex->try_lock()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void QV_platform_lock_release(void* lock)
{
    static_cast<std::recursive_mutex*>(lock)->unlock();
}
