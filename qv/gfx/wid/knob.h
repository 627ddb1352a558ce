#pragma once
#include "qv/gfx/vid.h"
#include "qv/gfx/wid/base.h"
#include "qv/gfx/wid/butt.h"

// Rotary knob over the frames of a "QVVF" picture: dragging right or up advances one frame
// per pixel, and the value runs linearly from minimum (frame 0) to maximum (last frame).
class QV_Wid_Knob : public QV_Wid {
public:
    QV_Vid picture;
    int32_t anchorX = 0;
    int32_t anchorY = 0;
    int32_t anchorFrame = 0;
    float minimum = 0.0f;
    float maximum = 100.0f;
    int32_t frame = 0;
    QV_widget_callback callback = nullptr;
    void* data = nullptr;
    const char* resourceName = nullptr;  // a knob without it ignores values
    QV_value* variable = nullptr;

    void draw(QV_Pic<QV_Pix_A32>* destination, int32_t dx, int32_t dy, const QV_rect& rect) override;
    // Redraws and calls the callback, but only while attached and showing a real frame.
    void update() override;
    void mouseDown(int32_t x, int32_t y) override;
    void mouseMove(int32_t x, int32_t y) override;
    bool hitTest(int32_t x, int32_t y) override;

    // The value of frame f: minimum + f / (frames − 1) · (maximum − minimum).
    float valueOf(int32_t f) const;
    // The frame of value v, truncated towards zero and not clamped; the frame whose value
    // v is (after rounding to a 32-bit real) is always found.
    int32_t frameOf(float v) const;
    // Moves to the frame of v when a picture is set; returns the value now shown.
    float setValue(float v);

    static QV_value m_res(QV_Wid_Knob* self, QV_value arg);
    static QV_value m_com(QV_Wid_Knob* self, QV_value arg);
    static QV_value m_val(QV_Wid_Knob* self, QV_value arg);
    static QV_value m_dat(QV_Wid_Knob* self, QV_value arg);
    static QV_value m_mn(QV_Wid_Knob* self, QV_value arg);
    static QV_value m_mx(QV_Wid_Knob* self, QV_value arg);
    static QV_value m_var(QV_Wid_Knob* self, QV_value arg);
};

QV_API extern const QV_option QV_Wid_Knob_options[];
