#pragma once
#include <windows.h>

// Waits up to timeoutMs for done() to hold; true when it did.
template <class Done>
bool waitFor(Done done, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > timeoutMs) return false;
        Sleep(1);
    }
    return true;
}
