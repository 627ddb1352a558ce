#pragma once
// One channel of the standalone host: a plug-in instance, the input that feeds it and the
// text of its item in the Channel menu.
#include "vst2/aeffect.h"

class Instance {
public:
    AEffect* effect = nullptr;  // from the plug-in entry point
    int input = -1;             // index into the host's input table, -1 when unconnected
    char label[64] = "";        // "%d. %s": 1-based position, input name or "Unconnected"

    Instance() = default;
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;
    // Closes the plug-in (effClose), which deletes it.
    ~Instance();

    // position is 1-based; a null name labels the channel "Unconnected".
    void relabel(int position, const char* inputName);
};
