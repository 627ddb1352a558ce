#include "qv/gfx/pic/pic.h"

template <class TPix>
QV_Pic_Win32<TPix>::QV_Pic_Win32()
{
    description.biSize = sizeof(QV_Bitmap_Description);
    description.biPlanes = 1;
    description.biBitCount = 32;
}

template <class TPix>
QV_Pic_Win32<TPix>::~QV_Pic_Win32()
{
    // The device context goes first: a bitmap still selected into one cannot be deleted.
    if (dc) QV_platform_dc_delete(dc);
    if (bitmap) QV_platform_bitmap_delete(bitmap);
}

template <class TPix>
void QV_Pic_Win32<TPix>::resize(int32_t newWidth, int32_t newHeight)
{
    this->releasePixels();
    HBITMAP__* previous = bitmap;
    bitmap = nullptr;
    if (newWidth > 0 && newHeight > 0) {
        description.biWidth = newWidth;
        description.biHeight = -newHeight;  // negative: rows run top to bottom
        void* bits = nullptr;
        bitmap = QV_platform_bitmap_create(description, &bits);
        if (bitmap) {
            this->pixels = static_cast<TPix*>(bits);
            this->width = newWidth;
            this->height = newHeight;
        }
    }
    // A device context keeps drawing into this picture: hand it the new bitmap, which also
    // frees the old one from it.
    if (dc && bitmap) QV_platform_dc_select_bitmap(dc, bitmap);
    if (previous) QV_platform_bitmap_delete(previous);
}

template class QV_Pic_Win32<QV_Pix_A32>;
