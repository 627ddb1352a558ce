#pragma once
// Seam: the child window that shows a framework window, its device context, the mouse,
// a periodic tick and the paint lock. The platform reports what happens to the window
// through QV_Window_Events, which the framework window implements: on Windows the window
// procedure turns messages into these calls; headless builds keep windows as pictures and
// let tests send the same messages (platform/headless/window.h).
#include <cstdint>

struct HWND__;
struct HDC__;

// What a platform window tells the one it shows, on the thread that runs the window (its
// window procedure or event loop). Coordinates are the window's own; a paint rectangle
// has its left and top inside, its right and bottom outside.
class QV_Window_Events {
public:
    virtual void paintMessage(HDC__* dc, int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
    virtual void mouseMoveMessage(int32_t x, int32_t y) = 0;
    virtual void buttonDownMessage(int32_t x, int32_t y) = 0;
    virtual void buttonUpMessage() = 0;
    // The pointer left the window (once per QV_platform_track_leave).
    virtual void mouseLeaveMessage() = 0;
    // One period of QV_platform_window_tick passed.
    virtual void tickMessage() = 0;

protected:
    ~QV_Window_Events() = default;
};

// Whether windows report on a thread of their own rather than on the thread that made
// them (X11 windows have their own event thread); a plug-in's idle call then has nothing
// to do for the editor.
bool QV_platform_window_own_thread();

// Registers the window class once per process ("QVFRAMEx" and the module handle in hex).
void QV_platform_window_class();
// A visible child of parent at (0, 0) of the given size whose messages go to events.
HWND__* QV_platform_window_create(HWND__* parent, int32_t width, int32_t height, QV_Window_Events* events);
// Ends the window's reports: when it returns none is being delivered and none will be.
// Call it before taking a lock that a report may be waiting for.
void QV_platform_window_quiet(HWND__* window);
// No message reaches the window's events once this has begun.
void QV_platform_window_destroy(HWND__* window);
// Asks for tickMessage every period (at least 1 ms) until the window is destroyed.
void QV_platform_window_tick(HWND__* window, uint32_t milliseconds);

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
