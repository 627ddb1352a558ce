#pragma once
// A stand-in for the editor window, composed from the generated resource bytes the way the
// framework composes it: widgets in attach order, each picture blended with the divisor 256,
// pictures repeated over their rectangles, the hover widget highlighted and disabled widgets
// dimmed. Used to judge the artwork at 1:1; it is no part of the product.
#include <map>
#include <string>
#include <vector>

#include "tools/artgen/picture_formats.h"

namespace artgen {

struct EditorState {
    bool on = true;          // filter state: the button lit, the cutoff controls enabled
    int knobFrame = 39;      // 1500 knob units on the 265-frame knob
    const char* valueText = "239 Hz";
    enum Hover { None, Button, Knob } hover = None;
};

// Resources by name (upper case). The texts are drawn with FreeType from Wine's fonts
// (Tahoma, and the system font for the label without a face); a missing font leaves its
// text widgets empty.
Picture composeEditor(const std::map<std::string, std::vector<uint8_t>>& resources, const EditorState& state);

// Pictures side by side on a dark ground, `gap` pixels apart.
Picture sideBySide(const std::vector<Picture>& pictures, int gap);
// Every pixel repeated `factor` times in both directions.
Picture enlarged(const Picture& p, int factor);

}  // namespace artgen
