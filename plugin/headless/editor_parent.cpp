#include "plugin/main_vst_editor.h"

// A headless parent is a picture the test made to the editor's size already.
void QV_fit_editor_parent(void*, int, int) {}
