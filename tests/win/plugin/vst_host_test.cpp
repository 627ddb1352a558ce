// A VST 2 host of our own that loads the product as a foreign host does (LoadLibrary and
// the entry point) and drives it only through the effect record: the DLL, and the
// executable used as a plug-in.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "vst2/aeffect.h"

namespace {

// Runs every test twice, once against the DLL and once against the executable. SetUp loads the
// module and gets an effect from its entry point; the tests then send it opcodes through dispatch,
// push audio through process, and work the editor with posted mouse messages and window captures.
// The version the host claims sits in a global that hostCallback reads, so a test can change it
// and SetUp puts it back. TearDown closes the effect before it destroys the host window, and a
// test that closes the effect itself has to clear the pointer.
typedef AEffect* (*EntryPoint)(audioMasterCallback);

// A global, because the callback is a plain function with no test object at hand. Setting it to 0
// makes the entry point refuse the host.
VstIntPtr hostVersion = 2400;

// Answers 0 to every request but the version, so the plug-in has to manage with a host that offers
// no other service.
VstIntPtr hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? hostVersion : 0;
}

struct PluginFile {
    const char* label;
    const char* path;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it,
// messages would show the raw bytes of the struct.
void PrintTo(const PluginFile& file, std::ostream* out)
{
    *out << file.label;
}

const PluginFile pluginFiles[] = {{"dll", VORN_DLL_PATH}, {"exe", VORN_EXE_PATH}};

// An exported function or variable of the module, typed as the caller expects it.
template <class T>
T exported(HMODULE module, const char* name)
{
    // Going through void* lets one helper return functions and variables alike. A missing name
    // gives null, which the callers check for.
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

HMODULE loadPlugin(const char* path)
{
    // Once loaded, a module stays for the process: the executable pins itself anyway.
    return LoadLibraryA(path);
}

// Handles what is waiting on this thread and returns when the queue is empty, without blocking.
// The tests run no message loop of their own, so posted input waits until this is called.
void pump()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> bgra;

    // Rows are stored top first and without padding. The caller must keep x and y within the
    // picture, as there is no check here.
    uint32_t at(int x, int y) const { return bgra[static_cast<size_t>(y) * width + x]; }

    // Mean of the channel-wise distance from the region's average colour: how much the
    // region stands out from itself (a dimmed control has less of it).
    double contrast(int left, int top, int w, int h) const
    {
        // The first pass finds the mean of each colour byte, the second sums the distances from it
        // over all three channels. A flat region gives 0; one that is half black and half white
        // has means of 127.5 and gives 3 * 127.5 = 382.5. The region must not be empty, since both
        // passes divide by its area.
        double mean[3] = {0, 0, 0};
        for (int y = top; y < top + h; ++y)
            for (int x = left; x < left + w; ++x)
                for (int c = 0; c < 3; ++c) mean[c] += (at(x, y) >> (8 * c)) & 0xFF;
        for (double& m : mean) m /= w * h;
        double spread = 0;
        for (int y = top; y < top + h; ++y)
            for (int x = left; x < left + w; ++x)
                for (int c = 0; c < 3; ++c) spread += std::fabs(((at(x, y) >> (8 * c)) & 0xFF) - mean[c]);
        return spread / (w * h);
    }

    // Counts pixels, not channels, so a pixel that differs in all three colours counts once. The
    // mask drops the fourth byte, which carries no colour. The region must lie inside both
    // pictures.
    int differences(const Pixels& other, int left, int top, int w, int h) const
    {
        int count = 0;
        for (int y = top; y < top + h; ++y)
            for (int x = left; x < left + w; ++x) count += (at(x, y) & 0xFFFFFF) != (other.at(x, y) & 0xFFFFFF);
        return count;
    }

    void saveBitmap(const std::string& path) const
    {
        BITMAPFILEHEADER file{};
        BITMAPINFOHEADER info{};
        info.biSize = sizeof info;
        info.biWidth = width;
        // A negative height marks the rows as top-down, the order in which bgra holds them. With a
        // positive one the picture would appear upside down.
        info.biHeight = -height;
        info.biPlanes = 1;
        info.biBitCount = 32;
        info.biCompression = BI_RGB;
        file.bfType = 0x4D42;
        file.bfOffBits = sizeof file + sizeof info;
        // The pixels start after 14 + 40 = 54 bytes of headers. A capture of 210 by 236 adds
        // 198240 bytes, which makes 198294. Rows of 32-bit pixels need no padding.
        file.bfSize = file.bfOffBits + static_cast<DWORD>(bgra.size() * 4);
        // The picture is an aid for the reader of the results: if the file cannot be opened,
        // nothing is written and the test goes on.
        if (FILE* out = std::fopen(path.c_str(), "wb")) {
            std::fwrite(&file, sizeof file, 1, out);
            std::fwrite(&info, sizeof info, 1, out);
            std::fwrite(bgra.data(), 4, bgra.size(), out);
            std::fclose(out);
        }
    }
};

Pixels capture(HWND window, int width, int height)
{
    Pixels pixels;
    pixels.width = width;
    pixels.height = height;
    HDC source = GetDC(window);
    HDC memory = CreateCompatibleDC(source);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    // A DIB section gives direct access to its pixels through bits, in the same top-down layout
    // that Pixels uses.
    HBITMAP bitmap = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY);
    // GDI may hold drawing calls back in a batch, so they are flushed before the pixels are read
    // from memory.
    GdiFlush();
    const uint32_t* p = static_cast<const uint32_t*>(bits);
    // Copied while the bitmap still exists, because bits points into memory that DeleteObject
    // releases.
    pixels.bgra.assign(p, p + static_cast<size_t>(width) * height);
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, source);
    return pixels;
}

