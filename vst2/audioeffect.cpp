/*
 * Connects the C function pointers of an effect record to a C++ object. The constructor fills the
 * record embedded in the object and stores the object's own address in it; the free functions read
 * that address back and forward each host call to a virtual method. Requests by opcode go through
 * dispatcher, which checks pointers and program numbers before calling the matching operation.
 * Calls in the other direction leave through callMaster with the same record. The effClose request
 * ends the object's life, so neither record nor object may be used after it.
 */
#include "vst2/audioeffect.h"

#include <cstring>

#include "vst2/aeffeditor.h"

namespace {

AudioEffect* effectOf(AEffect* record)
{
    // The constructor stores this as an AudioEffect pointer, so the cast back from void* must name
    // that same type, not a derived class.
    return record ? static_cast<AudioEffect*>(record->object) : nullptr;
}

VstIntPtr dispatchToEffect(AEffect* record, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                           void* ptr, float opt)
{
    AudioEffect* effect = effectOf(record);
    if (!effect) return 0;
    // The virtual call comes first so that close() runs on a complete object; for effClose its
    // result is dropped and 1 is returned.
    const VstIntPtr result = effect->dispatcher(opcode, index, value, ptr, opt);
    if (opcode == effClose) {
        // The record is part of the object: it goes with it.
        delete effect;
        return 1;
    }
    return result;
}

void setParameterOfEffect(AEffect* record, VstInt32 index, float value)
{
    if (AudioEffect* effect = effectOf(record)) effect->setParameter(index, value);
}

float getParameterOfEffect(AEffect* record, VstInt32 index)
{
    AudioEffect* effect = effectOf(record);
    return effect ? effect->getParameter(index) : 0.0f;
}

void processReplacingOfEffect(AEffect* record, float** inputs, float** outputs, VstInt32 frames)
{
    if (AudioEffect* effect = effectOf(record)) effect->processReplacing(inputs, outputs, frames);
}

// The accumulating process of VST 1 hosts is not offered (the record announces replacing
// processing), but the slot must never be a null a host could jump through.
void processNothing(AEffect*, float**, float**, VstInt32) {}

// Leaves the output buffers as they were.
void processDoubleNothing(AEffect*, double**, double**, VstInt32) {}

}  // namespace

AudioEffect::AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms,
                         VstInt32 numParams)
    : audioMaster(audioMaster), numPrograms(numPrograms), numParams(numParams)
{
    // Must precede the assignments below. It also starts flags at zero, which setFlag then changes
    // bit by bit.
    std::memset(&cEffect, 0, sizeof cEffect);
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchToEffect;
    cEffect.process = processNothing;
    cEffect.setParameter = setParameterOfEffect;
    cEffect.getParameter = getParameterOfEffect;
    cEffect.numPrograms = numPrograms;
    cEffect.numParams = numParams;
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.ioRatio = 1.0f;
    cEffect.object = this;
    cEffect.version = 1;
    cEffect.processReplacing = processReplacingOfEffect;
    cEffect.processDoubleReplacing = processDoubleNothing;
}

AudioEffect::~AudioEffect()
{
    delete editor;
}

void AudioEffect::setEditor(AEffEditor* newEditor)
{
    // Without this test, passing the current editor again would delete it and keep the dangling
    // pointer. Passing null removes the editor and clears the flag.
    if (newEditor == editor) return;
    delete editor;
    editor = newEditor;
    setFlag(effFlagsHasEditor, editor != nullptr);
}

void AudioEffect::setFlag(VstInt32 flag, bool state)
{
    if (state)
        cEffect.flags |= flag;
    else
        cEffect.flags &= ~flag;
}

VstIntPtr AudioEffect::callMaster(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                  float opt)
{
    return audioMaster ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
}

VstInt32 AudioEffect::getMasterVersion()
{
    return static_cast<VstInt32>(callMaster(audioMasterVersion, 0, 0, nullptr, 0.0f));
}

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                  float opt)
{
    // Only the text requests use this view of ptr; the editor and chunk cases cast ptr to their
    // own types.
    char* const text = static_cast<char*>(ptr);
    switch (opcode) {
    case effOpen:
        open();
        return 0;
    case effClose:
        // A host may close the effect with its editor still open.
        if (editor && editor->isOpen()) editor->close();
        close();
        return 1;
    case effSetProgram:
        // The range is checked at full width, before the narrowing cast. With numPrograms 8,
        // values 0 to 7 pass, while -1 and 8 are ignored; the host gets 0 either way.
        if (value >= 0 && value < numPrograms) setProgram(static_cast<VstInt32>(value));
        return 0;
    case effGetProgram:
        return getProgram();
    case effSetProgramName:
        if (text) setProgramName(text);
        return 0;
    case effGetProgramName:
        if (text) getProgramName(text);
        return 0;
    case effGetParamLabel:
        if (text) getParameterLabel(index, text);
        return 0;
    case effGetParamDisplay:
        if (text) getParameterDisplay(index, text);
        return 0;
    case effGetParamName:
        if (text) getParameterName(index, text);
        return 0;
    case effSetSampleRate:
        setSampleRate(opt);
        return 0;
    case effSetBlockSize:
        setBlockSize(static_cast<VstInt32>(value));
        return 0;
    case effMainsChanged:
        if (value)
            resume();
        else
            suspend();
        return 0;
    case effEditGetRect:
        if (!editor || !ptr) return 0;
        // The editor stores a rectangle's address through ptr, hence the pointer to pointer.
        return editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
    case effEditOpen:
        return editor && editor->open(ptr) ? 1 : 0;
    case effEditClose:
        if (editor) editor->close();
        return 0;
    case effEditIdle:
        if (editor) editor->idle();
        return 0;
    case effGetChunk:
        if (!ptr) return 0;
        return getChunk(static_cast<void**>(ptr), index != 0);
    case effSetChunk:
        // Here value carries the byte count and a nonzero index becomes true; a null ptr is passed
        // on, so overrides must handle it.
        return setChunk(ptr, static_cast<VstInt32>(value), index != 0);
    default:
        return 0;
    }
}
