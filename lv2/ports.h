#pragma once
// The LV2 plug-in's ports, in index order (the order of vorn.ttl).
#include <cstdint>

enum QV_Lv2_Port : uint32_t {
    QV_LV2_IN,
    QV_LV2_OUT_L,
    QV_LV2_OUT_R,
    QV_LV2_FILTER,
    QV_LV2_CUTOFF,
    QV_LV2_PORTS
};
