// Smoke test of the Wine rig: a real window is created and painted, its pixels
// are read back through device contexts, mouse messages arrive, a DLL of this
// tree loads and its exports run, Tahoma is the real font, threads run and the
// source tree is reachable.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Paints a small window in known colours and compares what two ways of reading it back return,
// then feeds it tagged mouse messages and checks them on arrival. The window procedure records
// into globals that SetUp clears before it creates each window, so the window tests do not see
// each other's messages or paint counts. The remaining tests need no window of their own and
// compare with fixed answers: results of DLL exports, the name data inside a font, a total reached
// by four threads, and paths that must or must not open.
constexpr int kW = 96;
constexpr int kH = 64;

struct Patch {
  RECT r;
  COLORREF c;
};
// The patches cover the 96 by 64 window without gap or overlap, so each pixel has one expected
// colour. The last has three different components, which shows up any swapped channels.
const Patch kPatches[] = {
    {{0, 0, 32, 32}, RGB(255, 0, 0)},
    {{32, 0, 64, 32}, RGB(0, 255, 0)},
    {{64, 0, 96, 32}, RGB(0, 0, 255)},
    {{0, 32, 96, 64}, RGB(10, 200, 30)},
};

struct Received {
  UINT msg;
  int x, y;
  WPARAM w;
};
// Filled by the window procedure, which has no test object at hand. The window and the tests share
// one thread, so no lock is needed.
std::vector<Received> g_received;
int g_paints = 0;

void PaintPatches(HDC dc) {
  for (const auto& p : kPatches) {
    HBRUSH b = CreateSolidBrush(p.c);
    FillRect(dc, &p.r, b);
    DeleteObject(b);
  }
}

LRESULT CALLBACK RigWndProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint also marks the window as up to date. Without it WM_PAINT would keep coming and
      // Pump would not end.
      HDC dc = BeginPaint(h, &ps);
      PaintPatches(dc);
      EndPaint(h, &ps);
      ++g_paints;
      return 0;
    }
    // Here the caller supplies the device context in wParam, so there is no BeginPaint, and
    // g_paints is left alone.
    case WM_PRINTCLIENT:
      PaintPatches(reinterpret_cast<HDC>(w));
      return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
      // The casts to short keep the sign: an x of -1 arrives as 65535 in the low word and becomes
      // -1 again.
      g_received.push_back({m, static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l)), w});
      return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

class RigWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    g_received.clear();
    g_paints = 0;
    WNDCLASSA wc{};
    wc.lpfnWndProc = RigWndProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "QvRigWindow";
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    RegisterClassA(&wc);  // already registered by an earlier test: fine
    hwnd_ = CreateWindowExA(0, "QvRigWindow", "rig", WS_POPUP | WS_VISIBLE, 0, 0, kW, kH,
                            nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(hwnd_, nullptr) << "CreateWindowEx failed, error " << GetLastError();
    // Has the first WM_PAINT handled at once instead of when the queue runs empty.
    UpdateWindow(hwnd_);
  }
  void TearDown() override {
    // TearDown runs even after SetUp has failed, when there may be no window.
    if (hwnd_) DestroyWindow(hwnd_);
  }
  static void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  HWND hwnd_ = nullptr;
};

