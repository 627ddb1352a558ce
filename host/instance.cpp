/*
 * Closes a channel's plug-in when the channel goes and writes the numbered text its menu item
 * shows.
 */
#include "host/instance.h"

#include <cstdio>

Instance::~Instance()
{
    if (effect) effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    effect = nullptr;
}

void Instance::relabel(int position, const char* inputName)
{
    std::snprintf(label, sizeof label, "%d. %s", position, inputName ? inputName : "Unconnected");
}