// Leaves everything to Windows. The host window starts at 320 by 320 and no code here resizes it,
// so the 210 by 236 client area that the editor test finds is the plug-in's doing.
LRESULT CALLBACK hostWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND createHostWindow()
{
    // A class name can be registered once per process, while a new window is made for each editor
    // test.
    static bool registered = false;
    if (!registered) {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = hostWindowProcedure;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "VornTestHost";
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        RegisterClassA(&windowClass);
        registered = true;
    }
    // A frameless top-level window: its client area is what the editor asks for.
    HWND window = CreateWindowExA(0, "VornTestHost", "host", WS_POPUP | WS_VISIBLE, 30, 40, 320,
                                  320, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    pump();
    return window;
}

// The pointers also tell TearDown what there is to clean up. GoogleTest makes a fresh fixture for
// each test, so they start as null.
class VstHost : public ::testing::TestWithParam<PluginFile> {
protected:
    HMODULE module = nullptr;
    EntryPoint entry = nullptr;
    AEffect* effect = nullptr;
    HWND hostWindow = nullptr;

    void SetUp() override
    {
        module = loadPlugin(GetParam().path);
        // A fatal failure in SetUp skips the test body, so the tests can use module, entry and
        // effect without checking them again.
        ASSERT_NE(module, nullptr) << GetParam().path << " error " << GetLastError();
        entry = exported<EntryPoint>(module, "VSTPluginMain");
        ASSERT_NE(entry, nullptr);
        // An earlier test may have left 0 here, and the entry point would then return null.
        hostVersion = 2400;
        effect = entry(hostCallback);
        ASSERT_NE(effect, nullptr);
    }

    void TearDown() override
    {
        // The effect closes while its parent window still exists. Destroying the parent first
        // would take an open editor's window away from under the effect.
        if (effect) dispatch(effClose);
        if (hostWindow) DestroyWindow(hostWindow);
        pump();
    }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f)
    {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }

    // Runs one block with the one input and two outputs that the effect announces. The outputs are
    // zeroed first, so samples of an earlier block cannot pass for new ones.
    void process(std::vector<float>& in, std::vector<float>& left, std::vector<float>& right)
    {
        left.assign(in.size(), 0.0f);
        right.assign(in.size(), 0.0f);
        float* inputs[1] = {in.data()};
        float* outputs[2] = {left.data(), right.data()};
        effect->processReplacing(effect, inputs, outputs, static_cast<VstInt32>(in.size()));
    }

    // The amplitude a steady tone keeps after the filter has settled.
    double toneGain(double hertz)
    {
        const int rate = 44100;
        // Half a second of tone, 22050 samples, handed over as a single block.
        std::vector<float> in(rate / 2), left, right;
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = static_cast<float>(0.5 * std::sin(2 * 3.14159265358979 * hertz * i / rate));
        process(in, left, right);
        double peak = 0;
        // Only the left output from sample 11025 on is measured, which leaves the filter 0.25 s to
        // settle. Dividing by the input's amplitude makes 1.0 mean unchanged: a peak of 0.45 gives
        // 0.9.
        for (size_t i = in.size() / 2; i < in.size(); ++i) peak = std::max(peak, std::fabs(double(left[i])));
        return peak / 0.5;
    }

    // Returns the first child of a new host window, or null if the effect made none. It uses
    // EXPECT because the fatal ASSERT forms work only in functions that return void.
    HWND openEditor()
    {
        hostWindow = createHostWindow();
        EXPECT_EQ(dispatch(effEditOpen, 0, 0, hostWindow), 1);
        pump();
        return FindWindowExA(hostWindow, nullptr, nullptr, nullptr);
    }

    // The message goes through the queue as real input does, and the pump has handled it by the
    // time this returns. The coordinates are relative to the client area of the window.
    void post(HWND window, UINT message, int x, int y, WPARAM keys = 0)
    {
        PostMessageA(window, message, keys, MAKELPARAM(x, y));
        pump();
    }

    std::string paramText(VstInt32 opcode, VstInt32 index)
    {
        // The buffer starts as zeros, so an opcode that writes nothing yields an empty string.
        char text[24] = {};
        dispatch(opcode, index, 0, text);
        return text;
    }
};

