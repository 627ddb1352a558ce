// The audio path allocates nothing: every allocation of the process is counted while a
// run of the pipe is in progress.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <vector>

#include "product_graph.h"
#include "qv/core/command.h"
#include "qv/dsp/buffer.h"
#include "qv/dsp/soundpipe.h"

// The replacements below pair operator new with malloc and operator delete with free on
// purpose; the compiler sees only the pairing it would expect of its own operators.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

std::atomic<bool> counting{false};
std::atomic<int> allocations{0};

void count()
{
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}

// operator new goes to malloc; it counts itself only where malloc is not counted (under
// AddressSanitizer, which keeps malloc to itself).
void* allocate(size_t size) noexcept
{
#if defined(__SANITIZE_ADDRESS__)
    count();
#endif
    return std::malloc(size ? size : 1);
}

// Counts the allocations that run inside f.
template <class F>
int allocationsDuring(F&& f)
{
    allocations = 0;
    counting = true;
    f();
    counting = false;
    return allocations.load();
}

}  // namespace

void* operator new(size_t size)
{
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

#if !defined(__SANITIZE_ADDRESS__)
// The C allocator too, through glibc's own entry points.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* malloc(size_t size)
{
    count();
    return __libc_malloc(size);
}
void* calloc(size_t n, size_t size)
{
    count();
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t size)
{
    count();
    return __libc_realloc(p, size);
}
}
#endif

namespace {

TEST(AudioPath, CountsAllocations)
{
    // The counter sees both allocators, so that a silent pass means something.
    EXPECT_EQ(allocationsDuring([] { ::operator delete(::operator new(4)); }), 1);
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(allocationsDuring([] { std::free(std::malloc(16)); }), 1);
#endif
}

TEST(AudioPath, ProductGraphAllocatesNothing)
{
    ProductGraph graph(44100);
    std::vector<int32_t> x(512);
    for (size_t j = 0; j < x.size(); ++j) x[j] = static_cast<int32_t>((j * 2654435761u) >> 2);
    std::vector<int32_t> y(512);
    const auto block = [&](int32_t n) {
        std::memcpy(graph.bufI->main, x.data(), sizeof(int32_t) * n);
        graph.pipe->setBlockLength(n);
        graph.pipe->process();
        std::memcpy(y.data(), graph.bufO->main, sizeof(int32_t) * n);
    };
    // Steady blocks of the sizes a host gives, the switch off, off, the switch on.
    EXPECT_EQ(allocationsDuring([&] {
                  for (int32_t n : {512, 512, 100, 1, 512}) block(n);
              }),
              0);
    graph.setOn(false);
    EXPECT_EQ(allocationsDuring([&] { block(512); block(512); }), 0);
    graph.setOn(true);
    EXPECT_EQ(allocationsDuring([&] { block(512); block(512); }), 0);
    EXPECT_EQ(allocationsDuring([&] { graph.pipe->clear(); }), 0);
}

TEST(AudioPath, EveryKernelAllocatesNothing)
{
    QV_Soundpipe* pipe = nullptr;
    QV_Buffer *a = nullptr, *b = nullptr, *out = nullptr;
    QV_command("QV_Soundpipe -bl 256 -b", &pipe, nullptr);
    QV_command("QV_Buffer", &a);
    QV_command("QV_Buffer", &b);
    QV_command("QV_Buffer", &out);
    const char* commands[] = {
        "QV_Effect_Zero -o %o",
        "QV_Effect_Copy -i %o -o %o -mode adn",
        "QV_Effect_Copy -i %o -o %o -is 2 -os 1",
        "QV_Effect_Lopass -i %o -o %o -f 300 -mode sbn",
        "QV_Effect_Hipass -i %o -o %o -f 300",
        "QV_Effect_Bapass -i %o -o %o -f 9990 -q .618 -mode add",
        "QV_Effect_Oper -i1 %o -i2 %o -o %o -oper div",
        "QV_Effect_Koef -i %o -o %o -oper mul -k 3",
    };
    std::vector<QV_Effect*> effects;
    for (const char* c : commands) {
        QV_Effect* e = nullptr;
        QV_command(c, &e, a, b, out);
        QV_command("QV_Effect %o -clock 44100", e);
        effects.push_back(e);
    }
    QV_command("%o -e 1", pipe);
    for (int32_t j = 0; j < 256; ++j) a->main[j] = b->main[j] = j * 1000003;
    EXPECT_EQ(allocationsDuring([&] { for (int i = 0; i < 4; ++i) pipe->process(); }), 0);
    for (QV_Effect* e : effects) QV_command("QV_Effect %o -on 0", e);
    EXPECT_EQ(allocationsDuring([&] { pipe->process(); }), 0);
    for (QV_Effect* e : effects) QV_command("%o -delete", e);
    for (QV_Buffer* buffer : {a, b, out}) QV_command("%o -delete", buffer);
    QV_command("%o -delete", pipe);
}

TEST(AudioPath, SettingCommandsAllocateNothing)
{
    // What a host's setParameter sends: settings of existing objects, under class names of
    // every length (the short-string buffer of a copied name holds 15 characters).
    QV_Soundpipe* pipe = nullptr;
    QV_Buffer* a = nullptr;
    QV_Effect *hipass = nullptr, *gate = nullptr;
    QV_command("QV_Soundpipe -bl 64 -b", &pipe, nullptr);
    QV_command("QV_Buffer", &a);
    QV_command("QV_Effect_Hipass -i %o -o %o", &hipass, a, a);
    QV_command("QV_Fourier_Noisegate -on 1", &gate);
    QV_command("%o -e", pipe, nullptr);
    EXPECT_EQ(allocationsDuring([&] {
                  QV_command("QV_Effect %o -on %i", hipass, 0);
                  QV_command("QV_Effect_Hipass %o -f %f", hipass, 440.0);
                  QV_command("QV_Fourier_Noisegate %o -on %i", gate, 1);
                  QV_command("%o -f %f", hipass, 1000.0);
              }),
              0);
    for (void* o : std::initializer_list<void*>{gate, hipass, a, pipe}) QV_command("%o -delete", o);
}

}  // namespace
