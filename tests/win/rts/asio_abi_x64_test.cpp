// The calling convention of the ASIO driver interface on 64-bit Windows, checked against
// hand-written machine code rather than against our own compiler. There every function,
// member or not, takes its first four arguments in RCX, RDX, R8 and R9 (a double in the
// XMM register of its position instead), the rest on the stack above 32 bytes of shadow
// space, with the stack 16-byte aligned at the call; the caller pops; RBX, RBP, RSI, RDI,
// R12 to R15 and XMM6 to XMM15 survive a call.
// - a probe object whose methods are assembly routines records what our QV_IAsio
//   declaration passes where;
// - an assembly caller that calls the way a host built by the drivers' usual compiler does
//   drives the test driver (built by us) and checks that it keeps the registers it must.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "qv/asio/iasio.h"
#include "tests/win/rts/test_driver.h"

extern "C" {
volatile uint32_t probeSlot, probeResult, probeAlign;
volatile uint64_t probeRcx, probeXmm1;
volatile uint64_t probeArg[4];  // RDX, R8, R9, the fifth argument
extern const void* const probeVtable[24];

// What qv_call_ms64 passes and finds: args[0..2] go in RDX, R8 and R9, args[3] is the
// fifth argument, xmm1 the double of the second position.
struct Ms64Call {
    uint64_t args[4];
    double xmm1;
    uint32_t clobbered;  // bit per register the callee did not keep: RBX RBP RSI RDI R12-R15, XMM6-15
    int64_t drift;       // how far the stack pointer moved over the call
};
uint64_t qv_call_ms64(void* object, int slot, Ms64Call* call);
}

