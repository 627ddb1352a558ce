// Freed memory is overwritten before it goes back to the heap: a driver callback that still
// used a deleted channel would follow a pointer of 0xDDDDDDDD and fault at once instead of
// reading stale but plausible values.
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <new>

void operator delete(void* p) noexcept
{
    if (!p) return;
    std::memset(p, 0xDD, _msize(p));
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    operator delete(p);
}

void operator delete[](void* p) noexcept
{
    operator delete(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    operator delete(p);
}
