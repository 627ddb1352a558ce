// A small DLL that the rig's smoke test loads with LoadLibrary: it tells whether
// the loader ran DllMain and the C++ runtime ran its constructors.
#include <windows.h>

namespace {
int g_state = 0;

struct MarkConstructed {
  MarkConstructed() { g_state |= 2; }
};
MarkConstructed g_mark;
}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_state |= 1;
  return TRUE;
}

// Exported through rig_probe.def (also as qv_rig_probe_alias).
extern "C" int qv_rig_probe_add(int a, int b) { return a + b + 1000; }
extern "C" int qv_rig_probe_state() { return g_state; }
