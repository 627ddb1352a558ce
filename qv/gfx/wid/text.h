#pragma once
#include "qv/gfx/wid/pic.h"

struct HFONT__;

// The settings of a one-line text widget. The strings given to -text and -font are kept by
// pointer and must stay valid while the widget uses them.
class QV_Wid_Text_Base : public QV_Wid_Pic {
public:
    const char* text = "test string";
    int32_t colour = 0x00FFFFFF;  // COLORREF 0x00BBGGRR
    int32_t background = 0;
    const char* face = nullptr;
    int32_t size = 0;        // character height in pixels
    int32_t alignment = 0;   // 0 centred, negative left, positive right
    bool bold = false;

    // Called when the face, size or weight changed.
    virtual void fontChanged();

    static QV_value m_text(QV_Wid_Text_Base* self, QV_value arg);
    static QV_value m_color(QV_Wid_Text_Base* self, QV_value arg);
    static QV_value m_font(QV_Wid_Text_Base* self, QV_value arg);
    static QV_value m_size(QV_Wid_Text_Base* self, QV_value arg);
    static QV_value m_horz(QV_Wid_Text_Base* self, QV_value arg);
    static QV_value m_bold(QV_Wid_Text_Base* self, QV_value arg);
};

// Renders the text into the widget's own picture, then makes every pixel that nothing was
// drawn on transparent. Renders only while attached; a changed text pointer is rendered at
// the next draw, new characters in the same buffer only after render and update.
class QV_Wid_Text_Win32 : public QV_Wid_Text_Base {
public:
    const char* lastText = nullptr;
    HFONT__* font = nullptr;

    ~QV_Wid_Text_Win32() override;

    void draw(QV_Pic<QV_Pix_A32>* destination, int32_t dx, int32_t dy, const QV_rect& rect) override;
    void render() override;
    // Makes the font once both a face and a size are known; a failure keeps the old one.
    void fontChanged() override;
};

// The text widget that commands create.
class QV_Wid_Text : public QV_Wid_Text_Win32 {};

QV_API extern const QV_option QV_Wid_Text_options[];
