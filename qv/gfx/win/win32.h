#pragma once
#include "platform/window.h"
#include "qv/core/api.h"
#include "qv/gfx/win/win.h"

struct HWND__;
struct HDC__;

// A framework window shown as a child window inside a parent that the host gives. It
// repaints at once when asked and routes the mouse to the widgets; the platform window
// reports to it through QV_Window_Events.
class QV_Win_Win32 : public QV_Win, public QV_Window_Events {
public:
    HWND__* parent = nullptr;
    HWND__* child = nullptr;  // none while there is no parent
    int trackingLeave = 0;    // set while a leave notification is asked for
    void* paintLock;

    QV_API QV_Win_Win32(int width, int height);
    QV_API ~QV_Win_Win32() override;

    // Shows the window inside parent (none takes it away); returns the parent in effect.
    // The child window and its device context change under the paint lock, so a paint on
    // another thread never draws through a window being taken down.
    QV_API HWND__* hwnd(HWND__* parent);

    // Paints the rectangle into the child window's device context now.
    void redraw(const QV_rect& rect) override;

    // Composes area and copies it to dc; a paint that cannot get the paint lock within
    // 1000 ms is dropped.
    void paint(HDC__* dc, const QV_rect& area);

    // What the platform window reports.
    void paintMessage(HDC__* dc, int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    void mouseMoveMessage(int32_t x, int32_t y) override;
    void buttonDownMessage(int32_t x, int32_t y) override;
    void buttonUpMessage() override;
    // Ends a drag as the release does and takes the highlight off the hover widget; the
    // next move asks to be told of the next leave.
    void mouseLeaveMessage() override;
    // Nothing to follow in a plain window.
    void tickMessage() override {}
};
