/*
 * Builds the plug-in's processing chain and editor widgets from command strings, and carries two
 * parameters, an on/off state and a frequency, between host, processing and screen. Changed values
 * are published with a version count; takeSettings runs them for the processing side and follow
 * brings them to the widgets. The build step comes first, attach and detach then tie the widgets
 * to an editor window and release them, and destroy deletes everything. The frequency's range
 * comes from its knob, and the cutoff follows the knob position by a square law.
 */
#include "plugin/application.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "plugin/identity.h"
#include "qv/core/command.h"
#include "qv/dsp/buffer.h"
#include "qv/dsp/soundpipe.h"
#include "qv/gfx/wid/butt.h"
#include "qv/gfx/wid/knob.h"

namespace {

// The control frame: piece size, left, top, width and height.
constexpr int32_t g = 10;
// Changing these moves the controls too, since their positions are offsets from gx and gy.
constexpr int32_t gx = 10;
constexpr int32_t gy = 56;
constexpr int32_t gw = 190;
constexpr int32_t gh = 170;

constexpr int32_t pipeBlockLength = 512;

const QV_Application::Param::StateText onOff[2] = {"On", "Off"};
const QV_Application::Param::StateText hertz[2] = {"Hz", ""};

// The file dialog reads pairs of strings up to an empty one. The literal's own terminator after
// the last \0 supplies that ending, so the explicit \0 has to stay.
char presetFilter[] = "Preset file (*.vorn)\0*.vorn\0";

}  // namespace

QV_Application::QV_Application() : dialog(nullptr, presetFilter) {}

