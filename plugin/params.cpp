#include <cstdio>
#include <initializer_list>

#include "plugin/application.h"
#include "qv/core/command.h"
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
        if (size) text[0] = 0;
    }
}

void QV_Application::Param::labelText(char* text, size_t size)
{
    std::snprintf(text, size, "%s", onText());
}

void QV_Application::Param::apply(void*) {}

void QV_Application::StateParam::apply(void* context)
{
    // The button stores an integer into the parameter; it stays two-state.
    kind = QV_KIND_BOOL;
    QV_Application* app = static_cast<QV_Application*>(context);
    if (!app) return;
    const int32_t s = value.i != 0;
    if (QV_Wid* button = app->widgets[ONOFF_BUTTON]) QV_command("QV_Wid_Butt %o -val %i", button, s);
    for (int slot : {CUTOFF_LABEL, KNOB, VALUE_TEXT})
        if (QV_Wid* w = app->widgets[slot]) QV_command("QV_Wid %o -enabled %i", w, s);
    for (int slot : {HIPASS, BAPASS})
        if (QV_Object* effect = app->objects[slot]) QV_command("QV_Effect %o -on %i", effect, s);
}

void QV_Application::FrequencyParam::apply(void* context)
{
    QV_Application* app = static_cast<QV_Application*>(context);
    if (!app) return;
    float mn, mx;
    app->realRange(*this, &mn, &mx);
    // A preset may hold any bit pattern: the filters and the knob get a value they can take.
    const float v = app->usableReal(*this);
    const double span = static_cast<double>(mx) - mn;
    const float t = span != 0.0 ? static_cast<float>((static_cast<double>(v) - mn) / span) : 0.0f;
    const float t2 = static_cast<float>(static_cast<double>(t) * t);
    const float f = static_cast<float>(mn + span * t2);

    for (int slot : {HIPASS, BAPASS})
        if (QV_Object* effect = app->objects[slot])
            QV_command("%o -f %f", effect, static_cast<double>(f));
    if (QV_Wid* knob = app->widgets[KNOB])
        QV_command("QV_Wid_Knob %o -val %f", knob, static_cast<double>(v));
    std::snprintf(app->readout, sizeof app->readout, "%.0f Hz", static_cast<double>(f));
    if (QV_Wid* text = app->widgets[VALUE_TEXT]) {
        QV_command("QV_Wid_Text %o -text %s", text, app->readout);
        text->render();
        text->update();
    }
}

void QV_Application::SaveParam::changed(void* context)
{
    if (QV_Application* app = static_cast<QV_Application*>(context)) app->savePreset();
}

void QV_Application::LoadParam::changed(void* context)
{
    if (QV_Application* app = static_cast<QV_Application*>(context)) app->loadPreset();
}
