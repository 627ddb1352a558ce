#include "platform/window.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "platform/headless/gdi.h"
#include "platform/x11/window.h"

// X11 windows through xcb. Every framework window gets its own connection to the display
// named by DISPLAY and its own event thread:
// - a plug-in cannot rely on the host's idle calls (some hosts never send effEditIdle,
//   others send it only while a menu is closed), and a drag must follow the pointer
//   whatever the host's user-interface thread is doing;
// - xcb is thread-safe and reports errors as replies or events of the connection that
//   caused them, so nothing here touches the host's own connection or the process-wide
//   Xlib error handler.
// The child window keeps the last composed picture in memory: painting writes into it,
// releasing the device context uploads it, and an exposure uploads it again.
struct HWND__ {
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = 0;
    xcb_gcontext_t gc = 0;
    uint8_t depth = 0;
    bool swapBytes = false;  // a server that wants its pixels most significant byte first
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB words, rows top to bottom
    QV_Window_Events* events = nullptr;
    int wakeup = -1;  // an eventfd that wakes the event thread
    std::atomic<bool> stopping{false};
    std::atomic<bool> leaveTracked{false};
    std::atomic<uint32_t> tickPeriod{0};  // milliseconds; 0 while no tick was asked for
    bool grabbed = false;  // the event thread's own state
    std::thread thread;
};

