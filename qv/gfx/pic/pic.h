#pragma once
#include "qv/core/api.h"
#include "qv/gfx/pic/base.h"
#include "platform/surface.h"

// A picture whose own pixels are a DIB section, so device contexts can draw into it and
// copy from it. The owner may store a device context in dc; the picture then deletes it.
template <class TPix>
class QV_Pic_Win32 : public QV_Pic_Base<TPix> {
public:
    HDC__* dc = nullptr;
    HBITMAP__* bitmap = nullptr;
    QV_Bitmap_Description description{};

    QV_Pic_Win32();
    QV_API ~QV_Pic_Win32() override;

    // Replaces the bitmap with a new DIB section of the given size. A picture whose section
    // cannot be made is left without pixels.
    void resize(int32_t width, int32_t height) override;
};

// The picture that windows and widgets embed.
template <class TPix>
class QV_Pic : public QV_Pic_Win32<TPix> {};

extern template class QV_Pic_Win32<QV_Pix_A32>;
