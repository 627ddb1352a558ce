// The calling convention of the ASIO driver interface, checked against hand-written
// machine code rather than against our own compiler:
// - a probe object whose methods are assembly routines written to the published rules
//   (object in ECX, arguments on the stack right to left, callee pops them, a double takes
//   8 bytes; the IUnknown methods stdcall) records what our QV_IAsio declaration passes;
// - an assembly caller that calls the way a driver's usual compiler expects to be called
//   drives the test driver (built by us) and measures whether it popped its arguments.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "qv/asio/iasio.h"
#include "tests/win/rts/test_driver.h"

extern "C" {
volatile uint32_t probeSlot, probeEcx, probeResult;
volatile uint32_t probeArg[4];
extern const void* const probeVtable[24];
uint32_t qv_call_thiscall(void* object, int slot, const uint32_t* args, int count, int32_t* imbalance);
}

// One routine per slot: record slot, ECX and the first four stack words, answer
// probeResult, return popping the bytes the published signature gives that slot.
asm(R"(
    .text
    .macro QV_PROBE slot, pop
qv_probe_\slot:
    movl $\slot, _probeSlot
    movl %ecx, _probeEcx
    movl 4(%esp), %eax
    movl %eax, _probeArg
    movl 8(%esp), %eax
    movl %eax, _probeArg+4
    movl 12(%esp), %eax
    movl %eax, _probeArg+8
    movl 16(%esp), %eax
    movl %eax, _probeArg+12
    movl _probeResult, %eax
    ret $\pop
    .endm
    QV_PROBE 0, 12
    QV_PROBE 1, 4
    QV_PROBE 2, 4
    QV_PROBE 3, 4
    QV_PROBE 4, 4
    QV_PROBE 5, 0
    QV_PROBE 6, 4
    QV_PROBE 7, 0
    QV_PROBE 8, 0
    QV_PROBE 9, 8
    QV_PROBE 10, 8
    QV_PROBE 11, 16
    QV_PROBE 12, 8
    QV_PROBE 13, 4
    QV_PROBE 14, 8
    QV_PROBE 15, 8
    QV_PROBE 16, 4
    QV_PROBE 17, 8
    QV_PROBE 18, 4
    QV_PROBE 19, 16
    QV_PROBE 20, 0
    QV_PROBE 21, 0
    QV_PROBE 22, 8
    QV_PROBE 23, 0

    .section .rdata,"dr"
    .globl _probeVtable
    .p2align 2
_probeVtable:
    .long qv_probe_0, qv_probe_1, qv_probe_2, qv_probe_3, qv_probe_4, qv_probe_5
    .long qv_probe_6, qv_probe_7, qv_probe_8, qv_probe_9, qv_probe_10, qv_probe_11
    .long qv_probe_12, qv_probe_13, qv_probe_14, qv_probe_15, qv_probe_16, qv_probe_17
    .long qv_probe_18, qv_probe_19, qv_probe_20, qv_probe_21, qv_probe_22, qv_probe_23

    .text
    .globl _qv_call_thiscall
_qv_call_thiscall:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    movl %esp, %ebx
    movl 16(%ebp), %esi
    movl 20(%ebp), %ecx
1:  testl %ecx, %ecx
    jz 2f
    decl %ecx
    pushl (%esi,%ecx,4)
    jmp 1b
2:  movl 8(%ebp), %ecx
    movl (%ecx), %eax
    movl 12(%ebp), %edx
    call *(%eax,%edx,4)
    movl %esp, %edx
    subl %ebx, %edx
    movl 24(%ebp), %ecx
    movl %edx, (%ecx)
    movl %ebx, %esp
    popl %esi
    popl %ebx
    popl %ebp
    ret
)");

