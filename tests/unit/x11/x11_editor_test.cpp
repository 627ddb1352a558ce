// The native plug-in's editor in a real X server: a host of ours makes a top-level window,
// opens the editor in it through the effect record of vorn.so, reads the pixels back and
// drives the pointer with XTest.
#include <dlfcn.h>
#include <fontconfig/fontconfig.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/headless/window.h"
#include "vst2/aeffect.h"
#include "pointer.h"
#include "xvfb.h"

// Last: Xlib's macros (None, Bool, Status) would change the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

extern "C" AEffect* VSTPluginMain(audioMasterCallback audioMaster);

namespace {

constexpr int kWidth = 210, kHeight = 236;
constexpr int kLeft = 100, kTop = 80;  // the host window on the screen
// Widget rectangles of the editor's layout: the knob and the on/off button.
constexpr int kKnobX = 71 + 32, kKnobY = 126 + 32;
constexpr int kButtonX = 21 + 20, kButtonY = 67 + 12;

VstIntPtr answerVersion(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

// The edits the plug-in reports, from whatever thread it reports them on.
struct Edit {
    VstInt32 opcode;
    VstInt32 index;
    bool operator==(const Edit& other) const { return opcode == other.opcode && index == other.index; }
};
std::mutex editsLock;
std::vector<Edit> edits;

VstIntPtr recordEdits(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float)
{
    if (opcode == audioMasterBeginEdit || opcode == audioMasterAutomate ||
        opcode == audioMasterEndEdit) {
        std::lock_guard<std::mutex> hold(editsLock);
        // Runs of automation collapse to one entry: how many depends on the pointer's steps.
        if (edits.empty() || !(edits.back() == Edit{opcode, index})) edits.push_back({opcode, index});
    }
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Whether condition holds within five seconds: the editor handles the pointer on its own
// thread, which a loaded machine may run late.
template <typename Condition>
bool eventually(Condition condition)
{
    for (int i = 0; i < 250; ++i, settle(20))
        if (condition()) return true;
    return false;
}

class X11Editor : public ::testing::Test {
protected:
    PrivateXvfb server;
    Display* display = nullptr;
    Window host = 0;
    void* library = nullptr;
    AEffect* effect = nullptr;

    void SetUp() override
    {
        ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
        setenv("DISPLAY", server.display.c_str(), 1);
        display = XOpenDisplay(server.display.c_str());
        ASSERT_NE(display, nullptr);
        int event, error, major, minor;
        ASSERT_TRUE(XTestQueryExtension(display, &event, &error, &major, &minor));
        host = XCreateSimpleWindow(display, DefaultRootWindow(display), kLeft, kTop, kWidth,
                                   kHeight, 0, 0, 0x123456);
        XMapWindow(display, host);
        XSync(display, False);
        // Kept loaded, as most hosts keep plug-ins: the FreeType and fontconfig state the
        // library holds for its process stays reachable for the leak checker.
        library = dlopen(VORN_NATIVE_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        auto entry = reinterpret_cast<AEffect* (*)(audioMasterCallback)>(dlsym(library, "VSTPluginMain"));
        ASSERT_NE(entry, nullptr);
        effect = entry(recordEdits);
        ASSERT_NE(effect, nullptr);
        effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    }
    void TearDown() override
    {
        if (effect) effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
        if (display) XCloseDisplay(display);
        FcFini();  // a plug-in leaves fontconfig to its host: this host ends it
    }

    VstIntPtr dispatch(VstInt32 opcode, void* ptr = nullptr)
    {
        return effect->dispatcher(effect, opcode, 0, 0, ptr, 0.0f);
    }
    VstIntPtr openEditor() { return dispatch(effEditOpen, reinterpret_cast<void*>(host)); }

    unsigned children()
    {
        Window root, parent, *list = nullptr;
        unsigned count = 0;
        XQueryTree(display, host, &root, &parent, &list, &count);
        if (list) XFree(list);
        return count;
    }

    // The host window's pixels as 0x00RRGGBB.
    std::vector<uint32_t> screen()
    {
        XImage* image = XGetImage(display, host, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
        std::vector<uint32_t> pixels;
        if (!image) return pixels;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
        XDestroyImage(image);
        return pixels;
    }

    // Waits until the host window no longer shows its own background at point (x, y).
    bool painted(int x, int y)
    {
        return eventually([&] { return screen()[static_cast<size_t>(y) * kWidth + x] != 0x123456; });
    }

    void pointer(int x, int y)
    {
        XTestFakeMotionEvent(display, 0, kLeft + x, kTop + y, CurrentTime);
        XSync(display, False);
        settle(30);
    }
    void button(bool down)
    {
        XTestFakeButtonEvent(display, 1, down, CurrentTime);
        XSync(display, False);
        settle(30);
    }
};

// The editor as the headless side composes it for the same plug-in state.
std::vector<uint32_t> headlessPicture()
{
    AEffect* effect = VSTPluginMain(answerVersion);
    HWND__* parent = QV_headless_window_create(kWidth, kHeight);
    effect->dispatcher(effect, effEditOpen, 0, 0, parent, 0.0f);
    std::vector<uint32_t> pixels;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            pixels.push_back(QV_headless_window_pixel(parent, x, y) & 0xFFFFFF);
    effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    QV_headless_window_delete(parent);
    return pixels;
}

TEST_F(X11Editor, ShowsTheHeadlessPictureInAChildOfTheHostWindow)
{
    ASSERT_EQ(openEditor(), 1);
    EXPECT_EQ(children(), 1u);
    ASSERT_TRUE(painted(kWidth - 1, kHeight - 1));
    const std::vector<uint32_t> shown = screen(), expected = headlessPicture();
    ASSERT_EQ(shown.size(), expected.size());
    size_t same = 0;
    for (size_t i = 0; i < shown.size(); ++i) same += shown[i] == expected[i];
    // Both sides rasterise text with the same FreeType code; allow for other fonts.
    EXPECT_GE(same, shown.size() * 97 / 100) << same << " of " << shown.size();
    dispatch(effEditClose);
    XSync(display, False);
    EXPECT_EQ(children(), 0u);
}

TEST_F(X11Editor, KnobDragFollowsThePointerOutsideTheWindowAndTheButtonSwitches)
{
    ASSERT_EQ(openEditor(), 1);
    ASSERT_TRUE(painted(kKnobX, kKnobY));
    const auto knob = [&] { return effect->getParameter(effect, 1); };
    const float start = knob();
    pointer(kKnobX, kKnobY);
    button(true);
    pointer(kKnobX, kKnobY - 20);
    ASSERT_TRUE(eventually([&] { return knob() > start; }));
    const float inside = knob();
    pointer(kKnobX, -60);  // above the host window: the drag goes on
    ASSERT_TRUE(eventually([&] { return knob() > inside; }));
    button(false);
    const float outside = knob();
    settle(200);
    EXPECT_EQ(knob(), outside);
    pointer(kKnobX, kKnobY);  // released: moving back changes nothing
    settle(200);
    EXPECT_EQ(knob(), outside);

    EXPECT_EQ(effect->getParameter(effect, 0), 1.0f);
    pointer(kButtonX, kButtonY);
    button(true);
    button(false);
    EXPECT_TRUE(eventually([&] { return effect->getParameter(effect, 0) == 0.0f; }));
    dispatch(effEditClose);

    std::lock_guard<std::mutex> hold(editsLock);
    const std::vector<Edit> expected = {
        {audioMasterBeginEdit, 1}, {audioMasterAutomate, 1}, {audioMasterEndEdit, 1},
        {audioMasterBeginEdit, 0}, {audioMasterAutomate, 0}, {audioMasterEndEdit, 0}};
    EXPECT_EQ(edits, expected);
}

TEST_F(X11Editor, FollowsTheHostsParameterChangesWithoutIdleCalls)
{
    ASSERT_EQ(openEditor(), 1);
    ASSERT_TRUE(painted(kKnobX, kKnobY));
    const auto knob = [&] {
        const std::vector<uint32_t> pixels = screen();
        std::vector<uint32_t> part;
        for (int y = 126; y < 126 + 64; ++y)
            for (int x = 71; x < 71 + 64; ++x) part.push_back(pixels[static_cast<size_t>(y) * kWidth + x]);
        return part;
    };
    const std::vector<uint32_t> before = knob();
    effect->setParameter(effect, 1, 1.0f);
    EXPECT_TRUE(eventually([&] { return knob() != before; })) << "the knob still shows the old value";
    dispatch(effEditClose);
}

TEST_F(X11Editor, OpensAndClosesTwentyTimesWhileAnotherThreadSetsParameters)
{
    std::atomic<bool> done{false};
    std::thread host([&] {
        for (int i = 0; !done; ++i) effect->setParameter(effect, i % 2, (i % 100) / 99.0f);
    });
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(openEditor(), 1) << i;
        XSync(display, False);
        EXPECT_EQ(children(), 1u) << i;
        if (i % 5 == 0) settle(30);  // now and then a close with paints in flight
        dispatch(effEditClose);
        XSync(display, False);
        EXPECT_EQ(children(), 0u) << i;
    }
    done = true;
    host.join();
}

TEST_F(X11Editor, AnswersZeroWithoutADisplayOrForAWindowItDoesNotKnow)
{
    EXPECT_EQ(dispatch(effEditOpen, reinterpret_cast<void*>(uintptr_t{0x7ABCDEF})), 0);
    EXPECT_EQ(dispatch(effEditOpen, reinterpret_cast<void*>(DefaultRootWindow(display) + 0)), 1);
    dispatch(effEditClose);
    unsetenv("DISPLAY");
    EXPECT_EQ(openEditor(), 0);
    setenv("DISPLAY", ":65000", 1);  // a display nobody serves
    EXPECT_EQ(openEditor(), 0);
    setenv("DISPLAY", server.display.c_str(), 1);
    EXPECT_EQ(openEditor(), 1);
    dispatch(effEditClose);
}

}  // namespace
