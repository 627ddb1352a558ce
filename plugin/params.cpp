/*
 * Carries parameter edits to the widgets, the host and the filters. An edit on the editor's thread
 * enters through changed, which publishes the value's bits, refreshes the widgets through show and
 * then tells the listener. On the audio thread, run receives published bits and sets the filters
 * from them. The save and load parameters replace changed and start a preset operation instead.
 */
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "plugin/application.h"
#include "qv/core/command.h"
#include "qv/dsp/filters.h"
#include "qv/gfx/wid/base.h"

const QV_Application::Param::StateText QV_Application::Param::yesNo[2] = {"Yes", "No"};

void QV_Application::Param::nameText(char* text, size_t size)
{
    std::snprintf(text, size, "%s", name);
}

void QV_Application::Param::valueText(char* text, size_t size)
{
    switch (kind) {
    case QV_KIND_INT:
        std::snprintf(text, size, "%i", value.i);
        break;
    case QV_KIND_REAL:
        std::snprintf(text, size, "%f", value.f);
        break;
    case QV_KIND_BOOL:
        std::snprintf(text, size, "%s", value.i ? "On" : "Off");
        break;
    default:
        // snprintf writes nothing when size is 0; this direct store needs its own test.
        if (size) text[0] = 0;
    }
}

void QV_Application::Param::labelText(char* text, size_t size)
{
    std::snprintf(text, size, "%s", onText());
}

void QV_Application::Param::changed(void* context)
{
    QV_Application* app = static_cast<QV_Application*>(context);
    if (!app) return;
    // Reads the raw bits whatever the kind; for a real they are the float's pattern, which
    // FrequencyParam::run copies back.
    shown = value.i;
    // Must precede the listener call, because the listener reads the published bits.
    app->publish(*this, shown);
    show(*app);
    if (app->listener) {
        const int32_t index = app->hostIndex(*this);
        if (index >= 0) app->listener->edited(index);
    }
}

void QV_Application::StateParam::show(QV_Application& app)
{
    // The button stores an integer into the parameter; it stays two-state.
    kind = QV_KIND_BOOL;
    // Any nonzero integer counts as on, and the same 0 or 1 enables or greys the cutoff widgets.
    const int32_t s = value.i != 0;
    if (QV_Wid* button = app.widgets[ONOFF_BUTTON]) QV_command("QV_Wid_Butt %o -val %i", button, s);
    for (int slot : {CUTOFF_LABEL, KNOB, VALUE_TEXT})
        if (QV_Wid* w = app.widgets[slot]) QV_command("QV_Wid %o -enabled %i", w, s);
}

void QV_Application::StateParam::run(QV_Application& app, int32_t bits)
{
    // Works from the bits passed in, since value belongs to the editor's thread.
    const QV_value on = QV_value::ofInt(bits != 0);
    for (int slot : {HIPASS, BAPASS})
        if (QV_Object* effect = app.objects[slot]) QV_Effect::m_on(static_cast<QV_Effect*>(effect), on);
}

void QV_Application::FrequencyParam::show(QV_Application& app)
{
    // A preset may hold any bit pattern: the knob gets a value it can take.
    const float v = app.usableReal(*this);
    if (QV_Wid* knob = app.widgets[KNOB]) QV_command("QV_Wid_Knob %o -val %f", knob, static_cast<double>(v));
    // Shows the cutoff, not the knob value, through the same two conversions as run, so the
    // readout agrees with the filters.
    std::snprintf(app.readout, sizeof app.readout, "%.0f Hz", static_cast<double>(app.cutoffOf(v)));
    if (QV_Wid* text = app.widgets[VALUE_TEXT]) {
        QV_command("QV_Wid_Text %o -text %s", text, app.readout);
        text->render();
        text->update();
    }
}

void QV_Application::FrequencyParam::run(QV_Application& app, int32_t bits)
{
    float v;
    std::memcpy(&v, &bits, sizeof v);
    // Limited to the knob's range first, so odd bits from a preset cannot reach the filters as a
    // non-finite cutoff.
    const float f = app.cutoffOf(app.usableReal(*this, v));
    const QV_value hertz = QV_value::ofReal(f);
    if (QV_Object* hipass = app.objects[HIPASS]) QV_Effect_Onepole::m_f(static_cast<QV_Effect_Onepole*>(hipass), hertz);
    if (QV_Object* bapass = app.objects[BAPASS]) QV_Effect_Bapass::m_f(static_cast<QV_Effect_Bapass*>(bapass), hertz);
}

void QV_Application::SaveParam::changed(void* context)
{
    // A null context is ignored; nothing is published or reported to the listener here.
    if (QV_Application* app = static_cast<QV_Application*>(context)) app->savePreset();
}

void QV_Application::LoadParam::changed(void* context)
{
    if (QV_Application* app = static_cast<QV_Application*>(context)) app->loadPreset();
}