namespace {

// The window whose event thread holds the pointer grab; capture and release both happen
// in that thread's event handling.
thread_local HWND__* grabbing = nullptr;

constexpr uint32_t kEventMask = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS |
                                XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION |
                                XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW;

// The bits per pixel the server uses for images of this depth; 0 when it has none.
uint8_t bitsPerPixel(const xcb_setup_t* setup, uint8_t depth)
{
    xcb_format_iterator_t format = xcb_setup_pixmap_formats_iterator(setup);
    for (; format.rem; xcb_format_next(&format))
        if (format.data->depth == depth) return format.data->bits_per_pixel;
    return 0;
}

// Uploads the picture, in as many requests as the server's request size needs.
void upload(HWND__* window)
{
    const int32_t last = window->height;
    const uint32_t rowBytes = static_cast<uint32_t>(window->width) * 4;
    const uint32_t maximum = xcb_get_maximum_request_length(window->connection) * 4;
    const uint32_t headerBytes = 24;
    int32_t band = maximum > headerBytes + rowBytes ? static_cast<int32_t>((maximum - headerBytes) / rowBytes) : 1;
    std::vector<uint32_t> swapped;
    for (int32_t y = 0; y < last; y += band) {
        const int32_t rows = last - y < band ? last - y : band;
        const uint32_t* data = window->pixels.data() + static_cast<size_t>(y) * window->width;
        const size_t words = static_cast<size_t>(rows) * window->width;
        if (window->swapBytes) {
            swapped.assign(data, data + words);
            for (uint32_t& w : swapped) w = __builtin_bswap32(w);
            data = swapped.data();
        }
        xcb_put_image(window->connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window->window, window->gc,
                      static_cast<uint16_t>(window->width), static_cast<uint16_t>(rows), 0,
                      static_cast<int16_t>(y), 0, window->depth,
                      static_cast<uint32_t>(words * 4), reinterpret_cast<const uint8_t*>(data));
    }
    xcb_flush(window->connection);
}

void grab(HWND__* window)
{
    const uint16_t mask = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                          XCB_EVENT_MASK_POINTER_MOTION;
    xcb_grab_pointer_cookie_t cookie = xcb_grab_pointer(
        window->connection, 0, window->window, mask, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
        XCB_NONE, XCB_NONE, XCB_CURRENT_TIME);
    // The button press already holds the pointer (an implicit grab); the explicit grab
    // only has to outlast it, so its answer changes nothing.
    free(xcb_grab_pointer_reply(window->connection, cookie, nullptr));
    window->grabbed = true;
    grabbing = window;
}

void ungrab(HWND__* window)
{
    xcb_ungrab_pointer(window->connection, XCB_CURRENT_TIME);
    xcb_flush(window->connection);
    window->grabbed = false;
    if (grabbing == window) grabbing = nullptr;
}

void handle(HWND__* window, const xcb_generic_event_t* event)
{
    QV_Window_Events* events = window->events;
    switch (event->response_type & 0x7F) {
    case XCB_EXPOSE: {
        const auto* expose = reinterpret_cast<const xcb_expose_event_t*>(event);
        if (expose->count == 0) upload(window);
        break;
    }
    case XCB_ENTER_NOTIFY: {
        // Windows has no message for this: the first move tells the widgets.
        const auto* enter = reinterpret_cast<const xcb_enter_notify_event_t*>(event);
        events->mouseMoveMessage(enter->event_x, enter->event_y);
        break;
    }
    case XCB_MOTION_NOTIFY: {
        const auto* motion = reinterpret_cast<const xcb_motion_notify_event_t*>(event);
        events->mouseMoveMessage(motion->event_x, motion->event_y);
        break;
    }
    case XCB_BUTTON_PRESS: {
        const auto* press = reinterpret_cast<const xcb_button_press_event_t*>(event);
        if (press->detail == XCB_BUTTON_INDEX_1)
            events->buttonDownMessage(press->event_x, press->event_y);
        break;
    }
    case XCB_BUTTON_RELEASE: {
        const auto* release = reinterpret_cast<const xcb_button_release_event_t*>(event);
        if (release->detail == XCB_BUTTON_INDEX_1) events->buttonUpMessage();
        break;
    }
    case XCB_LEAVE_NOTIFY: {
        // A drag goes on outside the window; leaving is the end of it only without a grab.
        const auto* leave = reinterpret_cast<const xcb_leave_notify_event_t*>(event);
        if (leave->mode == XCB_NOTIFY_MODE_NORMAL && !window->grabbed &&
            window->leaveTracked.exchange(false))
            events->mouseLeaveMessage();
        break;
    }
    default:
        break;  // errors of our own requests (a host that destroyed its window first) end here
    }
}

// Handles what the server sends and ticks at the asked period, until woken to stop.
void runEvents(HWND__* window)
{
    using Clock = std::chrono::steady_clock;
    pollfd waits[2] = {{xcb_get_file_descriptor(window->connection), POLLIN, 0},
                       {window->wakeup, POLLIN, 0}};
    Clock::time_point nextTick = Clock::now();
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(window->connection)) {
            if (!window->stopping) handle(window, event);
            free(event);
        }
        if (xcb_connection_has_error(window->connection)) break;
        int timeout = -1;
        if (const uint32_t period = window->tickPeriod) {
            const Clock::time_point now = Clock::now();
            if (now >= nextTick && !window->stopping) {
                window->events->tickMessage();
                nextTick = now + std::chrono::milliseconds(period);
            }
            timeout = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           nextTick - Clock::now()).count()) + 1;
            if (timeout < 0) timeout = 0;
        }
        if (poll(waits, 2, timeout) < 0) continue;
        if (waits[1].revents) {
            uint64_t count;
            if (read(window->wakeup, &count, sizeof count) < 0) {
                // Another read took the count: the flags below are what matters.
            }
            if (window->stopping) break;
        }
    }
    if (window->grabbed) ungrab(window);
}

void wake(HWND__* window)
{
    const uint64_t one = 1;
    if (write(window->wakeup, &one, sizeof one) < 0) {
        // An eventfd only refuses a write when its counter is full: the thread is awake.
    }
}

void release(HWND__* window)
{
    if (window->wakeup >= 0) close(window->wakeup);
    if (window->connection) xcb_disconnect(window->connection);
    delete window;
}

}  // namespace

