#pragma once
// Preset files ("*.vorn"): the product string with its terminating zero, then the state
// as a 32-bit integer and the knob value as a 32-bit float, both little-endian.
#include <cstddef>

#include "plugin/identity.h"

constexpr size_t QV_preset_header_length = sizeof QV_product_string;
constexpr size_t QV_preset_file_length = QV_preset_header_length + 8;

// Shows a preset failure in a modal box captioned "Error" with no owner.
void QV_show_preset_error(const char* message);

#if !defined(_WIN32)
// Headless builds print the message to standard error and hand it to this sink, so tests
// can see it; null restores standard error only.
typedef void (*QV_preset_error_sink)(const char* message);
QV_preset_error_sink QV_set_preset_error_sink(QV_preset_error_sink sink);
#endif
