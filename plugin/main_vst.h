#pragma once
// The VST 2 adapter: one application behind one effect record.
#include "plugin/application.h"
#include "vst2/audioeffectx.h"

class QV_Main_Vst : public AudioEffectX, public QV_Application::EditListener {
public:
    QV_Application application;

    // Builds the application and installs the editor.
    explicit QV_Main_Vst(audioMasterCallback audioMaster);
    ~QV_Main_Vst() override;

    void open() override;
    void setSampleRate(float rate) override;
    void processReplacing(float** inputs, float** outputs, VstInt32 frames) override;

    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    void getParameterName(VstInt32 index, char* text) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterLabel(VstInt32 index, char* text) override;
    // Parameter 0 takes "On" or "Off" (or a number, nonzero for on), parameter 1 a cutoff in
    // hertz, held inside the knob's range.
    bool string2parameter(VstInt32 index, char* text) override;

    void setProgram(VstInt32) override {}
    VstInt32 getProgram() override { return 0; }
    void setProgramName(char*) override {}
    void getProgramName(char* name) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;

    VstInt32 getChunk(void** data, bool isPreset) override;
    VstInt32 setChunk(void* data, VstInt32 size, bool isPreset) override;

    bool getEffectName(char* text) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstInt32 getVendorVersion() override;
    VstInt32 getPlugCategory() override;

    // Edits in the editor, told to the host.
    void editBegun(int32_t index) override;
    void edited(int32_t index) override;
    void editEnded(int32_t index) override;
};

// The entry point's work: the new effect's record, or null when the host does not answer
// the version request or the effect cannot be made.
AEffect* QV_create_effect(audioMasterCallback audioMaster);
