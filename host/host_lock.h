#pragma once
// The lock between the host's menu commands and its audio callback.
//
// The audio callback only tries it: one atomic exchange, so the streaming thread never
// waits and never enters the system for it. A menu command waits for it a bounded time,
// sleeping between tries, and is dropped when the lock does not come free in that time.
// The lock has no owner and does not nest: a command started from inside another one (in
// the message loop of a report box) does not get it.
#include <atomic>

class HostLock {
public:
    bool tryLock() { return !held.exchange(true, std::memory_order_acquire); }
    // True when the lock was taken within timeoutMs.
    bool lock(unsigned timeoutMs);
    void unlock() { held.store(false, std::memory_order_release); }

private:
    std::atomic<bool> held{false};
};