TEST_P(VstHost, ExportsTheEntryPointUnderEveryNameAndTheFrameworkInterface)
{
    const EntryPoint main = exported<EntryPoint>(module, "VSTPluginMain");
    // The aliases have to lead to the same address, not just to a function that behaves alike.
    for (const char* alias : {"main", "MAIN", "_VSTPluginMain"})
        EXPECT_EQ(exported<EntryPoint>(module, alias), main) << alias;
    // This name must belong to a function of its own that still yields a working effect, so it is
    // compared by address and then called.
    const EntryPoint forward = exported<EntryPoint>(module, "_MAIN");
    ASSERT_NE(forward, nullptr);
    EXPECT_NE(forward, main);
    AEffect* second = forward(hostCallback);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->magic, kEffectMagic);
    // TearDown knows only the fixture's effect, so the second one is closed here.
    second->dispatcher(second, effClose, 0, 0, nullptr, 0.0f);

    // Only the presence of these names is tested. Those that start with _Z are mangled C++ names,
    // so a changed signature or class name would fail here too.
    for (const char* name : {"QV_OK", "QV_ERROR_UNKNOWN", "QV_ERROR_COMMAND_NOT_SPACE", "QV",
                             "QV_EMPTY", "QV_specialobject", "procfreq", "QV_Rts_instances",
                             "hInstance", "_Z13QV_error_funcPKciS0_S0_S0_S0_", "_Z10QV_initallv",
                             "_ZN12QV_Soundpipe7processEv", "_ZN12QV_Win_Win324hwndEP6HWND__",
                             "_ZN11QV_Dlg_FileC1EP6QV_WinPc", "_ZN9QV_ApptplC1Ev"})
        EXPECT_NE(exported<void*>(module, name), nullptr) << name;
    // For a variable the export is its address, so one more dereference reaches the value. The
    // same holds for QV_OK below.
    const HINSTANCE* instance = exported<const HINSTANCE*>(module, "hInstance");
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(*instance, module);
    const char* const* ok = exported<const char* const*>(module, "QV_OK");
    EXPECT_STREQ(*ok, "Operation OK");
}

TEST_P(VstHost, EffectRecordAnnouncesTheProduct)
{
    EXPECT_EQ(effect->magic, kEffectMagic);
    EXPECT_EQ(effect->numPrograms, 1);
    EXPECT_EQ(effect->numParams, 2);
    EXPECT_EQ(effect->numInputs, 1);
    EXPECT_EQ(effect->numOutputs, 2);
    // Compared as a whole, so an extra flag fails as well as a missing one.
    EXPECT_EQ(effect->flags, effFlagsHasEditor | effFlagsCanReplacing);
    EXPECT_EQ(std::memcmp(&effect->uniqueID, "db24", 4), 0);
    // Where a host written from the published layout reads the id: pointer fields are 8
    // bytes on 64-bit Windows.
    const size_t idOffset = sizeof(void*) == 8 ? 112 : 0x48;
    EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(effect) + idOffset, "db24", 4), 0);
    char text[64] = {};
    EXPECT_EQ(dispatch(effGetProductString, 0, 0, text), 1);
    EXPECT_STREQ(text, "www.vornaudio.net 3-rd order Butterworth high-pass");
    EXPECT_EQ(dispatch(effGetVstVersion), 2400);
    EXPECT_FLOAT_EQ(effect->getParameter(effect, 1), 0.14829659f);
    EXPECT_EQ(paramText(effGetParamName, 1), "Frequen");
    EXPECT_EQ(paramText(effGetParamDisplay, 1), "239.48");

    // This comes last, because hostVersion stays 0 until the next SetUp.
    hostVersion = 0;
    EXPECT_EQ(entry(hostCallback), nullptr);
}

