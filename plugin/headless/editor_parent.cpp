#include "plugin/main_vst_editor.h"

// Headless windows have a fixed size and no place on a screen: nothing to move or size.
void QV_fit_editor_parent(void*, int, int) {}
