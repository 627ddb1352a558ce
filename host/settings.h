#pragma once
// The standalone host's settings.
#include "plugin/identity.h"

// The online documentation that Help opens.
constexpr char kDocumentationAddress[] = "https://" VORN_MAKER_ADDRESS "/vorn/help/";

// The Mode menu's only item when the driver finds no sound device.
constexpr char kNoSoundDeviceText[] = "No sound device";
