// The executable's entry point: the standalone host. The same file is a VST 2 plug-in
// through the exports of plugin/vorn.def.
#include <windows.h>

#include "host/host.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    return runHost(instance);
}