TEST_P(VstHost, FiltersTheHostsAudio)
{
    // The rate has to match the one toneGain builds its tones with, and it is set before
    // processing is switched on.
    dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    dispatch(effMainsChanged, 0, 1);
    // A high-pass filter has to take away nearly all of 60 Hz and leave 3000 Hz almost whole.
    EXPECT_LT(toneGain(60), 0.05);
    EXPECT_GT(toneGain(3000), 0.9);

    effect->setParameter(effect, 0, 0.0f);
    std::vector<float> in(1000), left, right;
    // The amplitude of 1.5 goes past full scale on purpose, so that the clamp is tested as well.
    for (size_t i = 0; i < in.size(); ++i) in[i] = 1.5f * std::sin(0.01f * i);
    process(in, left, right);  // the switch fades over this block
    process(in, left, right);
    for (size_t i = 0; i < in.size(); ++i) {
        // With the filter off, a sample is clamped to the range -1 to 1 and cut toward zero to a
        // step of 2^-30: 1.2 must come out as 1.0. The comparison is exact, so any remainder of
        // the fade would fail.
        const float x = std::max(-1.0f, std::min(1.0f, in[i]));
        const float expected = std::trunc(x * 1073741824.0f) / 1073741824.0f;
        ASSERT_EQ(left[i], expected) << i;
        ASSERT_EQ(right[i], expected) << i;
    }
}

TEST_P(VstHost, EditorShowsInTheHostWindowAndItsControlsWork)
{
    // The effect hands back a pointer to a rectangle of its own, so there is nothing to free here.
    ERect* rect = nullptr;
    ASSERT_EQ(dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right - rect->left, 210);
    EXPECT_EQ(rect->bottom - rect->top, 236);

    HWND editor = openEditor();
    ASSERT_NE(editor, nullptr);
    char className[64] = {};
    GetClassNameA(editor, className, sizeof className);
    // The class name ends in the low 32 bits of the module handle as eight hex digits, so that a
    // handle of 0x10000000 gives QVFRAMEx10000000.
    char expectedClass[64];
    std::snprintf(expectedClass, sizeof expectedClass, "QVFRAMEx%8.8X",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(module)));
    EXPECT_STREQ(className, expectedClass);
    RECT client;
    GetClientRect(hostWindow, &client);
    EXPECT_EQ(client.right, 210);
    EXPECT_EQ(client.bottom, 236);

    const Pixels before = capture(editor, 210, 236);
    before.saveBitmap(std::string(QV_TEST_BINARY_DIR) + "/editor-" + GetParam().label + ".bmp");
    const uint32_t face = GetSysColor(COLOR_BTNFACE);
    int painted = 0;
    for (uint32_t p : before.bgra) painted += (p & 0xFFFFFF) != 0 && (p & 0xFFFFFF) != face;
    // The window has 49560 pixels, so more than 44604 of them must be painted.
    EXPECT_GT(painted, 210 * 236 * 9 / 10) << "the editor left most of its window unpainted";
    EXPECT_GT(before.contrast(71, 126, 64, 64), 5.0) << "no knob";

    // Drag the knob 50 pixels up: 50 frames further.
    const int kx = 71 + 32, ky = 126 + 32;
    // MK_LBUTTON is set while the button is held and absent on release, as with a real mouse. The
    // last move takes the pointer off the knob before the next capture.
    post(editor, WM_MOUSEMOVE, kx, ky);
    post(editor, WM_LBUTTONDOWN, kx, ky, MK_LBUTTON);
    post(editor, WM_MOUSEMOVE, kx, ky - 50, MK_LBUTTON);
    post(editor, WM_LBUTTONUP, kx, ky - 50);
    post(editor, WM_MOUSEMOVE, 5, 5);
    const float dragged = effect->getParameter(effect, 1);
    // The starting value 0.14829659 times 264 is about 39.15, so the knob begins at frame 39 and
    // ends at 89. The check is therefore on whole frames, not on the start value plus a distance.
    EXPECT_NEAR(dragged, (20.0f + 89.0f / 264.0f * 9980.0f - 20.0f) / 9980.0f, 1e-5f);
    EXPECT_EQ(paramText(effGetParamDisplay, 1), "1154.23");
    const Pixels turned = capture(editor, 210, 236);
    EXPECT_GT(turned.differences(before, 71, 126, 64, 64), 50) << "the knob did not turn";
    EXPECT_GT(turned.differences(before, 71, 194, 64, 18), 10) << "the readout did not change";

    // A click on the button switches the filter off and dims the three controls.
    const int bx = 21 + 20, by = 67 + 12;
    post(editor, WM_MOUSEMOVE, bx, by);
    post(editor, WM_LBUTTONDOWN, bx, by, MK_LBUTTON);
    post(editor, WM_LBUTTONUP, bx, by);
    post(editor, WM_MOUSEMOVE, 5, 5);
    EXPECT_EQ(effect->getParameter(effect, 0), 0.0f);
    EXPECT_EQ(paramText(effGetParamDisplay, 0), "Off");
    const Pixels off = capture(editor, 210, 236);
    off.saveBitmap(std::string(QV_TEST_BINARY_DIR) + "/editor-" + GetParam().label + "-off.bmp");
    EXPECT_GT(off.differences(turned, 21, 67, 40, 24), 20) << "the button did not change";
    // Each area is compared with the capture made just before the click and must lose more than a
    // fifth of its contrast.
    EXPECT_LT(off.contrast(71, 126, 64, 64), 0.8 * turned.contrast(71, 126, 64, 64)) << "knob not dimmed";
    EXPECT_LT(off.contrast(55, 104, 96, 18), 0.8 * turned.contrast(55, 104, 96, 18)) << "label not dimmed";
    EXPECT_LT(off.contrast(71, 194, 64, 18), 0.8 * turned.contrast(71, 194, 64, 18)) << "readout not dimmed";

    dispatch(effEditClose);
    pump();
    // The editor's window must be gone while the host window is still there.
    EXPECT_EQ(FindWindowExA(hostWindow, nullptr, nullptr, nullptr), nullptr);
}

