#pragma once
#include "vst2/audioeffect.h"

// The 2.x requests: identity strings, categories, program names by index, capabilities.
class AudioEffectX : public AudioEffect {
public:
    AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
        : AudioEffect(audioMaster, numPrograms, numParams)
    {
    }

    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                         float opt) override;

    // The effect name is written into the host's buffer of kVstMaxEffectNameLen bytes, the
    // vendor and product strings into kVstMaxVendorStrLen and kVstMaxProductStrLen.
    virtual bool getEffectName(char*) { return false; }
    virtual bool getVendorString(char*) { return false; }
    virtual bool getProductString(char*) { return false; }
    virtual VstInt32 getVendorVersion() { return 0; }
    virtual VstInt32 getPlugCategory() { return kPlugCategUnknown; }
    // Program names are written into a buffer of kVstMaxProgNameLen bytes.
    virtual bool getProgramNameIndexed(VstInt32, VstInt32, char*) { return false; }
    virtual bool canParameterBeAutomated(VstInt32 index) { return index >= 0 && index < numParams; }
    // Sets the parameter from a text a user typed; false when the text says nothing.
    virtual bool string2parameter(VstInt32, char*) { return false; }
    // 1 yes, -1 no, 0 for a capability the effect does not know.
    virtual VstInt32 canDo(const char*) { return 0; }
    virtual VstInt32 getVstVersion() { return kVstVersion; }
    virtual VstInt32 getTailSize() { return 0; }

    // Asks the host to give the editor this size; true when the host agreed.
    bool sizeWindow(VstInt32 width, VstInt32 height);
    // Tell the host of an edit of a parameter in the editor: its start, each new value
    // (as getParameter answers it), its end. What the host answers changes nothing.
    void beginEdit(VstInt32 index);
    void automate(VstInt32 index, float value);
    void endEdit(VstInt32 index);
};
