/*
 * Keeps off-screen pictures for GDI: a DIB section holds pixels that code can write directly, a
 * memory device context lets GDI use them, and a plain copy moves them to another context. Select
 * the bitmap into its context before blitting from it, and delete the context before the bitmap,
 * because DeleteObject fails on a bitmap that is still selected.
 */
#include "platform/surface.h"

#include <windows.h>

#include <cstddef>
#include <cstring>

static_assert(sizeof(QV_Bitmap_Description) == sizeof(BITMAPINFOHEADER), "BITMAPINFOHEADER layout");
static_assert(offsetof(QV_Bitmap_Description, biHeight) == offsetof(BITMAPINFOHEADER, biHeight),
              "BITMAPINFOHEADER layout");
static_assert(offsetof(QV_Bitmap_Description, biClrImportant) ==
                  offsetof(BITMAPINFOHEADER, biClrImportant),
              "BITMAPINFOHEADER layout");

HBITMAP__* QV_platform_bitmap_create(const QV_Bitmap_Description& description, void** bits)
{
    BITMAPINFO info{};
    static_assert(offsetof(BITMAPINFO, bmiHeader) == 0, "BITMAPINFO starts with its header");
    std::memcpy(&info.bmiHeader, &description, sizeof info.bmiHeader);
    *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
    if (!bitmap) *bits = nullptr;
    return bitmap;
}

void QV_platform_bitmap_delete(HBITMAP__* bitmap)
{
    // The pixels belong to the bitmap, so the bits pointer handed out at creation is invalid after
    // this.
    DeleteObject(bitmap);
}

HDC__* QV_platform_dc_create(HDC__* reference)
{
    HDC dc = CreateCompatibleDC(reference);
    if (dc) SetMapMode(dc, MM_TEXT);
    return dc;
}

void QV_platform_dc_delete(HDC__* dc)
{
    DeleteDC(dc);
}

void QV_platform_dc_select_bitmap(HDC__* dc, HBITMAP__* bitmap)
{
    SelectObject(dc, bitmap);
}

void QV_platform_blit(HDC__* target, int32_t x, int32_t y, int32_t width, int32_t height,
                      HDC__* source, int32_t sx, int32_t sy)
{
    BitBlt(target, x, y, width, height, source, sx, sy, SRCCOPY);
}
