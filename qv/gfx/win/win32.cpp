/*
 * Puts the composed surface into a platform child window and turns that window's reports into
 * calls on the base class. hwnd makes or removes the child together with the device context that
 * cellBuffer's bitmap is selected into. redraw and paintMessage both end in paint, which copies
 * each composed piece to the context it was given. All of them work under the one paint lock.
 */
#include "qv/gfx/win/win32.h"

#include "platform/surface.h"
#include "platform/window.h"

namespace {

const uint32_t kPaintWaitMilliseconds = 1000;
// Taking the child window away waits for a paint in progress however long it takes.
const uint32_t kForever = 0xFFFFFFFFu;

struct BlitTarget {
    HDC__* dc;
    HDC__* source;
};

void blitPiece(void* context, const QV_rect& part, int32_t sx, int32_t sy)
{
    const auto* target = static_cast<const BlitTarget*>(context);
    QV_platform_blit(target->dc, part.left, part.top, part.right - part.left, part.bottom - part.top,
                     target->source, sx, sy);
}

}  // namespace

QV_Win_Win32::QV_Win_Win32(int w, int h) : QV_Win(w, h), paintLock(QV_platform_lock_create()) {}

QV_Win_Win32::~QV_Win_Win32()
{
    // The child goes before the lock is deleted, because hwnd waits on that lock.
    if (parent) hwnd(nullptr);
    QV_platform_lock_delete(paintLock);
}

HWND__* QV_Win_Win32::hwnd(HWND__* newParent)
{
    QV_platform_window_class();
    if (newParent == parent) return parent;
    // A report in progress may be waiting for the paint lock: it ends first.
    if (child) QV_platform_window_quiet(child);
    QV_platform_lock_wait(paintLock, kForever);
    if (parent) {
        if (child) QV_platform_window_destroy(child);
        child = nullptr;
        if (cellBuffer.dc) QV_platform_dc_delete(cellBuffer.dc);
        cellBuffer.dc = nullptr;
        // A new child has no leave notification asked for, so its first move must ask again.
        trackingLeave = 0;
    }
    parent = newParent;
    if (parent) {
        child = QV_platform_window_create(parent, width, height, this);
        if (child) {
            HDC__* windowDc = QV_platform_window_dc(child);
            cellBuffer.dc = QV_platform_dc_create(windowDc);
            // The window's context serves only as the model for the memory context and is given
            // back at once.
            QV_platform_window_dc_release(child, windowDc);
            if (cellBuffer.dc) QV_platform_dc_select_bitmap(cellBuffer.dc, cellBuffer.bitmap);
        }
    }
    QV_platform_lock_release(paintLock);
    return parent;
}

void QV_Win_Win32::redraw(const QV_rect& rect)
{
    if (!QV_platform_lock_wait(paintLock, kPaintWaitMilliseconds)) return;
    if (HDC__* dc = child ? QV_platform_window_dc(child) : nullptr) {
        paint(dc, rect);
        QV_platform_window_dc_release(child, dc);
    }
    QV_platform_lock_release(paintLock);
}

void QV_Win_Win32::paint(HDC__* dc, const QV_rect& area)
{
    // redraw already holds the lock when it gets here, so the lock must admit its owner a second
    // time, and every successful wait needs its own release.
    if (!QV_platform_lock_wait(paintLock, kPaintWaitMilliseconds)) return;
    if (cellBuffer.dc) {
        BlitTarget target{dc, cellBuffer.dc};
        compose(area, &blitPiece, &target);
    }
    QV_platform_lock_release(paintLock);
}

void QV_Win_Win32::paintMessage(HDC__* dc, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    paint(dc, QV_rect{left, top, right, bottom});
}

void QV_Win_Win32::mouseMoveMessage(int32_t x, int32_t y)
{
    if (trackingLeave == 0) {
        trackingLeave = 1;
        QV_platform_track_leave(child);
    }
    mouseMoved(x, y);
}

void QV_Win_Win32::buttonDownMessage(int32_t x, int32_t y)
{
    // With the platform capture a drag keeps getting moves outside the child, and the release
    // arrives too.
    QV_platform_capture_mouse(child);
    buttonPressed(x, y);
}

void QV_Win_Win32::buttonUpMessage()
{
    QV_platform_release_mouse();
    buttonReleased();
}

void QV_Win_Win32::mouseLeaveMessage()
{
    trackingLeave = 0;
    buttonUpMessage();
    if (QV_Wid* former = hover) {
        // Cleared before the redraw, which would otherwise paint the highlight again.
        hover = nullptr;
        redraw(QV_widget_rect(former));
    }
}
