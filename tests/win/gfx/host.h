#pragma once
// A host window for framework windows under Wine, reading back what is on screen, and
// saving it as a PNG file.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qvwin {

// A visible top-level window with a client area of the given size.
class Host {
public:
    Host(int width, int height)
    {
        static const bool registered = [] {
            WNDCLASSA c{};
            c.lpfnWndProc = DefWindowProcA;
            c.hInstance = GetModuleHandleA(nullptr);
            c.lpszClassName = "QvGfxTestHost";
            c.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
            return RegisterClassA(&c) != 0;
        }();
        (void)registered;
        window = CreateWindowExA(0, "QvGfxTestHost", "Vorn test", WS_POPUP | WS_VISIBLE, 0, 0, width,
                                 height, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    }
    ~Host() { DestroyWindow(window); }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
    HWND window;
};

// Delivers every message waiting for this thread.
inline void pump()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// Posts a mouse message with the cursor really at that point: Windows itself sends moves
// (and leave notices) for where the cursor is when the capture changes.
inline void post(HWND window, UINT message, int x, int y, WPARAM keys = 0)
{
    POINT at{x, y};
    ClientToScreen(window, &at);
    SetCursorPos(at.x, at.y);
    pump();
    PostMessageA(window, message, keys, MAKELPARAM(static_cast<WORD>(static_cast<int16_t>(x)),
                                                    static_cast<WORD>(static_cast<int16_t>(y))));
    pump();
}

// The pixels now in a window's client area, 0x00RRGGBB each, rows top to bottom.
class Screen {
public:
    explicit Screen(HWND window)
    {
        RECT client;
        GetClientRect(window, &client);
        width = client.right;
        height = client.bottom;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HDC memory = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(memory, bitmap);
        HDC screen = GetDC(window);
        BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
        ReleaseDC(window, screen);
        GdiFlush();
        const auto* words = static_cast<const uint32_t*>(bits);
        pixels.assign(words, words + static_cast<size_t>(width) * height);
        SelectObject(memory, old);
        DeleteDC(memory);
        DeleteObject(bitmap);
    }
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF; }
    int width;
    int height;
    std::vector<uint32_t> pixels;
};

// Writes the screen as an opaque 8-bit RGB PNG with stored (uncompressed) deflate blocks.
inline bool savePng(const Screen& screen, const std::string& path)
{
    auto crc32 = [](const std::vector<uint8_t>& data, size_t from) {
        uint32_t c = 0xFFFFFFFFu;
        for (size_t i = from; i < data.size(); ++i) {
            c ^= data[i];
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
        }
        return ~c;
    };
    auto be32 = [](std::vector<uint8_t>& out, uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
    };
    std::vector<uint8_t> raw;
    for (int y = 0; y < screen.height; ++y) {
        raw.push_back(0);  // no row filter
        for (int x = 0; x < screen.width; ++x) {
            const uint32_t p = screen.at(x, y);
            raw.insert(raw.end(), {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p)});
        }
    }
    std::vector<uint8_t> z{0x78, 0x01};
    uint32_t a = 1, b = 0;
    for (uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        const size_t n = raw.size() - at < 65535 ? raw.size() - at : 65535;
        z.push_back(at + n >= raw.size() ? 1 : 0);
        z.insert(z.end(), {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(~n),
                           static_cast<uint8_t>(~n >> 8)});
        z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
        if (n == 0) break;
    }
    be32(z, (b << 16) | a);
    std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
        be32(png, static_cast<uint32_t>(data.size()));
        const size_t start = png.size();
        png.insert(png.end(), type, type + 4);
        png.insert(png.end(), data.begin(), data.end());
        be32(png, crc32(png, start));
    };
    std::vector<uint8_t> header;
    be32(header, static_cast<uint32_t>(screen.width));
    be32(header, static_cast<uint32_t>(screen.height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
    chunk("IHDR", header);
    chunk("IDAT", z);
    chunk("IEND", {});
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    return std::fclose(f) == 0 && written;
}

}  // namespace qvwin
