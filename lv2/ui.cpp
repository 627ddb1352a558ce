// The LV2 user interface: the product's editor in an X11 child of the host's window. It
// talks to the plug-in only through its ports: knob and button edits become port writes,
// port events from the host move the knob and the button.
#include <lv2/ui/ui.h>

#include <atomic>
#include <cstring>
#include <new>

#include "lv2/ports.h"
#include "lv2/uri.h"
#include "platform/window.h"
#include "platform/x11/window.h"
#include "plugin/application.h"
#include "qv/gfx/win/win32.h"

namespace {

// How often the editor looks for values the host sent, in milliseconds.
constexpr uint32_t kFollowPeriod = 33;

// The editor's window: on every tick of its event thread the widgets follow the values
// that port events published.
class FollowingWindow : public QV_Win_Win32 {
public:
    explicit FollowingWindow(QV_Application& application)
        : QV_Win_Win32(application.width, application.height), app(application)
    {
    }
    void tickMessage() override { app.follow(); }

private:
    QV_Application& app;
};

class Ui final : public QV_Application::EditListener {
public:
    QV_Application application;
    FollowingWindow* window = nullptr;
    LV2UI_Write_Function write = nullptr;
    LV2UI_Controller controller = nullptr;
    // Edits made on the window's event thread, written to the ports on the host's thread
    // (in idle), as LV2 asks.
    std::atomic<bool> pendingEdit[2] = {{false}, {false}};

    void editBegun(int32_t) override {}
    void edited(int32_t index) override
    {
        if (index == 0 || index == 1) pendingEdit[index] = true;
    }
    void editEnded(int32_t) override {}

    // The host's thread: the ports take the edited values.
    void writeEdits()
    {
        if (pendingEdit[0].exchange(false)) {
            const float on = application.state.bits() ? 1.0f : 0.0f;
            write(controller, QV_LV2_FILTER, sizeof on, 0, &on);
        }
        if (pendingEdit[1].exchange(false)) {
            const int32_t bits = application.frequency.bits();
            float knob;
            std::memcpy(&knob, &bits, sizeof knob);
            const float hertz =
                application.cutoffOf(application.usableReal(application.frequency, knob));
            write(controller, QV_LV2_CUTOFF, sizeof hertz, 0, &hertz);
        }
    }
};

const void* feature(const LV2_Feature* const* features, const char* uri)
{
    for (; features && *features; ++features)
        if (std::strcmp((*features)->URI, uri) == 0) return (*features)->data;
    return nullptr;
}

void cleanup(LV2UI_Handle handle)
{
    auto* ui = static_cast<Ui*>(handle);
    if (ui->window) {
        ui->window->hwnd(nullptr);  // its event thread ends first
        ui->application.detach();
        delete ui->window;
    }
    ui->application.destroy();
    delete ui;
}

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char*,
                         LV2UI_Write_Function write, LV2UI_Controller controller,
                         LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    void* parent = const_cast<void*>(feature(features, LV2_UI__parent));
    if (!parent || !write || !widget || std::strcmp(pluginUri, QV_LV2_URI) != 0) return nullptr;
    auto* ui = new (std::nothrow) Ui;
    if (!ui) return nullptr;
    ui->write = write;
    ui->controller = controller;
    QV_Application& app = ui->application;
    app.build();
    app.listener = ui;
    ui->window = new (std::nothrow) FollowingWindow(app);
    if (!ui->window || !ui->window->hwnd(static_cast<HWND__*>(parent)) || !ui->window->child) {
        cleanup(ui);
        return nullptr;
    }
    app.attach(ui->window);
    ui->window->redraw(QV_rect{0, 0, ui->window->width, ui->window->height});
    QV_platform_window_tick(ui->window->child, kFollowPeriod);
    *widget = reinterpret_cast<LV2UI_Widget>(static_cast<uintptr_t>(QV_x11_window_id(ui->window->child)));
    if (const auto* resize = static_cast<const LV2UI_Resize*>(feature(features, LV2_UI__resize)))
        resize->ui_resize(resize->handle, app.width, app.height);
    return ui;
}

// Any thread the host chooses: the values are published, the editor's tick shows them.
void portEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
    if (format != 0 || size != sizeof(float) || !buffer) return;
    auto* ui = static_cast<Ui*>(handle);
    QV_Application& app = ui->application;
    float value;
    std::memcpy(&value, buffer, sizeof value);
    if (port == QV_LV2_FILTER) {
        app.publish(app.state, value > 0.5f ? 1 : 0);
    } else if (port == QV_LV2_CUTOFF) {
        const float knob = app.knobOf(value);
        int32_t bits;
        std::memcpy(&bits, &knob, sizeof bits);
        app.publish(app.frequency, bits);
    }
}

int idle(LV2UI_Handle handle)
{
    static_cast<Ui*>(handle)->writeEdits();
    return 0;
}

const LV2UI_Idle_Interface idleInterface = {idle};

const void* extensionData(const char* uri)
{
    return std::strcmp(uri, LV2_UI__idleInterface) == 0 ? &idleInterface : nullptr;
}

const LV2UI_Descriptor descriptor = {QV_LV2_UI_URI, instantiate, cleanup, portEvent, extensionData};

}  // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}