// The window's client area through a DC into a top-down 32-bit DIB section,
// by BitBlt from the window DC or by PrintWindow.
std::vector<uint32_t> ReadBack(HWND hwnd, bool print_window) {
  HDC wdc = GetDC(hwnd);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = kW;
  // The negative height puts the top row first, so pixel (x, y) is found at y * kW + x.
  bi.bmiHeader.biHeight = -kH;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(wdc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  // Stays empty if the bitmap cannot be made, which the caller notices by the size.
  std::vector<uint32_t> px;
  if (dib && bits) {
    HDC mdc = CreateCompatibleDC(wdc);
    HGDIOBJ old = SelectObject(mdc, dib);
    // The filler is none of the patch colours, so a copy that draws nothing cannot pass for a
    // painted window.
    std::memset(bits, 0x5a, kW * kH * 4);
    if (print_window)
      PrintWindow(hwnd, mdc, PW_CLIENTONLY);
    else
      BitBlt(mdc, 0, 0, kW, kH, wdc, 0, 0, SRCCOPY);
    // Makes GDI finish any batched drawing before the memory is read directly.
    GdiFlush();
    const auto* p = static_cast<const uint32_t*>(bits);
    px.assign(p, p + kW * kH);
    // The bitmap must be out of the device context before it can be deleted.
    SelectObject(mdc, old);
    DeleteDC(mdc);
    DeleteObject(dib);
  }
  ReleaseDC(hwnd, wdc);
  return px;
}

// A COLORREF as the 32-bit word of a blue-green-red DIB pixel.
uint32_t DibWord(COLORREF c) {
  // A COLORREF has red in its lowest byte, the DIB word has blue there. RGB(10, 200, 30) is
  // 0x1EC80A as a COLORREF and becomes 0x0AC81E.
  return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}

TEST_F(RigWindow, PaintedPixelsReadBackThroughDeviceContexts) {
  Pump();
  EXPECT_GE(g_paints, 1);
  for (bool print_window : {false, true}) {
    SCOPED_TRACE(print_window ? "PrintWindow" : "GetDC + BitBlt");
    const auto px = ReadBack(hwnd_, print_window);
    ASSERT_EQ(px.size(), size_t(kW * kH));
    for (const auto& p : kPatches) {
      // The right and bottom edges of a RECT lie outside it, hence the -1. The second patch is
      // probed at (32, 0), (63, 31) and (48, 16), so a picture shifted by one pixel shows at a
      // corner.
      const POINT probes[] = {{p.r.left, p.r.top},
                              {p.r.right - 1, p.r.bottom - 1},
                              {(p.r.left + p.r.right) / 2, (p.r.top + p.r.bottom) / 2}};
      for (const auto& q : probes)
        EXPECT_EQ(px[q.y * kW + q.x] & 0xffffffu, DibWord(p.c)) << "pixel " << q.x << "," << q.y;
    }
  }
}

TEST_F(RigWindow, PostedAndSentMouseMessagesArrive) {
  const Received sent[] = {
      {WM_MOUSEMOVE, 5, 6, 0},
      {WM_LBUTTONDOWN, 10, 20, MK_LBUTTON},
      {WM_MOUSEMOVE, 11, 21, MK_LBUTTON},
      {WM_LBUTTONUP, 12, 22, 0},
      {WM_RBUTTONDOWN, 95, 63, MK_RBUTTON},
  };
  // Each message carries a tag in the high word of wParam: messages that Wine
  // makes up itself (a pointer move when a window appears) are left out.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "PostMessage" : "SendMessage");
    // Messages still waiting are handled before the record is cleared, so they cannot land in this
    // pass.
    Pump();
    g_received.clear();
    for (size_t i = 0; i < std::size(sent); ++i) {
      // Counting the tags from 1 keeps the first one from being zero. The low word still holds the
      // key flags: the second message, with MK_LBUTTON, carries 0x20001.
      const WPARAM w = sent[i].w | ((i + 1) << 16);
      const LPARAM l = MAKELPARAM(sent[i].x, sent[i].y);
      if (pass == 0)
        ASSERT_TRUE(PostMessageA(hwnd_, sent[i].msg, w, l));
      else
        SendMessageA(hwnd_, sent[i].msg, w, l);
    }
    // Needed for the posted messages, while the sent ones have been handled by the time
    // SendMessageA returns.
    Pump();
    std::vector<Received> tagged;
    for (const auto& r : g_received)
      if (r.w >> 16) tagged.push_back(r);
    ASSERT_EQ(tagged.size(), std::size(sent));
    // Comparing by position also checks that the messages kept their order.
    for (size_t i = 0; i < std::size(sent); ++i) {
      EXPECT_EQ(tagged[i].msg, sent[i].msg) << "message " << i;
      EXPECT_EQ(tagged[i].x, sent[i].x) << "message " << i;
      EXPECT_EQ(tagged[i].y, sent[i].y) << "message " << i;
      EXPECT_EQ(tagged[i].w, sent[i].w | ((i + 1) << 16)) << "message " << i;
    }
  }
}

// Cuts the running program's path before its last separator, so the DLL is looked for beside the
// program whatever the current directory is.
std::string ExeDir() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s(path);
  return s.substr(0, s.find_last_of("\\/"));
}

// GetProcAddress as a plain function pointer, to be cast to the real type.
using Plain = void (*)();
Plain Proc(HMODULE dll, const char* name) {
  return reinterpret_cast<Plain>(GetProcAddress(dll, name));
}

