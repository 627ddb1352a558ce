#pragma once
// Seam: a pointer each thread keeps for itself.
//
// Built on the operating system's dynamic thread-local storage, not the compiler's: a host
// that maps the product's executable as a plug-in never sets up the image's static
// thread-local storage. A slot is constant-initialised (usable from any static initialiser
// and before the image's constructors have run) and takes its operating-system key on the
// first store.
#include <atomic>
#include <cstdint>

class QV_Thread_Slot {
public:
    constexpr QV_Thread_Slot() = default;
    ~QV_Thread_Slot();
    QV_Thread_Slot(const QV_Thread_Slot&) = delete;
    QV_Thread_Slot& operator=(const QV_Thread_Slot&) = delete;

    // The calling thread's pointer; null until that thread stores one.
    void* get() const;
    // Stores the calling thread's pointer; does nothing when the system has no key left.
    void set(void* value);

private:
    // The system's key plus one; 0 until the first store and again after the slot's end
    // (a static destructor that runs later reads null).
    std::atomic<uintptr_t> key_{0};
};

// A typed slot that reads and writes like the pointer it holds.
template <class T>
class QV_Thread_Pointer {
public:
    constexpr QV_Thread_Pointer() = default;

    operator T*() const { return static_cast<T*>(slot_.get()); }
    QV_Thread_Pointer& operator=(T* value)
    {
        slot_.set(value);
        return *this;
    }

private:
    QV_Thread_Slot slot_;
};
