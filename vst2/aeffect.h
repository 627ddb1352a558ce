/*
 * Declares the memory layout and the numbers through which a host and a plug-in, built separately,
 * talk to each other. The host calls the entry point with its callback and gets an AEffect; from
 * then on it works through the function pointers in that record, and the plug-in reaches the host
 * through the callback. Field order, field sizes and request numbers are all part of the contract,
 * and the assertions stop a build in which the checked offsets have moved.
 */
#pragma once
// The VST 2 binary interface: the effect record a host and a plug-in share, the request
// numbers of both directions and the editor rectangle. Written from the published binary
// layout; every field sits where 32-bit and 64-bit hosts expect it.
#include <cstddef>
#include <cstdint>

// Fixed at 32 bits on every platform, unlike long.
typedef int32_t VstInt32;
// As wide as a pointer, so fields of this type change size between 32-bit and 64-bit builds.
typedef intptr_t VstIntPtr;

// Declared ahead because the function types below take a pointer to the record that holds them.
struct AEffect;

// The host's callback, handed to the entry point (plug-in to host requests).
typedef VstIntPtr (*audioMasterCallback)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                         VstIntPtr value, void* ptr, float opt);

// Has the same shape as the host's callback but runs the other way. The opcode decides which of
// the remaining arguments carry meaning; the others are passed as zero or null.
typedef VstIntPtr (*AEffectDispatcherProc)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                           VstIntPtr value, void* ptr, float opt);
// Both arrays hold one pointer per channel, each to a buffer of `frames` samples, so interleaved
// audio must be split first.
typedef void (*AEffectProcessProc)(AEffect* effect, float** inputs, float** outputs,
                                   VstInt32 frames);
typedef void (*AEffectProcessDoubleProc)(AEffect* effect, double** inputs, double** outputs,
                                         VstInt32 frames);
// Parameter values are normalised to 0..1; turning them into units is the plug-in's business.
typedef void (*AEffectSetParameterProc)(AEffect* effect, VstInt32 index, float value);
typedef float (*AEffectGetParameterProc)(AEffect* effect, VstInt32 index);

// 'VstP', the first word of every effect record.
constexpr VstInt32 kEffectMagic = 0x56737450;

// Do not reorder, resize or insert fields: the other side has the offsets compiled in. Each
// function takes the record as its first argument, which is how the plug-in finds its own object
// again.
struct AEffect {
    // In 64-bit builds four bytes of padding follow, which puts the first pointer at offset 8.
    VstInt32 magic;
    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process;  // accumulating; superseded by processReplacing
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 numInputs;
    VstInt32 numOutputs;
    // A combination of VstAEffectFlags bits.
    VstInt32 flags;
    // The five 32-bit fields before this end at 60 in a 64-bit build, so it is padded to 64.
    VstIntPtr reserved1;
    VstIntPtr reserved2;
    // The plug-in's latency in sample frames, for the host to compensate.
    VstInt32 initialDelay;
    VstInt32 realQualities;
    VstInt32 offQualities;
    float ioRatio;
    void* object;  // the plug-in's own object
    void* user;    // the host's
    VstInt32 uniqueID;
    VstInt32 version;
    // Overwrites the output buffers, where process adds to what they hold.
    AEffectProcessProc processReplacing;
    AEffectProcessDoubleProc processDoubleReplacing;
    // Part of the layout although unused: in a 32-bit build it runs from 0x58 and brings the
    // record to 0x90 bytes.
    char future[56];
};

