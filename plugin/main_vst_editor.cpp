#include "plugin/main_vst_editor.h"

#include "plugin/main_vst.h"
#include "platform/window.h"
#include "qv/gfx/wid/base.h"
#include "qv/gfx/win/win32.h"

namespace {

// How often the open editor looks for values the host changed, in milliseconds: the knob
// follows automation at about 30 pictures a second without a host that sends effEditIdle.
constexpr uint32_t kFollowPeriod = 33;

}  // namespace

// The editor's framework window: a press on the knob or the on/off button begins an edit
// of its parameter for the host, the release (or the pointer leaving) ends it, and every
// tick the widgets follow the published values.
class QV_Main_Vst_Window : public QV_Win_Win32 {
public:
    QV_Main_Vst_Window(QV_Application& application)
        : QV_Win_Win32(application.width, application.height), app(application)
    {
    }

    void buttonDownMessage(int32_t x, int32_t y) override
    {
        // The widget the press captures, as the base window picks it.
        QV_Wid* target = hover && hover->enabled ? hover : nullptr;
        if (!gesture && target) {
            if (target == app.widgets[QV_Application::KNOB]) gesture = &app.frequency;
            if (target == app.widgets[QV_Application::ONOFF_BUTTON]) gesture = &app.state;
            if (gesture) app.beginEdit(*gesture);
        }
        QV_Win_Win32::buttonDownMessage(x, y);
    }

    void buttonUpMessage() override
    {
        QV_Win_Win32::buttonUpMessage();
        if (QV_Application::Param* ended = gesture) {
            gesture = nullptr;
            app.endEdit(*ended);
        }
    }

    void tickMessage() override { app.follow(); }

private:
    QV_Application& app;
    QV_Application::Param* gesture = nullptr;  // the parameter being edited with the mouse
};

QV_Main_Vst_Editor::QV_Main_Vst_Editor(QV_Main_Vst* effect)
    : AEffEditor(effect), window(new QV_Main_Vst_Window(effect->application)), vst(effect)
{
}

QV_Main_Vst_Editor::~QV_Main_Vst_Editor()
{
    delete window;
}

bool QV_Main_Vst_Editor::getRect(ERect** rect)
{
    // One rectangle for every instance in the process (hosts keep its address), written
    // once: every instance has the same size, and hosts ask from several threads at once.
    static ERect shared = {0, 0, static_cast<int16_t>(vst->application.height),
                           static_cast<int16_t>(vst->application.width)};
    *rect = &shared;
    return true;
}

bool QV_Main_Vst_Editor::open(void* parent)
{
    if (!parent) return false;
    // Attaching the widgets twice would register them twice.
    if (isOpen()) close();
    QV_Application& app = vst->application;
    app.follow();
    QV_fit_editor_parent(parent, app.width, app.height);
    window->hwnd(static_cast<HWND__*>(parent));
    // A window system that cannot show the editor there (no display, a window it does not
    // know) leaves it closed.
    if (!window->child) {
        window->hwnd(nullptr);
        return false;
    }
    app.attach(window);
    window->redraw(QV_rect{0, 0, window->width, window->height});
    if (window->child) QV_platform_window_tick(window->child, kFollowPeriod);
    AEffEditor::open(parent);
    return true;
}

void QV_Main_Vst_Editor::close()
{
    if (!isOpen()) return;
    // The child window goes first: where its events come on a thread of their own, none
    // may arrive while the drag ends and the widgets are detached.
    window->hwnd(nullptr);
    window->buttonUpMessage();  // a drag in progress ends for the host too
    vst->application.detach();
    AEffEditor::close();
}

void QV_Main_Vst_Editor::idle()
{
    // A window with its own event thread follows on its ticks there, and only there.
    if (isOpen() && !QV_platform_window_own_thread()) vst->application.follow();
}
