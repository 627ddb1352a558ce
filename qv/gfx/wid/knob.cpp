/*
 * Implements a knob whose position is a frame number; the value is computed from it and not
 * stored. setValue converts a value to a frame and back, so results snap to the steps the picture
 * offers. Dragging counts pixels from an anchor set by mouseDown, then either updates the knob
 * directly or passes the new value to the bound variable. In the second case the redraw comes when
 * the owner answers through setValue.
 */
#include "qv/gfx/wid/knob.h"

#include <cmath>

#include "qv/gfx/win/win.h"

namespace {

// Converting a double outside the int32 range is undefined behaviour, so such values are held at
// the ends and NaN becomes 0.
int32_t saturate(double v)
{
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace

void QV_Wid_Knob::draw(QV_Pic<QV_Pix_A32>* destination, int32_t dx, int32_t dy, const QV_rect& rect)
{
    picture.drawFrame(frame, *destination, dx, dy, rect);
}

void QV_Wid_Knob::update()
{
    // frameOf does not clamp, so frame can lie outside the picture; then there is neither a redraw
    // nor a callback.
    if (!window || !resourceName || frame < 0 || frame >= picture.frameCount) return;
    render();
    window->redraw(QV_widget_rect(this));
    if (callback) callback(data);
}

float QV_Wid_Knob::valueOf(int32_t f) const
{
    // A single frame spans nothing: it shows the minimum.
    const long double steps = picture.frameCount > 1 ? picture.frameCount - 1 : 1;
    // With 128 frames over 0..100, frame 63 gives 63 / 127 * 100, about 49.61.
    return static_cast<float>(minimum + (f / steps) * (static_cast<long double>(maximum) - minimum));
}

int32_t QV_Wid_Knob::frameOf(float v) const
{
    // An empty range would divide by zero below.
    if (maximum == minimum) return 0;
    const double t = static_cast<double>(picture.frameCount - 1) * (static_cast<double>(v) - minimum) /
                     (static_cast<double>(maximum) - minimum);
    const int32_t f = saturate(t);
    // A value stepped to a frame and rounded to a 32-bit real can lie just below that
    // frame's exact position; truncation alone would then land one frame short.
    if (f < INT32_MAX && valueOf(f + 1) == v) return f + 1;
    return f;
}

float QV_Wid_Knob::setValue(float v)
{
    if (resourceName) {
        frame = frameOf(v);
        update();
    }
    // Returns the snapped value: with 128 frames over 0..100, 50 falls at 63.5, is cut to frame 63
    // and comes back as about 49.61. Without a resource name the frame stays and its value is
    // returned.
    return valueOf(frame);
}

void QV_Wid_Knob::mouseDown(int32_t x, int32_t y)
{
    anchorX = x;
    anchorY = y;
    anchorFrame = frame;
}

void QV_Wid_Knob::mouseMove(int32_t x, int32_t y)
{
    // y grows downwards, so it is subtracted to make upward motion count as positive. From frame
    // 40 at (10, 10), moving to (15, 7) gives 40 + 5 + 3 = 48. The 64-bit sum keeps extreme
    // coordinates from overflowing.
    const int64_t f = static_cast<int64_t>(anchorFrame) + (static_cast<int64_t>(x) - anchorX) -
                      (static_cast<int64_t>(y) - anchorY);
    if (f < 0 || f >= picture.frameCount) {
        // Re-anchor at the end, so turning back moves the knob at once.
        anchorX = x;
        anchorY = y;
        // An empty picture gets frame 0, since frameCount - 1 would be -1.
        frame = f < 0 || picture.frameCount == 0 ? 0 : picture.frameCount - 1;
        anchorFrame = frame;
    } else {
        frame = static_cast<int32_t>(f);
    }
    // frame has already moved here. If the owner sends the same value back, frameOf's rounding
    // step finds this frame again, so the knob does not slip by one.
    if (variable) {
        // The owner of the variable answers with -val, which redraws the knob.
        variable->value.f = valueOf(frame);
        variable->kind = QV_KIND_REAL;
        variable->length = -1;
        variable->changed(data);
        return;
    }
    update();
}

bool QV_Wid_Knob::hitTest(int32_t x, int32_t y)
{
    return QV_frame_hit(picture, frame, x, y);
}

QV_value QV_Wid_Knob::m_res(QV_Wid_Knob* self, QV_value arg)
{
    if (arg.kind == QV_KIND_TEXT) {
        self->resourceName = arg.value.s;
        QV_map_frames(self->picture, self->resourceName);
    }
    return QV_value::ofText(self->resourceName);
}

QV_value QV_Wid_Knob::m_com(QV_Wid_Knob* self, QV_value arg)
{
    if (arg.given()) self->callback = QV_callback_argument(arg, self->callback);
    return QV_value::ofObject(reinterpret_cast<void*>(self->callback));
}

QV_value QV_Wid_Knob::m_val(QV_Wid_Knob* self, QV_value arg)
{
    if (arg.given()) return QV_value::ofReal(self->setValue(arg.toReal()));
    return QV_value::ofReal(self->valueOf(self->frame));
}

QV_value QV_Wid_Knob::m_dat(QV_Wid_Knob* self, QV_value arg)
{
    if (arg.given()) self->data = QV_object_argument(arg);
    return QV_value::ofObject(self->data);
}

QV_value QV_Wid_Knob::m_mn(QV_Wid_Knob* self, QV_value arg)
{
    if (arg.given()) {
        // Read before the limit changes, because the same frame means another value afterwards.
        // With 101 frames over 0..100 at 50, a minimum of -100 moves the knob from frame 50 to 75.
        // Before a resource name is set the frame stays, so the value shifts instead.
        const float kept = self->valueOf(self->frame);
        self->minimum = arg.toReal();
        self->setValue(kept);
    }
    return QV_value::ofReal(self->minimum);
}

QV_value QV_Wid_Knob::m_mx(QV_Wid_Knob* self, QV_value arg)
{
    if (arg.given()) {
        // Kept as in m_mn: with 101 frames over 0..100 at 50, a maximum of 200 moves the knob to
        // frame 25.
        const float kept = self->valueOf(self->frame);
        self->maximum = arg.toReal();
        self->setValue(kept);
    }
    return QV_value::ofReal(self->maximum);
}

QV_value QV_Wid_Knob::m_var(QV_Wid_Knob* self, QV_value arg)
{
    if (arg.given()) self->variable = static_cast<QV_value*>(QV_foreign_argument(arg, self->variable));
    return QV_value::ofObject(self->variable);
}

const QV_option QV_Wid_Knob_options[] = {
    QV_FACTORY(QV_Wid_Knob),
    QV_OPTION(QV_Wid_Knob, res),
    QV_OPTION(QV_Wid_Knob, com),
    QV_OPTION(QV_Wid_Knob, val),
    QV_OPTION(QV_Wid_Knob, dat),
    QV_OPTION(QV_Wid_Knob, mn),
    QV_OPTION(QV_Wid_Knob, mx),
    QV_OPTION(QV_Wid_Knob, var),
    QV_base_entry(QV_Wid_options),
};
