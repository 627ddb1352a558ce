#pragma once
#include "vst2/aeffect.h"

class AEffEditor;

// The plug-in side of one effect record: turns the host's calls through the record into
// virtual operations and gives every request a sound default answer. Derived effects
// override what they support. The host deletes the object with effClose.
class AudioEffect {
public:
    AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;
    // Deletes the editor.
    virtual ~AudioEffect();

    AEffect* getAeffect() { return &cEffect; }

    // One host request; the default answers are those of an effect that supports nothing
    // beyond what the record announces.
    virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                 float opt);

    virtual void open() {}
    virtual void close() {}
    virtual void suspend() {}
    virtual void resume() {}

    virtual void setSampleRate(float rate) { sampleRate = rate; }
    virtual void setBlockSize(VstInt32 frames) { blockSize = frames; }
    float getSampleRate() const { return sampleRate; }
    VstInt32 getBlockSize() const { return blockSize; }

    virtual void processReplacing(float** inputs, float** outputs, VstInt32 frames) = 0;

    virtual void setParameter(VstInt32, float) {}
    virtual float getParameter(VstInt32) { return 0.0f; }
    // Text requests write into the host's buffer of kVstMaxParamStrLen bytes.
    virtual void getParameterLabel(VstInt32, char* text) { text[0] = 0; }
    virtual void getParameterDisplay(VstInt32, char* text) { text[0] = 0; }
    virtual void getParameterName(VstInt32, char* text) { text[0] = 0; }

    virtual void setProgram(VstInt32 program) { curProgram = program; }
    virtual VstInt32 getProgram() { return curProgram; }
    virtual void setProgramName(char*) {}
    virtual void getProgramName(char* name) { name[0] = 0; }

    // Program chunks: the size of the block whose address is stored in data.
    virtual VstInt32 getChunk(void** data, bool) { *data = nullptr; return 0; }
    virtual VstInt32 setChunk(void*, VstInt32, bool) { return 0; }

    void setUniqueID(VstInt32 id) { cEffect.uniqueID = id; }
    void setNumInputs(VstInt32 inputs) { cEffect.numInputs = inputs; }
    void setNumOutputs(VstInt32 outputs) { cEffect.numOutputs = outputs; }
    void canProcessReplacing(bool state) { setFlag(effFlagsCanReplacing, state); }
    void programsAreChunks(bool state) { setFlag(effFlagsProgramChunks, state); }
    // Takes ownership of the editor and announces it.
    void setEditor(AEffEditor* newEditor);
    AEffEditor* getEditor() { return editor; }

    // The host's version, 0 when the host does not answer.
    VstInt32 getMasterVersion();

protected:
    VstIntPtr callMaster(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
    void setFlag(VstInt32 flag, bool state);

    audioMasterCallback audioMaster;
    AEffEditor* editor = nullptr;
    float sampleRate = 44100.0f;
    VstInt32 blockSize = 1024;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 curProgram = 0;
    AEffect cEffect;
};