TEST_P(VstHost, SurvivesRequestsInAnyOrder)
{
    float silence[64] = {};
    float left[64], right[64];
    float* inputs[1] = {silence};
    float* outputs[2] = {left, right};
    // These calls pass if they return: the output is not looked at. The zero and negative counts
    // must not be taken as a length to process.
    effect->processReplacing(effect, inputs, outputs, 64);  // before any sample rate
    effect->processReplacing(effect, inputs, outputs, 0);
    effect->processReplacing(effect, inputs, outputs, -5);
    dispatch(effOpen);
    dispatch(effOpen);
    HWND editor = openEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(dispatch(effEditOpen, 0, 0, hostWindow), 1);  // again, without a close
    pump();
    int children = 0;
    // Walks the children in order, each search starting after the last one found. The second open
    // must not leave two editors behind.
    for (HWND w = FindWindowExA(hostWindow, nullptr, nullptr, nullptr); w;
         w = FindWindowExA(hostWindow, w, nullptr, nullptr))
        ++children;
    EXPECT_EQ(children, 1);
    // There are two parameters, so 7 and -1 name none: setting one must do no harm and reading one
    // must give 0. NaN compares false with any bound, so a plain range check can let it through.
    effect->setParameter(effect, 7, 0.5f);
    effect->setParameter(effect, 1, std::nanf(""));
    EXPECT_EQ(effect->getParameter(effect, -1), 0.0f);
    dispatch(effClose);  // with the editor open
    // Keeps TearDown from sending effClose to an effect that is already closed.
    effect = nullptr;
    pump();
    EXPECT_EQ(FindWindowExA(hostWindow, nullptr, nullptr, nullptr), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Files, VstHost, ::testing::ValuesIn(pluginFiles),
                         [](const ::testing::TestParamInfo<PluginFile>& info) {
                             // The label becomes the end of the test's name, as in
                             // Files/VstHost.FiltersTheHostsAudio/dll. GoogleTest accepts only
                             // letters, digits and underscores here.
                             return std::string(info.param.label);
                         });

}  // namespace
