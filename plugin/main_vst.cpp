/*
 * Translates the host's VST 2 calls into operations on one application. Host values between 0 and
 * 1, or typed text, become raw 32-bit patterns that are published; the audio graph and the editor
 * pick them up later, each on its own thread. Reads go the other way, from the published bits to a
 * normalized number or a display text. Edits made in the editor come back through the listener
 * methods, which pass them to the host as automation.
 */
#include "plugin/main_vst.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "plugin/identity.h"
#include "plugin/main_vst_editor.h"
#include "plugin/process.h"
#include "qv/dsp/soundpipe.h"

namespace {

// Host texts: the buffer is cleared, then at most size − 1 characters and a zero follow.
void putText(char* text, size_t size, const char* source)
{
    // Clearing writes all size bytes, so the caller's buffer must hold that many. It also supplies
    // the final zero, which memcpy does not copy. A size of 0 would make size − 1 wrap.
    std::memset(text, 0, size);
    std::memcpy(text, source, strnlen(source, size - 1));
}

void putParamText(char* text, const char* source)
{
    putText(text, kVstMaxParamStrLen, source);
}

// Whether text is word, ignoring the case of ASCII letters and blanks around it.
bool isWord(const char* text, const char* word)
{
    while (*text == ' ') ++text;
    // Text that ends early differs from word at its zero, so the loop never reads past it.
    for (; *word; ++text, ++word) {
        const char a = *text >= 'A' && *text <= 'Z' ? static_cast<char>(*text - 'A' + 'a') : *text;
        const char b = *word >= 'A' && *word <= 'Z' ? static_cast<char>(*word - 'A' + 'a') : *word;
        if (a != b) return false;
    }
    while (*text == ' ') ++text;
    // Anything but blanks after the word is a mismatch: " on " matches "On", "Online" does not.
    return *text == 0;
}

}  // namespace

QV_Main_Vst::QV_Main_Vst(audioMasterCallback audioMaster) : AudioEffectX(audioMaster, 1, 2)
{
    // The build comes first because the window size and the chunk flag below are read from the
    // application.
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
    // Set last, so values stored during the build are not reported to the host as edits.
    application.listener = this;
}

QV_Main_Vst::~QV_Main_Vst()
{
    // Closing ends a drag in progress and detaches the widgets, both of which need the
    // application, so it comes before destroy.
    if (editor && editor->isOpen()) editor->close();
    application.destroy();
}

void QV_Main_Vst::open()
{
    if (QV_Soundpipe* pipe = application.pipe()) pipe->clear();
}

void QV_Main_Vst::setSampleRate(float rate)
{
    // The base class takes the new rate only when the application's call returns true; otherwise
    // getSampleRate keeps giving the previous one.
    if (QV_set_sample_rate(application, rate)) AudioEffectX::setSampleRate(rate);
}

void QV_Main_Vst::processReplacing(float** inputs, float** outputs, VstInt32 frames)
{
    // One input and two outputs are required; if a pointer is missing or there are no frames, the
    // call returns without writing to the outputs.
    if (frames <= 0 || !inputs || !outputs || !inputs[0] || !outputs[0] || !outputs[1]) return;
    QV_process_block(application, inputs[0], outputs[0], outputs[1], frames);
}

void QV_Main_Vst::setParameter(VstInt32 index, float x)
{
    QV_Application::Param* param = application.hostParam(index);
    // NaN is dropped here because it would pass both comparisons of the clamp below and reach the
    // integer conversion.
    if (!param || x != x) return;
    x = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
    int32_t bits;
    switch (param->type) {
    case QV_KIND_INT:
        // Splits 0..1 into equal steps, one for each integer. With a range of 0..3, x = 0.5 gives
        // 1.9999… and so 1, while x = 1 gives 3.999999999 and so 3; adding a full 1 would yield 4,
        // outside the range.
        bits = static_cast<int32_t>(
            (param->maximum - static_cast<double>(param->minimum) + 0.999999999) * x +
            param->minimum);
        break;
    case QV_KIND_REAL: {
        float mn, mx;
        application.realRange(*param, &mn, &mx);
        const float v = static_cast<float>(mn + static_cast<double>(x) * (mx - mn));
        // The float travels as its bit pattern, since one atomic integer carries every kind of
        // parameter.
        std::memcpy(&bits, &v, sizeof bits);
        break;
    }
    case QV_KIND_BOOL:
        bits = x > 0.5f ? 1 : 0;
        break;
    default:
        return;
    }
    // Publishing leaves the editor-owned value alone, so this may run on any thread, and it calls
    // no listener, so the host does not hear its own change back.
    application.publish(*param, bits);
}

