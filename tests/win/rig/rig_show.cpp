// rig_show STOPFILE: shows a 200x100 window at (0,0) filled with #129ACD, prints
// "ready" once it is painted, and ends when STOPFILE exists (or after 60 s).
#include <windows.h>

#include <cstdio>

namespace {
LRESULT CALLBACK WndProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    HBRUSH b = CreateSolidBrush(RGB(0x12, 0x9a, 0xcd));
    RECT r = {0, 0, 200, 100};
    FillRect(dc, &r, b);
    DeleteObject(b);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcA(h, m, w, l);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  WNDCLASSA wc{};
  wc.lpfnWndProc = WndProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "QvRigShow";
  RegisterClassA(&wc);
  HWND h = CreateWindowExA(WS_EX_TOPMOST, "QvRigShow", "rig_show", WS_POPUP | WS_VISIBLE, 0, 0,
                           200, 100, nullptr, nullptr, wc.hInstance, nullptr);
  if (!h) return 3;
  UpdateWindow(h);
  std::printf("ready\n");
  std::fflush(stdout);
  for (int i = 0; i < 6000; ++i) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    if (GetFileAttributesA(argv[1]) != INVALID_FILE_ATTRIBUTES) break;
    Sleep(10);
  }
  DestroyWindow(h);
  return 0;
}