QV_status QV_Application::build()
{
    // The control frame keeps 10 pixels free on its left, right and bottom and 56 on top: 190 + 20
    // = 210 wide and 170 + 66 = 236 high.
    width = gw + 20;
    height = gh + 66;
    blockLength = pipeBlockLength;
    const int32_t W = width;
    const int32_t H = height;

    int32_t answer = 0;
    // Buffers are made before the effects, which take their pointers as arguments. The objects
    // array keeps each result, so later commands can name it and destroy can delete it.
    QV_command("QV_Soundpipe -bl %i -b", &objects[PIPE], pipeBlockLength, &answer);
    QV_command("QV_Buffer -t %o", &objects[BUF_I], "buf_i");
    QV_command("QV_Buffer -t %o", &objects[LPF_BUFFER], "lpf_buffer");
    // This copy and the next two effects all read buf_i and write lpf_buffer. The output copy
    // reads only lpf_buffer, so what reaches buf_o is whatever was last written there.
    QV_command("QV_Effect_Copy -i %o -o %o", &objects[INPUT_COPY], objects[BUF_I],
               objects[LPF_BUFFER]);
    QV_command("QV_Effect_Hipass -i %o -o %o", &objects[HIPASS], objects[BUF_I],
               objects[LPF_BUFFER]);
    QV_command("QV_Effect_Bapass -i %o -o %o -q .618 -mode sub", &objects[BAPASS], objects[BUF_I],
               objects[LPF_BUFFER]);
    QV_command("QV_Buffer -t %o", &objects[BUF_O], "buf_o");
    QV_command("QV_Effect_Copy -i %o -o %o", &objects[OUTPUT_COPY], objects[LPF_BUFFER],
               objects[BUF_O]);
    QV_command("QV_Soundpipe %o -e", objects[PIPE], &answer);

    QV_command("QV_Wid_Pic -w %i -h %i -l 0 -t 0 -res bgnd", &widgets[BACKGROUND], W, H);
    QV_command("QV_Wid_Pic -l %i -t 8 -res banner", &widgets[BANNER], (W - 160) / 2);
    QV_command("QV_Wid_Text -l 10 -t 35 -h 20 -w %i -text %s -font %s -size 12", &widgets[TITLE],
               W - 20, QV_effect_name, "Tahoma");

    // Eight pieces form the outer border: fixed 10 by 10 corners, with edges filling the rest,
    // here 190 wide and 216 high.
    QV_command("QV_Wid_Pic -w 10 -h 10 -l 0 -t 0 -res alt", &widgets[FRAME_LT]);
    QV_command("QV_Wid_Pic -w %i -h 10 -l 10 -t 0 -res amt", &widgets[FRAME_MT], W - 20);
    QV_command("QV_Wid_Pic -w 10 -h 10 -l %i -t 0 -res art", &widgets[FRAME_RT], W - 10);
    QV_command("QV_Wid_Pic -w 10 -h %i -l 0 -t 10 -res alm", &widgets[FRAME_LM], H - 20);
    QV_command("QV_Wid_Pic -w 10 -h %i -l %i -t 10 -res arm", &widgets[FRAME_RM], H - 20, W - 10);
    QV_command("QV_Wid_Pic -w 10 -h 10 -l 0 -t %i -res alb", &widgets[FRAME_LB], H - 10);
    QV_command("QV_Wid_Pic -w %i -h 10 -l 10 -t %i -res amb", &widgets[FRAME_MB], W - 20, H - 10);
    QV_command("QV_Wid_Pic -w 10 -h 10 -l %i -t %i -res arb", &widgets[FRAME_RB], W - 10, H - 10);

    QV_command("QV_Wid_Pic -w %i -h %i -l %i -t %i -res glt", &widgets[CONTROL_LT], g, g, gx, gy);
    QV_command("QV_Wid_Pic -w %i -h %i -l %i -t %i -res gmt", &widgets[CONTROL_MT], gw - 2 * g, g,
               gx + g, gy);
    QV_command("QV_Wid_Pic -w %i -h %i -l %i -t %i -res grt", &widgets[CONTROL_RT], g, g,
               gx + gw - g, gy);
    QV_command("QV_Wid_Pic -w %i -h %i -l %i -t %i -res glm", &widgets[CONTROL_LM], g, gh - 2 * g,
               gx, gy + g);
    // The middle piece reaches 4 pixels under or over each neighbouring edge: it is 178 by 158 at
    // (16, 62), where an exact fit would be 170 by 150 at (20, 66).
    QV_command("QV_Wid_Pic -w %i -h %i -l %i -t %i -res gmm", &widgets[CONTROL_MM],
               gw - 2 * g + 8, gh - 2 * g + 8, gx + g - 4, gy + g - 4);
    QV_command("QV_Wid_Pic -w %i -h %i -l %i -t %i -res grm", &widgets[CONTROL_RM], g, gh - 2 * g,
               gx + gw - g, gy + g);
    QV_command("QV_Wid_Pic -w %i -h %i -l %i -t %i -res glb", &widgets[CONTROL_LB], g, g, gx,
               gy + gh - g);
    QV_command("QV_Wid_Pic -w %i -h %i -l %i -t %i -res gmb", &widgets[CONTROL_MB], gw - 2 * g, g,
               gx + g, gy + gh - g);
    QV_command("QV_Wid_Pic -w %i -h %i -l %i -t %i -res grb", &widgets[CONTROL_RB], g, g,
               gx + gw - g, gy + gh - g);

    // The format string does not tell the pointer types, so the casts fix exactly which addresses
    // -var and -dat receive.
    QV_command("QV_Wid_Butt -w 40 -h 24 -l %i -t %i -res but -var %o -dat %o",
               &widgets[ONOFF_BUTTON], gx + 11, gy + 11, static_cast<QV_value*>(&state),
               static_cast<void*>(this));
    QV_command("QV_Wid_Text -l %i -t %i -w 80 -h 16 -color 0x00A57BBD -horz -1 -text Filter",
               &widgets[FILTER_LABEL], gx + 52, gy + 14);
    QV_command("QV_Wid_Text -font %s -size %i -color %i -text %s -l %i -t %i -w 96 -h 18",
               &widgets[CUTOFF_LABEL], "Tahoma", 12, 0xE0C0C0, "Cutoff frequency", gx + 45,
               gy + 48);
    // The limits given here are the ones realRange later reads back from the knob for clamping and
    // for the cutoff curve.
    QV_command("QV_Wid_Knob -w 64 -h 64 -l %i -t %i -res big -mn 20 -mx 10000 -var %o -dat %o",
               &widgets[KNOB], gx + 61, gy + 70, static_cast<QV_value*>(&frequency),
               static_cast<void*>(this));
    QV_command("QV_Wid_Text -font %s -size %i -color %i -text %s -l %i -t %i -w 64 -h 18",
               &widgets[VALUE_TEXT], "Tahoma", 12, 0xB0B0B0, "value", gx + 61, gy + 138);

    state.kind = QV_KIND_BOOL;
    state.type = QV_KIND_BOOL;
    state.name = "State";
    state.stateTexts = onOff;
    state.value.i = 1;
    // Without a widget, contextOf answers with this application.
    state.widget = nullptr;

    frequency.kind = QV_KIND_REAL;
    frequency.type = QV_KIND_REAL;
    frequency.name = "Frequency";
    frequency.stateTexts = hertz;
    frequency.value.f = 1500.0f;
    // Set this before the first changed call, so that range lookups find the knob's limits instead
    // of the parameter's own.
    frequency.widget = widgets[KNOB];

    state.changed(this);
    frequency.changed(this);
    // Settings published so far are run before build returns, without waiting for the first block.
    takeSettings();
    return QV_OK;
}

