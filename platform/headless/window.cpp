#include "platform/window.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/headless/gdi.h"
#include "platform/headless/window.h"
#include "platform/surface.h"

namespace {

// Editors of several instances may run on several threads.
std::atomic<HWND__*> capturedWindow{nullptr};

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

void QV_platform_window_class() {}

HWND__* QV_platform_window_create(HWND__* parent, int32_t width, int32_t height, QV_Window_Events* events)
{
    auto* window = new HWND__;
    window->parent = parent;
    window->width = width;
    window->height = height;
    window->events = events;
    parent->children.push_back(window);
    return window;
}

void QV_platform_window_destroy(HWND__* window)
{
    HWND__* captured = window;
    capturedWindow.compare_exchange_strong(captured, nullptr);
    auto& siblings = window->parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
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

void* QV_platform_lock_create()
{
    return new std::recursive_mutex;
}

void QV_platform_lock_delete(void* lock)
{
    delete static_cast<std::recursive_mutex*>(lock);
}

// A bounded wait by trying every millisecond: the timed waits of the C library
// (pthread_mutex_clocklock) are not seen by ThreadSanitizer, which then takes every
// release for one of a lock never held.
bool QV_platform_lock_wait(void* lock, uint32_t milliseconds)
{
    auto* mutex = static_cast<std::recursive_mutex*>(lock);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!mutex->try_lock()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void QV_platform_lock_release(void* lock)
{
    static_cast<std::recursive_mutex*>(lock)->unlock();
}
