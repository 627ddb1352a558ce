#include "host/host_lock.h"

#include <windows.h>

bool HostLock::lock(unsigned timeoutMs)
{
    const ULONGLONG start = GetTickCount64();
    while (!tryLock()) {
        // The audio side holds the lock for one block's work, far less than a tick.
        if (GetTickCount64() - start >= timeoutMs) return false;
        Sleep(1);
    }
    return true;
}
