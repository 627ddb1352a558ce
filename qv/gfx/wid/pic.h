#pragma once
#include "qv/gfx/wid/base.h"

// Shows a "QVIF" picture resource, repeated to fill the widget's rectangle.
class QV_Wid_Pic : public QV_Wid {
public:
    QV_Pic<QV_Pix_A32> picture;
    const char* resourceName = nullptr;

    void draw(QV_Pic<QV_Pix_A32>* destination, int32_t dx, int32_t dy, const QV_rect& rect) override;

    // Keeps the name, maps the "DATA" resource of that name (a missing or malformed one is
    // reported and changes nothing) and gives a widget of size 0 the picture's size.
    static QV_value m_res(QV_Wid_Pic* self, QV_value arg);
};

QV_API extern const QV_option QV_Wid_Pic_options[];
