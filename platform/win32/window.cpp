/*
 * Shows a framework window as a child of a given parent and turns its messages into
 * QV_Window_Events calls. The events pointer travels in the window's user data: creation stores
 * it, the window procedure reads it for each message and destruction clears it. The class has to
 * be registered before a window is created, since both steps share className. The lock functions
 * wrap a mutex and use no window state.
 */
#include "platform/window.h"

#include <windows.h>

#include <cstdio>

#include "platform/win32/module.h"

namespace {

char className[32];
const UINT_PTR kTickTimer = 1;

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* events = reinterpret_cast<QV_Window_Events*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    // Messages sent while CreateWindowExA is still running come before the pointer is stored, and
    // those sent during destruction come after it is cleared. Both get the default handling.
    if (!events) return DefWindowProcA(window, message, wParam, lParam);
    // The coordinates are signed 16-bit halves. With the mouse captured they can be negative: a
    // low word of 0xFFFB has to become -5, not 65531. They mean something only for the mouse
    // messages that use them below.
    const int32_t x = static_cast<int16_t>(LOWORD(lParam));
    const int32_t y = static_cast<int16_t>(HIWORD(lParam));
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        events->paintMessage(dc, paint.rcPaint.left, paint.rcPaint.top, paint.rcPaint.right,
                            paint.rcPaint.bottom);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;  // painting covers everything
    case WM_CLOSE:
        PostQuitMessage(0);
        return 0;
    case WM_MOUSEMOVE:
        events->mouseMoveMessage(x, y);
        return 0;
    case WM_LBUTTONDOWN:
        events->buttonDownMessage(x, y);
        return 0;
    case WM_LBUTTONUP:
        events->buttonUpMessage();
        return 0;
    case WM_MOUSELEAVE:
        events->mouseLeaveMessage();
        return 0;
    case WM_TIMER:
        // Timers with another id fall through to the default handling.
        if (wParam != kTickTimer) break;
        events->tickMessage();
        return 0;
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

// Messages come through the message loop of the thread that made the window.
bool QV_platform_window_own_thread()
{
    return false;
}

void QV_platform_window_class()
{
    // The static initialiser runs the registration once, even when several threads arrive
    // together. A failed registration is not tried again.
    static const bool registered = [] {
        const HMODULE module = QV_platform_module();
        std::snprintf(className, sizeof className, "QVFRAMEx%8.8X",
                      static_cast<unsigned>(reinterpret_cast<uintptr_t>(module)));
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.style = 0;
        windowClass.lpfnWndProc = windowProcedure;
        windowClass.hInstance = module;
        windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
        windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        windowClass.lpszClassName = className;
        return RegisterClassExA(&windowClass) != 0;
    }();
    (void)registered;
}

HWND__* QV_platform_window_create(HWND__* parent, int32_t width, int32_t height, QV_Window_Events* events)
{
    HWND window = CreateWindowExA(0, className, "Window",
                                  WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                                  width, height, parent, nullptr, QV_platform_module(), nullptr);
    if (window) SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(events));
    return window;
}

void QV_platform_window_tick(HWND__* window, uint32_t milliseconds)
{
    // Calling this again replaces the period, because the timer id stays the same.
    SetTimer(window, kTickTimer, milliseconds > 0 ? milliseconds : 1, nullptr);
}

// Messages come on the thread that takes the window down, so none is in progress.
void QV_platform_window_quiet(HWND__*) {}

void QV_platform_window_destroy(HWND__* window)
{
    // No more messages reach the framework window while Windows takes the child down.
    SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    // Windows allows this only on the thread that created the window.
    DestroyWindow(window);
}

HDC__* QV_platform_window_dc(HWND__* window)
{
    return GetDC(window);
}

void QV_platform_window_dc_release(HWND__* window, HDC__* dc)
{
    ReleaseDC(window, dc);
}

void QV_platform_capture_mouse(HWND__* window)
{
    SetCapture(window);
}

void QV_platform_release_mouse()
{
    ReleaseCapture();
}

void QV_platform_track_leave(HWND__* window)
{
    TRACKMOUSEEVENT track{};
    track.cbSize = sizeof track;
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = window;
    track.dwHoverTime = HOVER_DEFAULT;
    TrackMouseEvent(&track);
}

void* QV_platform_lock_create()
{
    return CreateMutexA(nullptr, FALSE, nullptr);
}

void QV_platform_lock_delete(void* lock)
{
    if (lock) CloseHandle(lock);
}

bool QV_platform_lock_wait(void* lock, uint32_t milliseconds)
{
    const DWORD result = WaitForSingleObject(lock, milliseconds);
    // An abandoned mutex, whose owner ended without releasing it, still passes to the caller. True
    // therefore means the lock is held and needs one release for each successful wait; after
    // false, a time-out or an error, it must not be released.
    return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

void QV_platform_lock_release(void* lock)
{
    ReleaseMutex(lock);
}