#if INTPTR_MAX == INT32_MAX
// With 32-bit pointers every field before `future` takes four bytes, so the offsets rise in steps
// of four without padding.
static_assert(offsetof(AEffect, dispatcher) == 0x04, "effect record layout");
static_assert(offsetof(AEffect, process) == 0x08, "effect record layout");
static_assert(offsetof(AEffect, setParameter) == 0x0C, "effect record layout");
static_assert(offsetof(AEffect, getParameter) == 0x10, "effect record layout");
static_assert(offsetof(AEffect, numPrograms) == 0x14, "effect record layout");
static_assert(offsetof(AEffect, numParams) == 0x18, "effect record layout");
static_assert(offsetof(AEffect, numInputs) == 0x1C, "effect record layout");
static_assert(offsetof(AEffect, numOutputs) == 0x20, "effect record layout");
static_assert(offsetof(AEffect, flags) == 0x24, "effect record layout");
static_assert(offsetof(AEffect, reserved1) == 0x28, "effect record layout");
static_assert(offsetof(AEffect, reserved2) == 0x2C, "effect record layout");
static_assert(offsetof(AEffect, initialDelay) == 0x30, "effect record layout");
static_assert(offsetof(AEffect, realQualities) == 0x34, "effect record layout");
static_assert(offsetof(AEffect, offQualities) == 0x38, "effect record layout");
static_assert(offsetof(AEffect, ioRatio) == 0x3C, "effect record layout");
static_assert(offsetof(AEffect, object) == 0x40, "effect record layout");
static_assert(offsetof(AEffect, user) == 0x44, "effect record layout");
static_assert(offsetof(AEffect, uniqueID) == 0x48, "effect record layout");
static_assert(offsetof(AEffect, version) == 0x4C, "effect record layout");
static_assert(offsetof(AEffect, processReplacing) == 0x50, "effect record layout");
static_assert(offsetof(AEffect, processDoubleReplacing) == 0x54, "effect record layout");
static_assert(offsetof(AEffect, future) == 0x58, "effect record layout");
static_assert(sizeof(AEffect) == 0x90, "effect record layout");
#else
// 40 is the magic word, its padding and four 8-byte pointers: 4 + 4 + 32. The later two offsets
// also cover the padding before reserved1 and the run of fields after it.
static_assert(offsetof(AEffect, numPrograms) == 40, "effect record layout");
static_assert(offsetof(AEffect, uniqueID) == 112, "effect record layout");
static_assert(offsetof(AEffect, processReplacing) == 120, "effect record layout");
#endif

// Effect flags.
enum VstAEffectFlags : VstInt32 {
    effFlagsHasEditor = 1 << 0,
    // Tells the host that processReplacing can be called.
    effFlagsCanReplacing = 1 << 4,
    // State is saved and restored as one block of data through effGetChunk and effSetChunk.
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsCanDoubleReplacing = 1 << 12,
};

// Host to plug-in requests (the dispatcher's opcode).
enum AEffectOpcodes : VstInt32 {
    // The numbers are fixed by the interface and have gaps; a new name must take its published
    // number, not the next free one.
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    // The rate is in opt, as a float.
    effSetSampleRate = 10,
    // The largest number of frames per processing call, in value.
    effSetBlockSize = 11,
    // Value 1 switches processing on, 0 switches it off.
    effMainsChanged = 12,
    // ptr is an ERect**: the plug-in stores the address of a rectangle it keeps itself.
    effEditGetRect = 13,
    // ptr is the host's native parent window.
    effEditOpen = 14,
    effEditClose = 15,
    effEditIdle = 19,
    // The plug-in stores the data's address through ptr and returns its size in bytes.
    effGetChunk = 23,
    effSetChunk = 24,
    effProcessEvents = 25,
    effCanBeAutomated = 26,
    effString2Parameter = 27,
    effGetProgramNameIndexed = 29,
    effGetPlugCategory = 35,
    effGetEffectName = 45,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    // ptr is a text naming the ability asked about.
    effCanDo = 51,
    effGetTailSize = 52,
    effGetVstVersion = 58,
    effStartProcess = 71,
    effStopProcess = 72,
};

// Plug-in to host requests (the callback's opcode).
enum AudioMasterOpcodes : VstInt32 {
    // index is the parameter and opt its new value.
    audioMasterAutomate = 0,
    // Plug-ins commonly ask this while being created, so a host's callback has to work before the
    // entry point returns.
    audioMasterVersion = 1,
    audioMasterIdle = 3,
    audioMasterGetTime = 7,
    audioMasterIOChanged = 13,
    audioMasterSizeWindow = 15,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterCanDo = 37,
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44,
};

enum VstPlugCategory : VstInt32 {
    kPlugCategUnknown = 0,
    kPlugCategEffect = 1,
};

// Text buffer sizes the requests use, terminating zero included.
constexpr int kVstMaxParamStrLen = 8;
constexpr int kVstMaxProgNameLen = 24;
constexpr int kVstMaxEffectNameLen = 32;
constexpr int kVstMaxVendorStrLen = 64;
constexpr int kVstMaxProductStrLen = 64;

// The interface version a 2.4 effect reports.
constexpr VstInt32 kVstVersion = 2400;

// The editor's rectangle in pixels.
struct ERect {
    // Width is right minus left and height bottom minus top, in 16-bit fields; mind the order,
    // with top first.
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};
// Four 16-bit fields without padding.
static_assert(sizeof(ERect) == 8, "editor rectangle layout");
