#include <chrono>
#include <mutex>

#include "platform/window.h"

// Paint locks for every side without Windows: the painting thread may take its lock again.
void* QV_platform_lock_create()
{
    return new std::recursive_timed_mutex;
}

void QV_platform_lock_delete(void* lock)
{
    delete static_cast<std::recursive_timed_mutex*>(lock);
}

bool QV_platform_lock_wait(void* lock, uint32_t milliseconds)
{
    return static_cast<std::recursive_timed_mutex*>(lock)->try_lock_for(
        std::chrono::milliseconds(milliseconds));
}

void QV_platform_lock_release(void* lock)
{
    static_cast<std::recursive_timed_mutex*>(lock)->unlock();
}