// Empty widget slots are skipped. The dialog gets the same owner as the widgets, so both have to
// be cleared together in detach.
QV_status QV_Application::attach(QV_Win* editorWindow)
{
    window = editorWindow;
    dialog.owner = editorWindow;
    for (QV_Wid* w : widgets)
        if (w) QV_command("QV_Wid %o -win %o", w, editorWindow);
    return QV_OK;
}

QV_status QV_Application::detach()
{
    for (QV_Wid* w : widgets)
        if (w) QV_command("QV_Wid %o -win 0", w);
    // The window may go once it is detached; nothing here keeps a reference to it.
    window = nullptr;
    dialog.owner = nullptr;
    return QV_OK;
}

QV_status QV_Application::destroy()
{
    // Slots are emptied from the highest down and set to null, so a second call deletes nothing
    // twice.
    for (int slot = OBJECT_SLOTS - 1; slot >= 0; --slot) {
        if (objects[slot]) QV_command("%o -delete", objects[slot]);
        objects[slot] = nullptr;
    }
    for (int slot = WIDGET_SLOTS - 1; slot >= 0; --slot) {
        if (widgets[slot])
            QV_command("%o -delete", widgets[slot]);
        else
            std::puts("NULL WIDGET");
        widgets[slot] = nullptr;
    }
    // The knob has just been deleted; from here on realRange falls back to the parameter's own
    // limits.
    frequency.widget = nullptr;
    std::fflush(stdout);
    return QV_OK;
}

QV_Soundpipe* QV_Application::pipe() const
{
    return static_cast<QV_Soundpipe*>(objects[PIPE]);
}

QV_Buffer* QV_Application::buffer(int slot) const
{
    // The cast is unchecked: pass only a slot that holds a buffer, such as BUF_I, LPF_BUFFER or
    // BUF_O.
    return static_cast<QV_Buffer*>(objects[slot]);
}

// The order is the host's numbering: 0 is the state, 1 the frequency. A further parameter needs a
// case here and a higher bound in the loops of hostIndex, takeSettings and follow.
QV_Application::Param* QV_Application::hostParam(int32_t index)
{
    switch (index) {
    case 0:
        return &state;
    case 1:
        return &frequency;
    default:
        return nullptr;
    }
}

void* QV_Application::contextOf(const Param& param)
{
    // The options pointer serves as the widget's type tag and has to be compared before the cast.
    const QV_Wid* w = param.widget;
    if (w && w->options == QV_Wid_Knob_options) return static_cast<const QV_Wid_Knob*>(w)->data;
    if (w && w->options == QV_Wid_Butt_options) return static_cast<const QV_Wid_Butt*>(w)->data;
    return this;
}

