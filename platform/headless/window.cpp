#include "platform/window.h"

#include <algorithm>
#include <cstddef>
#include <mutex>

#include "platform/headless/gdi.h"
#include "platform/headless/window.h"
#include "platform/surface.h"
#include "platform/thread.h"
#include "qv/gfx/win/win32.h"

namespace {

// As under Windows, the mouse capture belongs to a thread: editors of several instances
// may be dragged on their own threads at once.
QV_Thread_Pointer<HWND__> capturedWindow;

// Children come and go on the threads of the instances that share a host window.
std::mutex childrenLock;

}  // namespace

HWND__* QV_headless_window_create(int32_t width, int32_t height, uint32_t fill)
{
    auto* window = new HWND__;
    window->width = width > 0 ? width : 0;
    window->height = height > 0 ? height : 0;
    window->surface.assign(static_cast<size_t>(window->width) * window->height, fill);
    return window;
}

void QV_headless_window_delete(HWND__* window)
{
    delete window;
}

uint32_t QV_headless_window_pixel(HWND__* window, int32_t x, int32_t y)
{
    if (x < 0 || y < 0 || x >= window->width || y >= window->height) return 0;
    return window->surface[static_cast<size_t>(y) * window->width + x];
}

HWND__* QV_headless_window_child(HWND__* window)
{
    std::lock_guard<std::mutex> hold(childrenLock);
    return window->children.empty() ? nullptr : window->children.back();
}

void QV_headless_send(HWND__* window, QV_headless_message message, int32_t x, int32_t y)
{
    QV_Win_Win32* owner = window ? window->owner : nullptr;
    if (!owner) return;
    switch (message) {
    case QV_HEADLESS_PAINT: {
        HDC__ dc;
        dc.window = window;
        owner->paint(&dc, QV_rect{0, 0, window->width, window->height});
        break;
    }
    case QV_HEADLESS_MOUSEMOVE:
        owner->mouseMoveMessage(x, y);
        break;
    case QV_HEADLESS_LBUTTONDOWN:
        owner->buttonDownMessage(x, y);
        break;
    case QV_HEADLESS_LBUTTONUP:
    case QV_HEADLESS_MOUSELEAVE:
        owner->buttonUpMessage();
        break;
    }
}

HWND__* QV_headless_capture()
{
    return capturedWindow;
}

int QV_headless_leave_requests(HWND__* window)
{
    return window->leaveRequests;
}

void QV_platform_window_class() {}

HWND__* QV_platform_window_create(HWND__* parent, int32_t width, int32_t height, QV_Win_Win32* owner)
{
    auto* window = new HWND__;
    window->parent = parent;
    window->width = width;
    window->height = height;
    window->owner = owner;
    std::lock_guard<std::mutex> hold(childrenLock);
    parent->children.push_back(window);
    return window;
}

void QV_platform_window_destroy(HWND__* window)
{
    if (capturedWindow == window) capturedWindow = nullptr;
    {
        std::lock_guard<std::mutex> hold(childrenLock);
        auto& siblings = window->parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
    }
    delete window;
}

HDC__* QV_platform_window_dc(HWND__* window)
{
    auto* dc = new HDC__;
    dc->window = window;
    return dc;
}

void QV_platform_window_dc_release(HWND__*, HDC__* dc)
{
    delete dc;
}

void QV_platform_capture_mouse(HWND__* window)
{
    capturedWindow = window;
}

void QV_platform_release_mouse()
{
    capturedWindow = nullptr;
}

void QV_platform_track_leave(HWND__* window)
{
    if (window) ++window->leaveRequests;
}

void* QV_platform_lock_create()
{
    return new std::recursive_timed_mutex;
}

void QV_platform_lock_delete(void* lock)
{
    delete static_cast<std::recursive_timed_mutex*>(lock);
}

bool QV_platform_lock_wait(void* lock, uint32_t milliseconds)
{
    return static_cast<std::recursive_timed_mutex*>(lock)->try_lock_for(
        std::chrono::milliseconds(milliseconds));
}

void QV_platform_lock_release(void* lock)
{
    static_cast<std::recursive_timed_mutex*>(lock)->unlock();
}
