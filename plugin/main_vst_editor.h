#pragma once
// The adapter's editor: the application's framework window shown in the host's window.
// Everything here runs on the editor's thread: the host's effEditOpen, effEditClose and
// effEditIdle, and the window's own messages.
#include "vst2/aeffeditor.h"

class QV_Main_Vst;
class QV_Main_Vst_Window;

class QV_Main_Vst_Editor : public AEffEditor {
public:
    QV_Main_Vst_Window* window;  // owned
    QV_Main_Vst* vst;

    // Creates the window with the application's editor size.
    explicit QV_Main_Vst_Editor(QV_Main_Vst* effect);
    ~QV_Main_Vst_Editor() override;

    bool getRect(ERect** rect) override;
    // Opening again without a close first moves the editor to the new parent.
    bool open(void* parent) override;
    void close() override;
    // The widgets follow what the host changed since.
    void idle() override;
};

// Moves and sizes the host's window to hold the editor: at the left and top of its normal
// position, with the editor's size, on top of its z-order. Nothing to do headless.
void QV_fit_editor_parent(void* parent, int width, int height);
