#pragma once
#include "qv/gfx/vid.h"
#include "qv/gfx/wid/base.h"

// A plain callback given with -com; it gets the -dat pointer.
typedef void (*QV_widget_callback)(void* data);

// Two-state button showing frame 0 (off) or 1 (on) of a "QVVF" picture. A press toggles
// it, or, when a variable is bound (-var), asks the variable's owner to set it (-val).
class QV_Wid_Butt : public QV_Wid {
public:
    QV_Vid picture;
    bool value = false;
    int32_t shownFrame = 0;
    QV_widget_callback callback = nullptr;
    void* data = nullptr;
    const char* resourceName = nullptr;
    QV_value* variable = nullptr;

    void draw(QV_Pic<QV_Pix_A32>* destination, int32_t dx, int32_t dy, const QV_rect& rect) override;
    void update() override;
    void mouseDown(int32_t x, int32_t y) override;
    bool hitTest(int32_t x, int32_t y) override;

    // Stores a different value, redraws and calls the callback; an equal value does nothing.
    void setValue(bool newValue);

    static QV_value m_res(QV_Wid_Butt* self, QV_value arg);
    static QV_value m_com(QV_Wid_Butt* self, QV_value arg);
    static QV_value m_var(QV_Wid_Butt* self, QV_value arg);
    static QV_value m_val(QV_Wid_Butt* self, QV_value arg);
    static QV_value m_dat(QV_Wid_Butt* self, QV_value arg);
};

QV_API extern const QV_option QV_Wid_Butt_options[];

// Maps the "DATA" resource of the given name onto a multi-frame picture; a missing or
// malformed resource is reported and leaves the picture as it was.
void QV_map_frames(QV_Vid& picture, const char* name);

// True when pixel (x, y) of the frame is at least half opaque.
bool QV_frame_hit(const QV_Vid& picture, int32_t frame, int32_t x, int32_t y);

// Reads an argument that names an object (a function, a value, any pointer): null unless
// it is an object or the number 0.
void* QV_object_argument(const QV_value& arg);

// Reads an argument that hands over a pointer the framework follows but cannot check (the
// callback, the bound value): an object that is none of the framework's own things
// (objects, windows, meter lines: never a function or a value), or 0 for none. Anything
// else is refused: the result is current.
void* QV_foreign_argument(const QV_value& arg, void* current);
QV_widget_callback QV_callback_argument(const QV_value& arg, QV_widget_callback current);
