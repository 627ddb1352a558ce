#include "platform/window.h"

#include <algorithm>
#include <cstddef>
#include <mutex>

#include "platform/headless/gdi.h"
#include "platform/headless/window.h"
#include "platform/headless/window_record.h"
#include "platform/surface.h"

namespace {

// As under Windows, the mouse capture belongs to a thread: editors of several instances
// may be dragged on their own threads at once. (Only native programs have headless
// windows, so static thread-local storage is safe here.)
thread_local HWND__* capturedWindow = nullptr;

// Children come and go on the threads of the instances that share a host window.
std::mutex childrenLock;

}  // namespace

QV_headless_area QV_platform_window_area(HWND__* window)
{
    // A window shows through its top-level window's surface, clipped to the surface.
    int32_t x = 0, y = 0;
    HWND__* top = window;
    for (; top->parent; top = top->parent) {
        x += top->x;
        y += top->y;
    }
    int32_t w = window->width, h = window->height;
    if (x + w > top->width) w = top->width - x;
    if (y + h > top->height) h = top->height - y;
    if (x < 0 || y < 0 || w <= 0 || h <= 0) return {nullptr, 0, 0, 0};
    return {top->surface.data() + static_cast<size_t>(y) * top->width + x, top->width, w, h};
}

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
    QV_Window_Events* events = window ? window->events : nullptr;
    if (!events) return;
    switch (message) {
    case QV_HEADLESS_PAINT: {
        HDC__ dc;
        dc.window = window;
        events->paintMessage(&dc, 0, 0, window->width, window->height);
        break;
    }
    case QV_HEADLESS_MOUSEMOVE:
        events->mouseMoveMessage(x, y);
        break;
    case QV_HEADLESS_LBUTTONDOWN:
        events->buttonDownMessage(x, y);
        break;
    case QV_HEADLESS_LBUTTONUP:
        events->buttonUpMessage();
        break;
    case QV_HEADLESS_MOUSELEAVE:
        events->mouseLeaveMessage();
        break;
    case QV_HEADLESS_TICK:
        events->tickMessage();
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

uint32_t QV_headless_tick_period(HWND__* window)
{
    return window->tickPeriod;
}

bool QV_platform_process_is_ours()
{
    return true;  // headless windows serve our tests and tools
}

// Tests send the messages on the thread of their choice: the one that made the window.
bool QV_platform_window_own_thread()
{
    return false;
}

void QV_platform_window_class() {}

HWND__* QV_platform_window_create(HWND__* parent, int32_t width, int32_t height, QV_Window_Events* events)
{
    auto* window = new HWND__;
    window->parent = parent;
    window->width = width;
    window->height = height;
    window->events = events;
    std::lock_guard<std::mutex> hold(childrenLock);
    parent->children.push_back(window);
    return window;
}

// Tests deliver the messages themselves, on their own thread.
void QV_platform_window_quiet(HWND__*) {}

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

void QV_platform_window_tick(HWND__* window, uint32_t milliseconds)
{
    window->tickPeriod = milliseconds > 0 ? milliseconds : 1;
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
