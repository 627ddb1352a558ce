#include "platform/resource.h"

// Replaced by the art generator's output.
const QV_resource_entry QV_builtin_resources[] = {{nullptr, nullptr, 0}};