float QV_Main_Vst::getParameter(VstInt32 index)
{
    const QV_Application::Param* param = application.hostParam(index);
    if (!param) return 0.0f;
    const int32_t bits = param->bits();
    switch (param->type) {
    case QV_KIND_INT:
        // Returns the middle of the integer's step, so that setParameter gives the same integer
        // again: in 0..3, 1 becomes 1.5 / 4 = 0.375, which maps back to 1.4999… and so 1.
        return static_cast<float>((bits - static_cast<double>(param->minimum) + 0.5) /
                                  (param->maximum - static_cast<double>(param->minimum) + 1));
    case QV_KIND_REAL: {
        float mn, mx, v;
        application.realRange(*param, &mn, &mx);
        // A knob without travel would make the division below 0 / 0.
        if (mx == mn) return 0.0f;
        std::memcpy(&v, &bits, sizeof v);
        // Published bits may hold a value outside the knob's range or a non-finite one; usableReal
        // keeps the result within 0..1.
        return (application.usableReal(*param, v) - mn) / (mx - mn);
    }
    case QV_KIND_BOOL:
        return bits ? 1.0f : 0.0f;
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
        const int32_t bits = param->bits();
        switch (param->type) {
        case QV_KIND_INT:
            std::snprintf(display, sizeof display, "%d", bits);
            break;
        case QV_KIND_REAL: {
            // The cutoff the filters run at, with as many decimals as fit beside the label.
            float v;
            std::memcpy(&v, &bits, sizeof v);
            const double hertz = application.cutoffOf(application.usableReal(*param, v));
            // snprintf returns the full length, so decimals are dropped until the text fits. With
            // the limit of 8, 1234.5 shows as "1234.50", and 12345.67 needs 8 characters and
            // becomes "12345.7".
            for (int decimals = 2; decimals >= 0; --decimals)
                if (std::snprintf(display, sizeof display, "%.*f", decimals, hertz) < kVstMaxParamStrLen) break;
            break;
        }
        case QV_KIND_BOOL:
            std::snprintf(display, sizeof display, "%s", bits ? param->onText() : param->offText());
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
    // Without chunk support, or with an empty chunk, the host gets a null pointer and a length of
    // 0.
    const bool some = application.usesChunks() && chunk.value.p && chunk.length > 0;
    *data = some ? chunk.value.p : nullptr;
    return some ? chunk.length : 0;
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
    putText(text, kVstMaxEffectNameLen, QV_effect_name);
    return true;
}

bool QV_Main_Vst::getVendorString(char* text)
{
    putText(text, kVstMaxVendorStrLen, QV_vendor_string);
    return true;
}

bool QV_Main_Vst::getProductString(char* text)
{
    putText(text, kVstMaxProductStrLen, QV_product_string);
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

bool QV_Main_Vst::string2parameter(VstInt32 index, char* text)
{
    QV_Application::Param* param = application.hostParam(index);
    if (!param || !text) return false;
    char* end = nullptr;
    const double number = std::strtod(text, &end);
    // strtod leaves end at text when it finds no number, and it accepts "inf" and "nan", which
    // isfinite rejects. Trailing text is allowed, so "120 Hz" reads as 120.
    const bool isNumber = end != text && std::isfinite(number);
    switch (param->type) {
    case QV_KIND_BOOL: {
        int32_t on;
        // The parameter's own words are tried before numbers, so a state text that starts with a
        // digit still counts as a word.
        if (isWord(text, param->onText()))
            on = 1;
        else if (isWord(text, param->offText()))
            on = 0;
        else if (isNumber)
            on = number != 0.0;
        else
            return false;
        application.publish(*param, on);
        return true;
    }
    case QV_KIND_REAL: {
        if (!isNumber) return false;
        // The typed number is hertz, not a knob position; knobOf inverts the cutoff curve and
        // clamps to the knob's range.
        const float v = application.knobOf(number);
        int32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        application.publish(*param, bits);
        return true;
    }
    default:
        return false;
    }
}

void QV_Main_Vst::editBegun(int32_t index)
{
    beginEdit(index);
}

void QV_Main_Vst::edited(int32_t index)
{
    // Param::changed publishes before it calls the listener, so getParameter already returns the
    // edited value here.
    automate(index, getParameter(index));
}

void QV_Main_Vst::editEnded(int32_t index)
{
    endEdit(index);
}

AEffect* QV_create_effect(audioMasterCallback audioMaster)
{
    // Asked with a null effect because none exists yet; a version of 0 means no usable answer.
    if (!audioMaster || audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    QV_Main_Vst* effect = new (std::nothrow) QV_Main_Vst(audioMaster);
    return effect ? effect->getAeffect() : nullptr;
}