TEST(RigDll, LoadsAndCallsExports) {
  const std::string path = ExeDir() + "\\" + QV_RIG_PROBE_DLL;
  HMODULE dll = LoadLibraryA(path.c_str());
  ASSERT_NE(dll, nullptr) << path << ": error " << GetLastError();
  using Add = int (*)(int, int);
  using State = int (*)();
  auto state = reinterpret_cast<State>(Proc(dll, "qv_rig_probe_state"));
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state(), 3) << "bit 0: DllMain ran, bit 1: constructors ran";
  // The exported function adds 1000, so 2 and 3 must give 1005, which plain addition would not.
  // The alias has to reach the same code: 40 + 2 + 1000 = 1042.
  const struct {
    const char* name;
    int a, b, sum;
  } cases[] = {
      {"qv_rig_probe_add", 2, 3, 1005},
      {"qv_rig_probe_add", -1000, 0, 0},
      {"qv_rig_probe_alias", 40, 2, 1042},
  };
  for (const auto& c : cases) {
    auto add = reinterpret_cast<Add>(Proc(dll, c.name));
    ASSERT_NE(add, nullptr) << c.name;
    EXPECT_EQ(add(c.a, c.b), c.sum) << c.name;
  }
  EXPECT_EQ(GetProcAddress(dll, "no_such_export"), nullptr);
  EXPECT_TRUE(FreeLibrary(dll));
  // Freeing the only reference must unload the DLL. The function pointers taken above are dead
  // from then on.
  EXPECT_EQ(GetModuleHandleA(QV_RIG_PROBE_DLL), nullptr);
}

// The real Tahoma (its 'name' table says so), not a metric-compatible stand-in.
TEST(RigFonts, TahomaIsTheRealFont) {
  // Nothing is drawn; the context only carries the font that is asked about.
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  for (int weight : {FW_NORMAL, FW_BOLD}) {
    // A negative height asks for 11 units of character height instead of cell height.
    HFONT font = CreateFontA(-11, 0, 0, 0, weight, FALSE, FALSE, FALSE, ANSI_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY,
                             DEFAULT_PITCH, "Tahoma");
    ASSERT_NE(font, nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    char face[LF_FACESIZE] = {};
    GetTextFaceA(dc, LF_FACESIZE, face);
    EXPECT_STREQ(face, "Tahoma");
    // The first letter of the tag goes in the lowest byte, the order in which GetFontData takes
    // it.
    const DWORD name_tag = 'n' | ('a' << 8) | ('m' << 16) | (DWORD('e') << 24);
    // Without a buffer the call returns the size of the table, or GDI_ERROR if the font has none.
    const DWORD size = GetFontData(dc, name_tag, 0, nullptr, 0);
    ASSERT_NE(size, GDI_ERROR) << "weight " << weight;
    std::vector<char> table(size);
    GetFontData(dc, name_tag, 0, table.data(), size);
    // A name table can hold text as two-byte characters, high byte first, or as single bytes, so
    // both forms are searched for.
    const char tahoma16[] = {0, 'T', 0, 'a', 0, 'h', 0, 'o', 0, 'm', 0, 'a'};
    const bool found = std::search(table.begin(), table.end(), std::begin(tahoma16),
                                   std::end(tahoma16)) != table.end() ||
                       std::search(table.begin(), table.end(), "Tahoma", "Tahoma" + 6) !=
                           table.end();
    EXPECT_TRUE(found) << "weight " << weight;
    SelectObject(dc, old);
    DeleteObject(font);
  }
  DeleteDC(dc);
}

TEST(RigRuntime, StdThreadAndMutex) {
  std::mutex m;
  long total = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        // Without the lock, two threads could read the same total and one increment would be lost.
        std::lock_guard<std::mutex> lock(m);
        ++total;
      }
    });
  // The threads use m and total by reference, so they must end before total is read and before
  // both go out of scope.
  for (auto& t : threads) t.join();
  EXPECT_EQ(total, 4000);
}

TEST(RigRuntime, SourceTreeIsReachable) {
  // Both kinds of slash have to work. The missing file guards against an fopen that succeeds for
  // any path.
  const struct {
    std::string path;
    bool exists;
  } cases[] = {
      {std::string(QV_SOURCE_DIR) + "/CMakeLists.txt", true},
      {std::string(QV_SOURCE_DIR) + "\\cmake\\QvTesting.cmake", true},
      {std::string(QV_SOURCE_DIR) + "/no/such/file", false},
      {std::string(QV_TEST_BINARY_DIR) + "/CTestTestfile.cmake", true},
  };
  for (const auto& c : cases) {
    std::FILE* f = std::fopen(c.path.c_str(), "rb");
    EXPECT_EQ(f != nullptr, c.exists) << c.path;
    if (f) std::fclose(f);
  }
}

}  // namespace