// One routine per slot: record slot, the argument registers, the fifth argument, XMM1 and
// the stack alignment, answer probeResult.
asm(R"(
    .text
    # Sets bit \bit of ECX unless register \reg holds the sentinel 0x5AFE... + \low.
    .macro QV_KEPT reg, low, bit
    movabsq $(0x5AFE000000000000 + \low), %r10
    cmpq %r10, %\reg
    je 1f
    orl $(1 << \bit), %ecx
1:
    .endm

    .macro QV_PROBE slot
qv_probe_\slot:
    movl $\slot, probeSlot(%rip)
    movq %rcx, probeRcx(%rip)
    movq %rdx, probeArg(%rip)
    movq %r8, probeArg+8(%rip)
    movq %r9, probeArg+16(%rip)
    movq 40(%rsp), %rax
    movq %rax, probeArg+24(%rip)
    movq %xmm1, probeXmm1(%rip)
    leaq 8(%rsp), %rax
    andl $15, %eax
    movl %eax, probeAlign(%rip)
    movl probeResult(%rip), %eax
    ret
    .endm
    QV_PROBE 0
    QV_PROBE 1
    QV_PROBE 2
    QV_PROBE 3
    QV_PROBE 4
    QV_PROBE 5
    QV_PROBE 6
    QV_PROBE 7
    QV_PROBE 8
    QV_PROBE 9
    QV_PROBE 10
    QV_PROBE 11
    QV_PROBE 12
    QV_PROBE 13
    QV_PROBE 14
    QV_PROBE 15
    QV_PROBE 16
    QV_PROBE 17
    QV_PROBE 18
    QV_PROBE 19
    QV_PROBE 20
    QV_PROBE 21
    QV_PROBE 22
    QV_PROBE 23

    .section .rdata,"dr"
    .globl probeVtable
    .p2align 3
probeVtable:
    .quad qv_probe_0, qv_probe_1, qv_probe_2, qv_probe_3, qv_probe_4, qv_probe_5
    .quad qv_probe_6, qv_probe_7, qv_probe_8, qv_probe_9, qv_probe_10, qv_probe_11
    .quad qv_probe_12, qv_probe_13, qv_probe_14, qv_probe_15, qv_probe_16, qv_probe_17
    .quad qv_probe_18, qv_probe_19, qv_probe_20, qv_probe_21, qv_probe_22, qv_probe_23

    .bss
    .p2align 3
qv_call_rsp:
    .space 8

    .text
    .globl qv_call_ms64
# rcx object, edx slot, r8 the Ms64Call record. Above the call area (shadow space, fifth
# argument, padding: 48 bytes) the frame keeps the record at 48 and our caller's XMM6-15
# from 64 on. Sentinels: 0x5AFE...01 to ...08 in RBX RBP RSI RDI R12-R15, ...100 + n in XMMn.
qv_call_ms64:
    pushq %rbp
    pushq %rbx
    pushq %rsi
    pushq %rdi
    pushq %r12
    pushq %r13
    pushq %r14
    pushq %r15
    subq $232, %rsp
    movq %r8, 48(%rsp)
    .irp n, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15
    movdqu %xmm\n, (64 + 16 * (\n - 6))(%rsp)
    .endr

    movq 24(%r8), %rax
    movq %rax, 32(%rsp)
    movsd 32(%r8), %xmm1
    movq (%rcx), %r10
    movslq %edx, %r11
    movq (%r10,%r11,8), %r11
    movq 0(%r8), %rdx
    movq 16(%r8), %r9
    movq 8(%r8), %r8

    movabsq $0x5AFE000000000001, %rbx
    movabsq $0x5AFE000000000002, %rbp
    movabsq $0x5AFE000000000003, %rsi
    movabsq $0x5AFE000000000004, %rdi
    movabsq $0x5AFE000000000005, %r12
    movabsq $0x5AFE000000000006, %r13
    movabsq $0x5AFE000000000007, %r14
    movabsq $0x5AFE000000000008, %r15
    .irp n, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15
    movabsq $(0x5AFE000000000100 + \n), %rax
    movq %rax, %xmm\n
    .endr
    movq %rsp, qv_call_rsp(%rip)
    call *%r11

    movq %rsp, %r10
    movq qv_call_rsp(%rip), %rsp
    subq %rsp, %r10
    movq 48(%rsp), %r8
    movq %r10, 48(%r8)
    xorl %ecx, %ecx
    QV_KEPT rbx, 1, 0
    QV_KEPT rbp, 2, 1
    QV_KEPT rsi, 3, 2
    QV_KEPT rdi, 4, 3
    QV_KEPT r12, 5, 4
    QV_KEPT r13, 6, 5
    QV_KEPT r14, 7, 6
    QV_KEPT r15, 8, 7
    .irp n, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15
    movq %xmm\n, %r9
    QV_KEPT r9, (0x100 + \n), (\n + 2)
    .endr
    movl %ecx, 40(%r8)

    .irp n, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15
    movdqu (64 + 16 * (\n - 6))(%rsp), %xmm\n
    .endr
    addq $232, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rdi
    popq %rsi
    popq %rbx
    popq %rbp
    ret
)");