QV_headless_area QV_platform_window_area(HWND__* window)
{
    return {window->pixels.data(), window->width, window->width, window->height};
}

uint32_t QV_x11_window_id(HWND__* window)
{
    return window ? window->window : 0;
}

void QV_platform_window_class() {}

bool QV_platform_process_is_ours()
{
    return false;  // X11 windows serve plug-ins in a host's process
}

bool QV_platform_window_own_thread()
{
    return true;
}

HWND__* QV_platform_window_create(HWND__* parent, int32_t width, int32_t height, QV_Window_Events* events)
{
    const auto parentWindow = static_cast<xcb_window_t>(reinterpret_cast<uintptr_t>(parent));
    if (!parent || width <= 0 || height <= 0 || width > 32767 || height > 32767) return nullptr;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return nullptr;
    auto* window = new (std::nothrow) HWND__;
    if (!window) return nullptr;
    window->connection = xcb_connect(display, nullptr);
    if (xcb_connection_has_error(window->connection)) {
        release(window);
        return nullptr;
    }
    xcb_connection_t* c = window->connection;

    // The parent must be a window of this display; its depth is the child's.
    xcb_generic_error_t* error = nullptr;
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(c, xcb_get_geometry(c, parentWindow), &error);
    free(error);
    const xcb_setup_t* setup = xcb_get_setup(c);
    if (!geometry || bitsPerPixel(setup, geometry->depth) != 32) {
        free(geometry);
        release(window);
        return nullptr;
    }
    window->depth = geometry->depth;
    free(geometry);
    window->swapBytes = setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST;
    window->width = width;
    window->height = height;
    window->pixels.assign(static_cast<size_t>(width) * height, 0);
    window->events = events;

    window->window = xcb_generate_id(c);
    const uint32_t values[] = {kEventMask};
    error = xcb_request_check(
        c, xcb_create_window_checked(c, XCB_COPY_FROM_PARENT, window->window, parentWindow, 0, 0,
                                     static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0,
                                     XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                                     XCB_CW_EVENT_MASK, values));
    if (error) {
        free(error);
        release(window);
        return nullptr;
    }
    window->gc = xcb_generate_id(c);
    xcb_create_gc(c, window->gc, window->window, 0, nullptr);
    xcb_map_window(c, window->window);
    xcb_flush(c);

    window->wakeup = eventfd(0, EFD_CLOEXEC);
    if (window->wakeup < 0) {
        release(window);
        return nullptr;
    }
    window->thread = std::thread(runEvents, window);
    return window;
}

void QV_platform_window_quiet(HWND__* window)
{
    if (!window) return;
    window->stopping = true;
    wake(window);
    if (window->thread.joinable()) window->thread.join();
}

void QV_platform_window_destroy(HWND__* window)
{
    if (!window) return;
    QV_platform_window_quiet(window);
    xcb_free_gc(window->connection, window->gc);
    // Gone when this returns, for the host and its own connection too: the host may take
    // its window down next.
    free(xcb_request_check(window->connection,
                           xcb_destroy_window_checked(window->connection, window->window)));
    release(window);
}

void QV_platform_window_tick(HWND__* window, uint32_t milliseconds)
{
    if (!window) return;
    window->tickPeriod = milliseconds > 0 ? milliseconds : 1;
    wake(window);  // it may be waiting without a time-out
}

HDC__* QV_platform_window_dc(HWND__* window)
{
    auto* dc = new (std::nothrow) HDC__;
    if (dc) dc->window = window;
    return dc;
}

void QV_platform_window_dc_release(HWND__* window, HDC__* dc)
{
    delete dc;
    if (window) upload(window);
}

void QV_platform_capture_mouse(HWND__* window)
{
    if (window) grab(window);
}

void QV_platform_release_mouse()
{
    if (grabbing) ungrab(grabbing);
}

void QV_platform_track_leave(HWND__* window)
{
    if (window) window->leaveTracked = true;
}