namespace {

struct ProbeObject {
    const void* const* vtable;
};

uint32_t word(const void* p)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

uint32_t stackPointer()
{
    uint32_t esp;
    asm volatile("movl %%esp, %0" : "=r"(esp)::"memory");
    return esp;
}

// Runs one call through the interface and measures, right around it, how far the stack
// pointer moved: 0 when caller and callee agree on who pops what.
int32_t drift;
#define PROBED(call)                                              \
    [&](QV_IAsio* p) {                                            \
        const uint32_t before = stackPointer();                   \
        const uint32_t result = static_cast<uint32_t>(call);      \
        drift = static_cast<int32_t>(stackPointer() - before);    \
        return result;                                            \
    }

struct ProbeCase {
    const char* method;
    uint32_t slot;
    bool thiscall;
    std::vector<uint32_t> args;  // the stack words the probe must find, after a stdcall's object
    std::function<uint32_t(QV_IAsio*)> call;
};

uint32_t halfOf(double x, int half)
{
    uint32_t words[2];
    std::memcpy(words, &x, 8);
    return words[half];
}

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
        {"QueryInterface", 0, false, {word(&IID_IUnknown), word(&out)},
         PROBED(p->QueryInterface(IID_IUnknown, &out))},
        {"AddRef", 1, false, {}, PROBED(p->AddRef())},
        {"Release", 2, false, {}, PROBED(p->Release())},
        {"init", 3, true, {0x1234}, PROBED(p->init(reinterpret_cast<void*>(0x1234)))},
        {"getDriverName", 4, true, {word(text)}, PROBED((p->getDriverName(text), probeResult))},
        {"getDriverVersion", 5, true, {}, PROBED(p->getDriverVersion())},
        {"getErrorMessage", 6, true, {word(text)}, PROBED((p->getErrorMessage(text), probeResult))},
        {"start", 7, true, {}, PROBED(p->start())},
        {"stop", 8, true, {}, PROBED(p->stop())},
        {"getChannels", 9, true, {word(&a), word(&b)}, PROBED(p->getChannels(&a, &b))},
        {"getLatencies", 10, true, {word(&a), word(&b)}, PROBED(p->getLatencies(&a, &b))},
        {"getBufferSize", 11, true, {word(&a), word(&b), word(&c), word(&d)},
         PROBED(p->getBufferSize(&a, &b, &c, &d))},
        {"canSampleRate", 12, true, {halfOf(44100.0, 0), halfOf(44100.0, 1)},
         PROBED(p->canSampleRate(44100.0))},
        {"getSampleRate", 13, true, {word(&rate)}, PROBED(p->getSampleRate(&rate))},
        {"setSampleRate", 14, true, {halfOf(96000.0, 0), halfOf(96000.0, 1)},
         PROBED(p->setSampleRate(96000.0))},
        {"getClockSources", 15, true, {word(text), word(&a)},
         PROBED(p->getClockSources(text, &a))},
        {"setClockSource", 16, true, {7}, PROBED(p->setClockSource(7))},
        {"getSamplePosition", 17, true, {word(&pos), word(&stamp)},
         PROBED(p->getSamplePosition(&pos, &stamp))},
        {"getChannelInfo", 18, true, {word(&info)}, PROBED(p->getChannelInfo(&info))},
        {"createBuffers", 19, true, {word(infos), 2, 256, word(&callbacks)},
         PROBED(p->createBuffers(infos, 2, 256, &callbacks))},
        {"disposeBuffers", 20, true, {}, PROBED(p->disposeBuffers())},
        {"controlPanel", 21, true, {}, PROBED(p->controlPanel())},
        {"future", 22, true, {3, 0x5678}, PROBED(p->future(3, reinterpret_cast<void*>(0x5678)))},
        {"outputReady", 23, true, {}, PROBED(p->outputReady())},
    };
    uint32_t answer = 0x0BADF00D;
    for (const ProbeCase& pc : cases) {
        probeSlot = 0xFFFFFFFF;
        probeEcx = 0;
        probeResult = ++answer;
        drift = 0x7FFFFFFF;
        const uint32_t result = pc.call(asio);
        EXPECT_EQ(drift, 0) << pc.method << ": the stack is off after the call";
        EXPECT_EQ(probeSlot, pc.slot) << pc.method;
        EXPECT_EQ(result, answer) << pc.method << ": result in EAX";
        std::vector<uint32_t> args = pc.args;
        if (pc.thiscall)
            EXPECT_EQ(probeEcx, word(&object)) << pc.method << ": object in ECX";
        else
            args.insert(args.begin(), word(&object));  // stdcall: the object is the first stack word
        for (size_t i = 0; i < args.size(); ++i)
            EXPECT_EQ(probeArg[i], args[i]) << pc.method << ": stack word " << i;
    }
}

// The test driver's methods are compiled by g++ as member functions; called the way an
// ASIO host built by another compiler calls them, each must pop exactly its arguments.
TEST(AsioCallingConvention, TheTestDriverPopsItsArguments)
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

    int32_t imbalance = -1;
    const uint32_t none[1] = {0};
    EXPECT_EQ(qv_call_thiscall(object, 3, none, 1, &imbalance), 1u) << "init";
    EXPECT_EQ(imbalance, 0) << "init";
    EXPECT_EQ(qv_call_thiscall(object, 5, none, 0, &imbalance), 7u) << "getDriverVersion";
    EXPECT_EQ(imbalance, 0) << "getDriverVersion";

    long in = 0, out = 0;
    const uint32_t channels[2] = {word(&in), word(&out)};
    EXPECT_EQ(qv_call_thiscall(object, 9, channels, 2, &imbalance), 0u) << "getChannels";
    EXPECT_EQ(imbalance, 0) << "getChannels";
    EXPECT_EQ(in, 2);
    EXPECT_EQ(out, 2);

    long sizes[4] = {0, 0, 0, 0};
    const uint32_t sizeArgs[4] = {word(&sizes[0]), word(&sizes[1]), word(&sizes[2]), word(&sizes[3])};
    EXPECT_EQ(qv_call_thiscall(object, 11, sizeArgs, 4, &imbalance), 0u) << "getBufferSize";
    EXPECT_EQ(imbalance, 0) << "getBufferSize";
    EXPECT_EQ(sizes[2], 512);

    const uint32_t yes[2] = {halfOf(44100.0, 0), halfOf(44100.0, 1)};
    const uint32_t no[2] = {halfOf(96000.0, 0), halfOf(96000.0, 1)};
    EXPECT_EQ(qv_call_thiscall(object, 12, yes, 2, &imbalance), 0u) << "canSampleRate 44100";
    EXPECT_EQ(imbalance, 0) << "canSampleRate";
    EXPECT_EQ(static_cast<int32_t>(qv_call_thiscall(object, 12, no, 2, &imbalance)), QV_ASE_NO_CLOCK);
    const uint32_t rate[2] = {halfOf(48000.0, 0), halfOf(48000.0, 1)};
    EXPECT_EQ(qv_call_thiscall(object, 14, rate, 2, &imbalance), 0u) << "setSampleRate";
    EXPECT_EQ(imbalance, 0) << "setSampleRate";
    EXPECT_EQ(dll->stats().rate, 48000.0);

    static_cast<IUnknown*>(object)->Release();
    EXPECT_EQ(dll->stats().liveObjects, 0);
    CoUninitialize();
}

}  // namespace
