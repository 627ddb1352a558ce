#pragma once
// Who the plug-in says it is. The maker's web address is set here and nowhere else: the
// vendor string, the product string and so the preset file header follow from it.
#include <cstdint>

#include "vorn_version.h"

#define VORN_MAKER_ADDRESS "www.vornaudio.net"
#define VORN_EFFECT_NAME "3-rd order Butterworth high-pass"

constexpr char QV_maker_address[] = VORN_MAKER_ADDRESS;
constexpr char QV_effect_name[] = VORN_EFFECT_NAME;
constexpr char QV_vendor_string[] = VORN_MAKER_ADDRESS;
constexpr char QV_product_string[] = VORN_MAKER_ADDRESS " " VORN_EFFECT_NAME;
constexpr char QV_program_name[] = "Default program";

// Bytes 'd' 'b' '2' '4' in memory order.
constexpr int32_t QV_unique_id = 0x34326264;
// 1000 for 1.0.0, as hosts show it.
constexpr int32_t QV_vendor_version = VORN_VERSION_MAJOR * 1000 + VORN_VERSION_MINOR * 100 + VORN_VERSION_PATCH;

// Hosts hold the product string in 64 bytes.
static_assert(sizeof QV_product_string < 64, "the product string must stay below 64 characters");
