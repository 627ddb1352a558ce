#include "plugin/main_vst.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "plugin/identity.h"
#include "plugin/main_vst_editor.h"
#include "plugin/samples.h"
#include "qv/core/command.h"
#include "qv/dsp/buffer.h"
#include "qv/dsp/effect.h"
#include "qv/dsp/soundpipe.h"

namespace {

// Host texts: the buffer is cleared, then at most size − 1 characters and a zero follow.
void putText(char* text, size_t size, const char* source)
{
    std::memset(text, 0, size);
    std::memcpy(text, source, strnlen(source, size - 1));
}

void putParamText(char* text, const char* source)
{
    putText(text, kVstMaxParamStrLen, source);
}

// Sample rates a clock can hold; anything else is not a rate.
constexpr float kHighestRate = 10000000.0f;

}  // namespace

QV_Main_Vst::QV_Main_Vst(audioMasterCallback audioMaster) : AudioEffectX(audioMaster, 1, 2)
{
    application.build();
    sizeWindow(application.width, application.height);
    if (application.usesChunks()) programsAreChunks(true);
    setNumInputs(QV_Application::inputCount);
    setNumOutputs(QV_Application::outputCount);
    setUniqueID(QV_unique_id);
    canProcessReplacing(true);
    setEditor(new QV_Main_Vst_Editor(this));
    // Hosts that process before announcing a rate get the filter at the default rate
    // rather than unfiltered audio.
    setSampleRate(getSampleRate());
}

QV_Main_Vst::~QV_Main_Vst()
{
    if (editor && editor->isOpen()) editor->close();
    application.destroy();
}

void QV_Main_Vst::open()
{
    if (QV_Soundpipe* pipe = application.pipe()) pipe->clear();
}

void QV_Main_Vst::setSampleRate(float rate)
{
    if (!(rate >= 1.0f && rate <= kHighestRate)) return;
    AudioEffectX::setSampleRate(rate);
    application.sampleRate = static_cast<int32_t>(rate);
    QV_Soundpipe* pipe = application.pipe();
    if (!pipe) return;
    for (QV_Chain_Item* i = pipe->effects.first(); i != pipe->effects.end(); i = i->next)
        QV_command("QV_Effect %o -clock %i", i->data, application.sampleRate);
}

void QV_Main_Vst::processReplacing(float** inputs, float** outputs, VstInt32 frames)
{
    if (frames <= 0 || !inputs || !outputs || !inputs[0] || !outputs[0] || !outputs[1]) return;
    const float* in = inputs[0];
    float* left = outputs[0];
    float* right = outputs[1];
    QV_Soundpipe* pipe = application.pipe();
    QV_Buffer* bufI = application.buffer(QV_Application::BUF_I);
    QV_Buffer* bufO = application.buffer(QV_Application::BUF_O);
    if (!pipe || !bufI || !bufO || !bufI->main || application.blockLength <= 0) {
        std::memset(left, 0, sizeof(float) * frames);
        std::memset(right, 0, sizeof(float) * frames);
        return;
    }
    for (VstInt32 p = 0; p < frames;) {
        const int32_t remaining = frames - p;
        const int32_t n = remaining < application.blockLength ? remaining : application.blockLength;
        floatToQ30(in + p, bufI->main, n);
        pipe->setBlockLength(n);
        pipe->process();
        q30ToFloatPair(QV_Buffer::access(nullptr, bufO), left + p, right + p, n);
        p += n;
    }
}

void QV_Main_Vst::setParameter(VstInt32 index, float x)
{
    QV_Application::Param* param = application.hostParam(index);
    if (!param || x != x) return;
    x = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
    switch (param->kind) {
    case QV_KIND_INT:
        param->value.i = static_cast<int32_t>(
            (param->maximum - static_cast<double>(param->minimum) + 0.999999999) * x +
            param->minimum);
        break;
    case QV_KIND_REAL: {
        float mn, mx;
        application.realRange(*param, &mn, &mx);
        param->value.f = static_cast<float>(mn + static_cast<double>(x) * (mx - mn));
        break;
    }
    case QV_KIND_BOOL:
        param->value.i = x > 0.5f ? 1 : 0;
        break;
    default:
        return;
    }
    param->changed(application.contextOf(*param));
}

