#include "plugin/main_vst_editor.h"

#include "plugin/main_vst.h"
#include "qv/gfx/win/win32.h"

QV_Main_Vst_Editor::QV_Main_Vst_Editor(QV_Main_Vst* effect)
    : AEffEditor(effect),
      window(new QV_Win_Win32(effect->application.width, effect->application.height)),
      vst(effect)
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
    QV_fit_editor_parent(parent, app.width, app.height);
    window->hwnd(static_cast<HWND__*>(parent));
    app.attach(window);
    window->redraw(QV_rect{0, 0, window->width, window->height});
    AEffEditor::open(parent);
    return true;
}

void QV_Main_Vst_Editor::close()
{
    if (!isOpen()) return;
    vst->application.detach();
    window->hwnd(nullptr);
    AEffEditor::close();
}
