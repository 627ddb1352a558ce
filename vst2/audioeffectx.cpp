/*
 * Answers the 2.x requests on top of the base dispatcher and wraps four calls to the host. Each
 * opcode handled here is turned into a virtual method, and anything else falls through to
 * AudioEffect::dispatcher, which keeps opening, closing and editor handling in one place.
 */
#include "vst2/audioeffectx.h"

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                   float opt)
{
    char* const text = static_cast<char*>(ptr);
    switch (opcode) {
    case effCanBeAutomated:
        return canParameterBeAutomated(index) ? 1 : 0;
    case effString2Parameter:
        return text && string2parameter(index, text) ? 1 : 0;
    case effGetProgramNameIndexed:
        if (!text) return 0;
        // The request's value becomes the first argument and its index the second, so the order is
        // swapped.
        return getProgramNameIndexed(static_cast<VstInt32>(value), index, text) ? 1 : 0;
    case effGetPlugCategory:
        return getPlugCategory();
    case effGetEffectName:
        return text && getEffectName(text) ? 1 : 0;
    case effGetVendorString:
        return text && getVendorString(text) ? 1 : 0;
    case effGetProductString:
        return text && getProductString(text) ? 1 : 0;
    case effGetVendorVersion:
        return getVendorVersion();
    case effCanDo:
        // Passed through unconverted, since -1 and 0 are different answers.
        return text ? canDo(text) : 0;
    case effGetTailSize:
        return getTailSize();
    case effGetVstVersion:
        return getVstVersion();
    default:
        return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

bool AudioEffectX::sizeWindow(VstInt32 width, VstInt32 height)
{
    // Width travels in index and height in value: 640 by 480 is sent as index 640, value 480.
    // Without a host callback the answer is false.
    return callMaster(audioMasterSizeWindow, width, height, nullptr, 0.0f) != 0;
}

void AudioEffectX::beginEdit(VstInt32 index)
{
    callMaster(audioMasterBeginEdit, index, 0, nullptr, 0.0f);
}

void AudioEffectX::automate(VstInt32 index, float value)
{
    // The new value travels in the float argument, and the effect's own parameter is not set here.
    callMaster(audioMasterAutomate, index, 0, nullptr, value);
}

void AudioEffectX::endEdit(VstInt32 index)
{
    callMaster(audioMasterEndEdit, index, 0, nullptr, 0.0f);
}