// The limits are passed on as they stand, so mn may be greater than mx; callers have to cope with
// a reversed range.
void QV_Application::realRange(const Param& param, float* mn, float* mx) const
{
    const QV_Wid* w = param.widget;
    if (w && w->options == QV_Wid_Knob_options) {
        *mn = static_cast<const QV_Wid_Knob*>(w)->minimum;
        *mx = static_cast<const QV_Wid_Knob*>(w)->maximum;
    } else {
        *mn = static_cast<float>(param.minimum);
        *mx = static_cast<float>(param.maximum);
    }
}

float QV_Application::usableReal(const Param& param, float v) const
{
    float mn, mx;
    realRange(param, &mn, &mx);
    const float low = mn < mx ? mn : mx;
    const float high = mn < mx ? mx : mn;
    // Only NaN differs from itself. Without this line it would fail both comparisons below and
    // pass through unclamped.
    if (v != v) return low;
    return v < low ? low : (v > high ? high : v);
}

// Squares the knob's relative position, which gives low frequencies more of its travel. With 20 to
// 10000, the middle position 5010 gives t = 0.5, t2 = 0.25 and a cutoff of 20 + 9980 * 0.25 =
// 2515; the initial 1500 gives about 239.5.
float QV_Application::cutoffOf(float v) const
{
    float mn, mx;
    realRange(frequency, &mn, &mx);
    const double span = static_cast<double>(mx) - mn;
    const float t = span != 0.0 ? static_cast<float>((static_cast<double>(v) - mn) / span) : 0.0f;
    const float t2 = static_cast<float>(static_cast<double>(t) * t);
    return static_cast<float>(mn + span * t2);
}

// The inverse of cutoffOf: 2515 Hz gives sqrt(2495 / 9980) = 0.5 and so the knob value 5010.
float QV_Application::knobOf(double hertz) const
{
    float mn, mx;
    realRange(frequency, &mn, &mx);
    const double span = static_cast<double>(mx) - mn;
    if (span == 0.0 || hertz != hertz) return mn;
    const double low = std::min<double>(mn, mx), high = std::max<double>(mn, mx);
    // Clamping first keeps the ratio under the root between 0 and 1, for a reversed range too,
    // where both differences are negative.
    const double h = std::min(std::max(hertz, low), high);
    return static_cast<float>(mn + span * std::sqrt((h - mn) / span));
}

// Parameters are matched by address, so a copy of one yields -1.
int32_t QV_Application::hostIndex(const Param& param)
{
    for (int32_t index = 0; index < 2; ++index)
        if (hostParam(index) == &param) return index;
    return -1;
}

void QV_Application::publish(Param& param, int32_t bits)
{
    // The value has to be stored before the version is raised: a reader that sees the new version
    // then also sees the value.
    param.published.store(bits, std::memory_order_release);
    settingsVersion_.fetch_add(1, std::memory_order_release);
}

void QV_Application::takeSettings()
{
    const uint32_t version = settingsVersion_.load(std::memory_order_acquire);
    if (version == takenVersion_) return;
    // A value published after the version was read is taken now or with the next block.
    takenVersion_ = version;
    // Both parameters run even if just one was published, and several publications since the last
    // call are taken as one.
    for (int32_t index = 0; index < 2; ++index) {
        Param* param = hostParam(index);
        param->run(*this, param->bits());
    }
}

void QV_Application::follow()
{
    for (int32_t index = 0; index < 2; ++index) {
        Param* param = hostParam(index);
        const int32_t bits = param->bits();
        // Bit patterns are compared, not numbers, so an unchanged NaN counts as equal and is not
        // shown again and again.
        if (bits == param->shown) continue;
        // Recorded before show, so that a nested call finds this value already handled.
        param->shown = bits;
        // The raw bits go in through value.i for the real parameter as well, and kind is set back
        // to the declared type before show.
        param->value.i = bits;
        param->kind = param->type;
        param->show(*this);
    }
}

void QV_Application::beginEdit(const Param& param)
{
    const int32_t index = hostIndex(param);
    // Without a listener, or for a parameter the host does not know, nothing is reported. The same
    // test in endEdit keeps the two reports paired.
    if (listener && index >= 0) listener->editBegun(index);
}

void QV_Application::endEdit(const Param& param)
{
    const int32_t index = hostIndex(param);
    if (listener && index >= 0) listener->editEnded(index);
}
