#pragma once
// Seam: drawing surfaces. A bitmap is a 32-bit top-down pixel array that a device context
// can draw into; a device context also carries the font and colours used to draw text.
// On Windows these are GDI's DIB sections and device contexts; headless builds keep
// pictures in memory.
#include <cstdint>

struct HDC__;
struct HBITMAP__;

// The layout of a Windows BITMAPINFOHEADER.
struct QV_Bitmap_Description {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};

// A bitmap as described (DIB_RGB_COLORS, no section handle); *bits receives its pixels,
// zeroed. Null, with *bits null, when it cannot be made.
HBITMAP__* QV_platform_bitmap_create(const QV_Bitmap_Description& description, void** bits);
void QV_platform_bitmap_delete(HBITMAP__* bitmap);

// A memory device context compatible with reference (or with the screen when it is null),
// in the MM_TEXT mapping mode.
HDC__* QV_platform_dc_create(HDC__* reference);
void QV_platform_dc_delete(HDC__* dc);
void QV_platform_dc_select_bitmap(HDC__* dc, HBITMAP__* bitmap);

// A plain copy (SRCCOPY) of width × height pixels from (sx, sy) of source to (x, y) of target.
void QV_platform_blit(HDC__* target, int32_t x, int32_t y, int32_t width, int32_t height,
                      HDC__* source, int32_t sx, int32_t sy);
