#pragma once
#include "qv/core/api.h"
#include "qv/gfx/win/win.h"

struct HWND__;
struct HDC__;

// A framework window shown as a child window inside a parent that the host gives. It
// repaints at once when asked and routes the mouse to the widgets.
class QV_Win_Win32 : public QV_Win {
public:
    HWND__* parent = nullptr;
    HWND__* child = nullptr;  // none while there is no parent
    int trackingLeave = 0;    // set once the leave notification was asked for
    void* paintLock;

    QV_API QV_Win_Win32(int width, int height);
    QV_API ~QV_Win_Win32() override;

    // Shows the window inside parent (none takes it away); returns the parent in effect.
    QV_API HWND__* hwnd(HWND__* parent);

    // Paints the rectangle into the child window's device context now.
    void redraw(const QV_rect& rect) override;

    // What the window procedure does for its messages.
    // Composes area and copies it to dc; a paint that cannot get the paint lock within
    // 1000 ms is dropped.
    void paint(HDC__* dc, const QV_rect& area);
    void mouseMoveMessage(int32_t x, int32_t y);
    void buttonDownMessage(int32_t x, int32_t y);
    // The button release, and the mouse leaving the window.
    void buttonUpMessage();
};
