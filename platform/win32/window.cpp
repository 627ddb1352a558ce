#include "platform/window.h"

#include <windows.h>

#include <cstdio>

#include "platform/win32/module.h"
#include "qv/gfx/win/win32.h"

namespace {

char className[32];

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* owner = reinterpret_cast<QV_Win_Win32*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (!owner) return DefWindowProcA(window, message, wParam, lParam);
    const int32_t x = static_cast<int16_t>(LOWORD(lParam));
    const int32_t y = static_cast<int16_t>(HIWORD(lParam));
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        owner->paint(dc, QV_rect{paint.rcPaint.left, paint.rcPaint.top, paint.rcPaint.right,
                                 paint.rcPaint.bottom});
        EndPaint(window, &paint);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;  // painting covers everything
    case WM_CLOSE:
        PostQuitMessage(0);
        return 0;
    case WM_MOUSEMOVE:
        owner->mouseMoveMessage(x, y);
        return 0;
    case WM_LBUTTONDOWN:
        owner->buttonDownMessage(x, y);
        return 0;
    case WM_LBUTTONUP:
    case WM_MOUSELEAVE:
        owner->buttonUpMessage();
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace

void QV_platform_window_class()
{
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

HWND__* QV_platform_window_create(HWND__* parent, int32_t width, int32_t height, QV_Win_Win32* owner)
{
    HWND window = CreateWindowExA(0, className, "Window",
                                  WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                                  width, height, parent, nullptr, QV_platform_module(), nullptr);
    if (window) SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
    return window;
}

void QV_platform_window_destroy(HWND__* window)
{
    // No more messages reach the framework window while Windows takes the child down.
    SetWindowLongPtrA(window, GWLP_USERDATA, 0);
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
    return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

void QV_platform_lock_release(void* lock)
{
    ReleaseMutex(lock);
}
