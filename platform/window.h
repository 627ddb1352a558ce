#pragma once
// Seam: the child window that shows a framework window, its device context, the mouse
// and the paint lock. On Windows the window procedure turns messages into calls of
// QV_Win_Win32's message operations; headless builds keep windows as pictures and let
// tests send the same messages (platform/headless/window.h).
#include <cstdint>

struct HWND__;
struct HDC__;
class QV_Win_Win32;

// Registers the window class once per process ("QVFRAMEx" and the module handle in hex).
void QV_platform_window_class();
// A visible child of parent at (0, 0) of the given size whose messages go to owner.
HWND__* QV_platform_window_create(HWND__* parent, int32_t width, int32_t height, QV_Win_Win32* owner);
void QV_platform_window_destroy(HWND__* window);

HDC__* QV_platform_window_dc(HWND__* window);
void QV_platform_window_dc_release(HWND__* window, HDC__* dc);

void QV_platform_capture_mouse(HWND__* window);
void QV_platform_release_mouse();
// Asks for one notification when the mouse leaves the window.
void QV_platform_track_leave(HWND__* window);

// A mutex the owning thread may take again; waits are bounded.
void* QV_platform_lock_create();
void QV_platform_lock_delete(void* lock);
bool QV_platform_lock_wait(void* lock, uint32_t milliseconds);
void QV_platform_lock_release(void* lock);
