#pragma once
// Every picture of the editor and the program icon, painted from code. Each painter is
// deterministic: the same build gives the same bytes, so the committed resources can be checked
// against a fresh run.
#include <string>
#include <vector>

#include "tools/artgen/picture_formats.h"

namespace artgen {

// Panel: the tiled background, the raised outer frame, the recessed control group.
Picture paintBackground();           // BGND 63×63
Picture paintRecessFill();           // GMM 128×128
// The eight 10×10 pieces of a frame in the order top-left, top, top-right, left, right,
// bottom-left, bottom, bottom-right.
std::vector<Picture> paintOuterFrame();    // ALT AMT ART ALM ARM ALB AMB ARB
std::vector<Picture> paintRecessFrame();   // GLT GMT GRT GLM GRM GLB GMB GRB

Picture paintBanner();               // BANNER 160×30

std::vector<Picture> paintPowerButton();               // BUT 40×24, off and on
std::vector<Picture> paintLabelButton(const std::string& label);  // LOAD, SAVE, PEEK 40×24

std::vector<Picture> paintKnob(int size, int frames);  // BIG 64×64×265, KNOB 32×32×100
std::vector<Picture> paintSlider();                    // TUNE 120×24×100

Picture paintColumnScale();          // I41X89
Picture paintRowScale();             // I91X17

std::vector<Picture> paintIcon();    // 48, 32, 24 and 16 pixels

Picture pictureOf(const class Canvas& canvas);

}  // namespace artgen
