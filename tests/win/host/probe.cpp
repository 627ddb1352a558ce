// Runs inside vorn.exe on threads the test process starts there (see probe.h).
#include <windows.h>

#include <cstring>

#include "host/instance.h"
#include "tests/win/gfx/host.h"
#include "tests/win/host/probe.h"
#include "vst2/audioeffect.h"

namespace {

// Opens the block on the first call and keeps the mapping for the life of the process. A null
// result is kept too, so a failed opening isn't retried.
ProbeShared* shared()
{
    static ProbeShared* block = [] {
        char name[128];
        const DWORD length = GetEnvironmentVariableA(HOST_PROBE_ENV, name, sizeof name);
        // Zero means the variable couldn't be read; a length of at least the buffer size means the
        // name didn't fit.
        if (length == 0 || length >= sizeof name) return static_cast<ProbeShared*>(nullptr);
        HANDLE map = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name);
        return map ? static_cast<ProbeShared*>(MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(ProbeShared)))
                   : nullptr;
    }();
    return block;
}

// Matches by class and by process, so the window of another running host isn't picked up.
BOOL CALLBACK findMain(HWND window, LPARAM found)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char name[64];
    if (process != GetCurrentProcessId() || !GetClassNameA(window, name, sizeof name) ||
        std::strcmp(name, "QVWINDOW") != 0)
        return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

HWND mainWindow()
{
    HWND found = nullptr;
    EnumWindows(findMain, reinterpret_cast<LPARAM>(&found));
    return found;
}

// Stores each item before entering its pop-up, the order HostProcess::popup relies on to find a
// pop-up's contents by depth. Items past HOST_PROBE_MAX_ITEMS are left out.
void walk(HMENU menu, int depth, bool channelMenu, ProbeShared* out)
{
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count && out->itemCount < HOST_PROBE_MAX_ITEMS; ++i) {
        ProbeItem& item = out->items[out->itemCount++];
        item = ProbeItem();
        item.depth = depth;
        // Stays -2 on items that have no channel behind them.
        item.input = -2;
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_DATA | MIIM_STRING;
        info.dwTypeData = item.text;
        info.cch = sizeof item.text;
        GetMenuItemInfoA(menu, i, TRUE, &info);
        item.id = info.wID;
        item.type = info.fType;
        item.state = info.fState;
        item.popup = info.hSubMenu != nullptr;
        // The item data is taken as an Instance pointer only for channel ids inside the Channel
        // menu, and only when it isn't null.
        if (channelMenu && (info.wID & 0xF000) == 0x5000 && info.dwItemData) {
            const Instance* channel = reinterpret_cast<const Instance*>(info.dwItemData);
            item.input = channel->input;
            std::memcpy(item.label, channel->label, sizeof item.label);
            const AudioEffect* effect = static_cast<const AudioEffect*>(channel->effect->object);
            item.sampleRate = effect->getSampleRate();
        }
        // The flag is worked out anew for each pop-up from its own text, so it doesn't carry down
        // into pop-ups nested in the Channel menu.
        if (info.hSubMenu) walk(info.hSubMenu, depth + 1, std::strcmp(item.text, "&Channel") == 0, out);
    }
}

}  // namespace

// A thread procedure: its return value becomes the thread's exit code, which callProbe compares
// with 1.
extern "C" __declspec(dllexport) DWORD WINAPI probeMenus(void*)
{
    ProbeShared* out = shared();
    HWND window = mainWindow();
    if (!out || !window) return 0;
    // walk appends at itemCount, so the items of the previous request must be dropped first.
    out->itemCount = 0;
    walk(GetMenu(window), 0, false, out);

    HWND effect = FindWindowExA(window, nullptr, "VORNEFFECT", nullptr);
    GetClassNameA(window, out->mainClass, sizeof out->mainClass);
    // Without an effect window the class name reads as empty rather than as the one from an
    // earlier request.
    out->effectClass[0] = '\0';
    if (effect) {
        GetClassNameA(effect, out->effectClass, sizeof out->effectClass);
        GetWindowRect(effect, &out->effectRect);
        // A RECT is two corner points in a row, so both are mapped from screen to client
        // coordinates in one call.
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&out->effectRect), 2);
    }
    GetClientRect(window, &out->clientRect);
    out->mainStyle = static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE));
    ICONINFO icon{};
    BITMAP picture{};
    out->iconWidth = 0;
    HICON large = reinterpret_cast<HICON>(GetClassLongPtrA(window, GCLP_HICON));
    if (large && GetIconInfo(large, &icon)) {
        // A monochrome icon has no colour bitmap, so the mask supplies the width.
        GetObjectA(icon.hbmColor ? icon.hbmColor : icon.hbmMask, sizeof picture, &picture);
        out->iconWidth = picture.bmWidth;
        // GetIconInfo creates new bitmaps for its caller, who has to delete them.
        DeleteObject(icon.hbmColor);
        DeleteObject(icon.hbmMask);
    }
    return 1;
}

extern "C" __declspec(dllexport) DWORD WINAPI probePicture(void*)
{
    ProbeShared* out = shared();
    HWND window = mainWindow();
    if (!out || !window) return 0;
    RECT frame;
    GetWindowRect(window, &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height makes the rows run from top to bottom, so the first word is the top left
    // pixel.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    // At 32 bits a pixel the rows need no padding, which lets the copy below treat the image as
    // width x height consecutive words.
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // The window's surface as the screen shows it, frame, menu bar and children included.
    HDC screen = GetWindowDC(window);
    const BOOL copied = BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    ReleaseDC(window, screen);
    // GDI may batch drawing calls; flushing completes them before the bits are read directly.
    GdiFlush();
    qvwin::Screen shot(window);
    shot.width = width;
    shot.height = height;
    const uint32_t* words = static_cast<const uint32_t*>(bits);
    // Copies the pixels out while the bitmap still exists, since deleting it frees the memory
    // behind bits.
    shot.pixels.assign(words, words + static_cast<size_t>(width) * height);
    // A bitmap can't be deleted while it is selected into a device context, so the old one goes
    // back in first.
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(bitmap);
    return copied && qvwin::savePng(shot, out->path) ? 1 : 0;
}
