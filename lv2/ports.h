#pragma once
// The LV2 plug-in's ports, in index order, and the cutoff port's relation to the knob.
#include <cstdint>

enum QV_Lv2_Port : uint32_t {
    QV_LV2_IN,
    QV_LV2_OUT_L,
    QV_LV2_OUT_R,
    QV_LV2_FILTER,
    QV_LV2_CUTOFF,
    QV_LV2_PORTS
};

// The cutoff port is in hertz, the frequency parameter is a knob position: the cutoff of a
// knob position v is mn + (mx − mn)·((v − mn)/(mx − mn))² (the frequency parameter's
// mapping), so the host value (knob travel, 0..1) of a cutoff is the square root of
// (cutoff − mn)/(mx − mn), clamped to 0..1.
float QV_lv2_travel_of_cutoff(float cutoff, float mn, float mx);
