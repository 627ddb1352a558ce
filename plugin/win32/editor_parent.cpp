#include <windows.h>

#include "plugin/main_vst_editor.h"

void QV_fit_editor_parent(void* parent, int width, int height)
{
    HWND window = static_cast<HWND>(parent);
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (!GetWindowPlacement(window, &placement)) return;
    SetWindowPos(window, nullptr, placement.rcNormalPosition.left, placement.rcNormalPosition.top,
                 width, height, 0);
}