namespace {

struct ProbeObject {
    const void* const* vtable;
};

// An argument the probe must find: a pointer fills its register, a long only its low half.
struct Arg {
    uint64_t value;
    bool wide;
};
Arg ptr(const void* p) { return {reinterpret_cast<uintptr_t>(p), true}; }
Arg lng(long v) { return {static_cast<uint32_t>(v), false}; }

uint64_t bitsOf(double x)
{
    uint64_t bits;
    std::memcpy(&bits, &x, 8);
    return bits;
}

struct ProbeCase {
    const char* method;
    uint32_t slot;
    std::vector<Arg> args;  // in RDX, R8, R9, then the fifth argument
    double xmm1;            // the double of the second position, or 0 when there is none
    std::function<uint32_t(QV_IAsio*)> call;
};

#define PROBED(call) [&](QV_IAsio* p) { return static_cast<uint32_t>(call); }

TEST(AsioCallingConvention, OurDeclarationCallsThePublishedConvention)
{
    ProbeObject object = {probeVtable};
    QV_IAsio* asio = reinterpret_cast<QV_IAsio*>(&object);
    char text[124];
    long a = 0, b = 0, c = 0, d = 0;
    double rate = 0;
    QV_AsioWide pos, stamp;
    QV_AsioChannelInfo info;
    QV_AsioBufferInfo infos[2];
    QV_AsioCallbacks callbacks;
    void* out = nullptr;
    const std::vector<ProbeCase> cases = {
        {"QueryInterface", 0, {ptr(&IID_IUnknown), ptr(&out)}, 0,
         PROBED(p->QueryInterface(IID_IUnknown, &out))},
        {"AddRef", 1, {}, 0, PROBED(p->AddRef())},
        {"Release", 2, {}, 0, PROBED(p->Release())},
        {"init", 3, {ptr(reinterpret_cast<void*>(0x123456789A))}, 0,
         PROBED(p->init(reinterpret_cast<void*>(0x123456789A)))},
        {"getDriverName", 4, {ptr(text)}, 0, PROBED((p->getDriverName(text), probeResult))},
        {"getDriverVersion", 5, {}, 0, PROBED(p->getDriverVersion())},
        {"getErrorMessage", 6, {ptr(text)}, 0, PROBED((p->getErrorMessage(text), probeResult))},
        {"start", 7, {}, 0, PROBED(p->start())},
        {"stop", 8, {}, 0, PROBED(p->stop())},
        {"getChannels", 9, {ptr(&a), ptr(&b)}, 0, PROBED(p->getChannels(&a, &b))},
        {"getLatencies", 10, {ptr(&a), ptr(&b)}, 0, PROBED(p->getLatencies(&a, &b))},
        {"getBufferSize", 11, {ptr(&a), ptr(&b), ptr(&c), ptr(&d)}, 0,
         PROBED(p->getBufferSize(&a, &b, &c, &d))},
        {"canSampleRate", 12, {}, 44100.0, PROBED(p->canSampleRate(44100.0))},
        {"getSampleRate", 13, {ptr(&rate)}, 0, PROBED(p->getSampleRate(&rate))},
        {"setSampleRate", 14, {}, 96000.0, PROBED(p->setSampleRate(96000.0))},
        {"getClockSources", 15, {ptr(text), ptr(&a)}, 0, PROBED(p->getClockSources(text, &a))},
        {"setClockSource", 16, {lng(-7)}, 0, PROBED(p->setClockSource(-7))},
        {"getSamplePosition", 17, {ptr(&pos), ptr(&stamp)}, 0,
         PROBED(p->getSamplePosition(&pos, &stamp))},
        {"getChannelInfo", 18, {ptr(&info)}, 0, PROBED(p->getChannelInfo(&info))},
        {"createBuffers", 19, {ptr(infos), lng(2), lng(256), ptr(&callbacks)}, 0,
         PROBED(p->createBuffers(infos, 2, 256, &callbacks))},
        {"disposeBuffers", 20, {}, 0, PROBED(p->disposeBuffers())},
        {"controlPanel", 21, {}, 0, PROBED(p->controlPanel())},
        {"future", 22, {lng(3), ptr(reinterpret_cast<void*>(0x5678))}, 0,
         PROBED(p->future(3, reinterpret_cast<void*>(0x5678)))},
        {"outputReady", 23, {}, 0, PROBED(p->outputReady())},
    };
    uint32_t answer = 0x0BADF00D;
    for (const ProbeCase& pc : cases) {
        probeSlot = 0xFFFFFFFF;
        probeRcx = 0;
        probeXmm1 = 0;
        probeAlign = 0xFF;
        probeResult = ++answer;
        EXPECT_EQ(pc.call(asio), answer) << pc.method << ": result in EAX";
        EXPECT_EQ(probeSlot, pc.slot) << pc.method;
        EXPECT_EQ(probeRcx, reinterpret_cast<uintptr_t>(&object)) << pc.method << ": object in RCX";
        EXPECT_EQ(probeAlign, 0u) << pc.method << ": the stack is 16-byte aligned at the call";
        for (size_t i = 0; i < pc.args.size(); ++i) {
            const uint64_t seen = pc.args[i].wide ? probeArg[i] : static_cast<uint32_t>(probeArg[i]);
            EXPECT_EQ(seen, pc.args[i].value) << pc.method << ": argument " << i + 1;
        }
        if (pc.xmm1 != 0) {
            EXPECT_EQ(probeXmm1, bitsOf(pc.xmm1)) << pc.method << ": the double in XMM1";
        }
    }
}

// The test driver's methods are compiled by g++ as member functions; called the way an
// ASIO host built by another compiler calls them, each must answer and keep the registers
// the convention gives the caller.
TEST(AsioCallingConvention, TheTestDriverKeepsTheConvention)
{
    TestDriverDll* dll = TestDriverDll::get();
    ASSERT_NE(dll, nullptr);
    dll->configure(dll->defaults());
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    CLSID clsid;
    wchar_t wide[64];
    MultiByteToWideChar(CP_ACP, 0, TEST_ASIO_CLSID_TEXT, -1, wide, 64);
    ASSERT_TRUE(SUCCEEDED(CLSIDFromString(wide, &clsid)));
    void* object = nullptr;
    ASSERT_TRUE(SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, clsid, &object)));

    long in = 0, out = 0;
    long sizes[4] = {0, 0, 0, 0};  // the fourth through the fifth argument
    auto word = [](const void* p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); };
    // Registers the callee must not read are filled with junk.
    const uint64_t junk = 0xDDDDDDDDDDDDDDDDull;
    struct DriverCase {
        const char* method;
        int slot;
        Ms64Call call;
        long result;
    };
    const DriverCase cases[] = {
        {"init", 3, {{0, junk, junk, junk}, 0, 0, 0}, 1},
        {"getDriverVersion", 5, {{junk, junk, junk, junk}, 0, 0, 0}, 7},
        {"getChannels", 9, {{word(&in), word(&out), junk, junk}, 0, 0, 0}, QV_ASE_OK},
        {"getBufferSize", 11,
         {{word(&sizes[0]), word(&sizes[1]), word(&sizes[2]), word(&sizes[3])}, 0, 0, 0}, QV_ASE_OK},
        {"canSampleRate 44100", 12, {{junk, junk, junk, junk}, 44100.0, 0, 0}, QV_ASE_OK},
        {"canSampleRate 96000", 12, {{junk, junk, junk, junk}, 96000.0, 0, 0}, QV_ASE_NO_CLOCK},
        {"setSampleRate", 14, {{junk, junk, junk, junk}, 48000.0, 0, 0}, QV_ASE_OK},
    };
    for (const DriverCase& dc : cases) {
        Ms64Call call = dc.call;
        call.clobbered = 0xFFFFFFFF;
        call.drift = -1;
        const long result = static_cast<long>(qv_call_ms64(object, dc.slot, &call));
        EXPECT_EQ(result, dc.result) << dc.method;
        EXPECT_EQ(call.clobbered, 0u) << dc.method << ": registers the caller keeps (bits RBX RBP RSI RDI R12-R15 XMM6-15)";
        EXPECT_EQ(call.drift, 0) << dc.method << ": the caller pops the arguments";
    }
    EXPECT_EQ(in, 2);
    EXPECT_EQ(out, 2);
    EXPECT_EQ(sizes[0], 64);
    EXPECT_EQ(sizes[3], -1) << "granularity, written through the fifth argument";
    EXPECT_EQ(sizes[2], 512);
    EXPECT_EQ(dll->stats().rate, 48000.0);

    static_cast<IUnknown*>(object)->Release();
    EXPECT_EQ(dll->stats().liveObjects, 0);
    CoUninitialize();
}

}  // namespace