float QV_Main_Vst::getParameter(VstInt32 index)
{
    const QV_Application::Param* param = application.hostParam(index);
    if (!param) return 0.0f;
    switch (param->kind) {
    case QV_KIND_INT:
        return static_cast<float>((param->value.i - static_cast<double>(param->minimum) + 0.5) /
                                  (param->maximum - static_cast<double>(param->minimum) + 1));
    case QV_KIND_REAL: {
        float mn, mx;
        application.realRange(*param, &mn, &mx);
        if (mx == mn) return 0.0f;
        return (application.usableReal(*param) - mn) / (mx - mn);
    }
    case QV_KIND_BOOL:
        return param->value.i ? 1.0f : 0.0f;
    default:
        return 0.0f;
    }
}

void QV_Main_Vst::getParameterName(VstInt32 index, char* text)
{
    const QV_Application::Param* param = application.hostParam(index);
    putParamText(text, param ? param->name : "");
}

void QV_Main_Vst::getParameterDisplay(VstInt32 index, char* text)
{
    const QV_Application::Param* param = application.hostParam(index);
    char display[64] = "";
    if (param) {
        const char* gap = param->stateTexts ? " " : "";
        const char* unit = param->stateTexts ? param->onText() : "";
        switch (param->kind) {
        case QV_KIND_INT:
            std::snprintf(display, sizeof display, "%d%s%s", param->value.i, gap, unit);
            break;
        case QV_KIND_REAL:
            std::snprintf(display, sizeof display, "%f%s%s", static_cast<double>(param->value.f),
                          gap, unit);
            break;
        case QV_KIND_BOOL:
            std::snprintf(display, sizeof display, "%s",
                          param->value.i ? param->onText() : param->offText());
            break;
        }
    }
    putParamText(text, display);
}

void QV_Main_Vst::getParameterLabel(VstInt32 index, char* text)
{
    const QV_Application::Param* param = application.hostParam(index);
    char label[64] = "";
    if (param) {
        switch (param->kind) {
        case QV_KIND_INT:
        case QV_KIND_REAL:
            std::snprintf(label, sizeof label, "%s", param->stateTexts ? param->onText() : "");
            break;
        case QV_KIND_BOOL:
            std::snprintf(label, sizeof label, "%s/%s", param->onText(), param->offText());
            break;
        }
    }
    putParamText(text, label);
}

void QV_Main_Vst::getProgramName(char* name)
{
    putText(name, kVstMaxProgNameLen, QV_program_name);
}

bool QV_Main_Vst::getProgramNameIndexed(VstInt32, VstInt32, char* text)
{
    putText(text, kVstMaxProgNameLen, QV_program_name);
    return true;
}

VstInt32 QV_Main_Vst::getChunk(void** data, bool)
{
    const QV_value chunk = application.saveChunk();
    *data = chunk.value.p;
    return chunk.length;
}

VstInt32 QV_Main_Vst::setChunk(void* data, VstInt32 size, bool)
{
    QV_value chunk;
    chunk.value.p = data;
    chunk.kind = QV_KIND_EMPTY;
    chunk.length = size;
    application.loadChunk(chunk);
    return size;
}

bool QV_Main_Vst::getEffectName(char* text)
{
    putText(text, kVstMaxStringLen, QV_effect_name);
    return true;
}

bool QV_Main_Vst::getVendorString(char* text)
{
    putText(text, kVstMaxStringLen, QV_vendor_string);
    return true;
}

bool QV_Main_Vst::getProductString(char* text)
{
    putText(text, kVstMaxStringLen, QV_product_string);
    return true;
}

VstInt32 QV_Main_Vst::getVendorVersion()
{
    return QV_vendor_version;
}

VstInt32 QV_Main_Vst::getPlugCategory()
{
    return kPlugCategEffect;
}

AEffect* QV_create_effect(audioMasterCallback audioMaster)
{
    if (!audioMaster || audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    QV_Main_Vst* effect = new (std::nothrow) QV_Main_Vst(audioMaster);
    return effect ? effect->getAeffect() : nullptr;
}
