// The LV2 bundle's user interface loaded as an LV2 host loads it, in a private Xvfb: it
// shows the editor in the host's window, port events move the knob, and a knob drag or a
// button click becomes port writes from the host's idle calls only.
#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <lv2/ui/ui.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "pointer.h"
#include "xvfb.h"

// Last: Xlib's macros (None, Bool, Status) would change the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

constexpr int kLeft = 100, kTop = 80;

struct PortWrite {
    uint32_t port;
    float value;
};
std::vector<PortWrite> writes;

void recordWrite(LV2UI_Controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
{
    ASSERT_EQ(size, sizeof(float));
    ASSERT_EQ(protocol, 0u);
    float value;
    std::memcpy(&value, buffer, sizeof value);
    writes.push_back({port, value});
}

int sizeWidth = 0, sizeHeight = 0;
int recordSize(LV2UI_Feature_Handle, int width, int height)
{
    sizeWidth = width;
    sizeHeight = height;
    return 0;
}

TEST(Lv2Ui, ShowsTheEditorFollowsPortEventsAndWritesEditsFromIdle)
{
    PrivateXvfb server;
    ASSERT_FALSE(server.display.empty());
    setenv("DISPLAY", server.display.c_str(), 1);
    Display* display = XOpenDisplay(server.display.c_str());
    ASSERT_NE(display, nullptr);
    const Window host = XCreateSimpleWindow(display, DefaultRootWindow(display), kLeft, kTop, 300,
                                            300, 0, 0, 0x123456);
    XMapWindow(display, host);
    XSync(display, False);

    // Kept loaded, as most hosts keep plug-ins: the FreeType and fontconfig state the
    // library holds for its process stays reachable for the leak checker.
    void* library = dlopen(VORN_LV2_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto entry = reinterpret_cast<const LV2UI_Descriptor* (*)(uint32_t)>(dlsym(library, "lv2ui_descriptor"));
    ASSERT_NE(entry, nullptr);
    const LV2UI_Descriptor* ui = entry(0);
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(entry(1), nullptr);
    const auto* idle = static_cast<const LV2UI_Idle_Interface*>(ui->extension_data(LV2_UI__idleInterface));
    ASSERT_NE(idle, nullptr);

    LV2UI_Resize resize = {nullptr, recordSize};
    const LV2_Feature parentFeature = {LV2_UI__parent, reinterpret_cast<void*>(host)};
    const LV2_Feature resizeFeature = {LV2_UI__resize, &resize};
    const LV2_Feature* features[] = {&parentFeature, &resizeFeature, nullptr};
    const LV2_Feature* noParent[] = {&resizeFeature, nullptr};
    LV2UI_Widget widget = nullptr;
    EXPECT_EQ(ui->instantiate(ui, VORN_LV2_URI, "", recordWrite, nullptr, &widget, noParent), nullptr);
    LV2UI_Handle handle = ui->instantiate(ui, VORN_LV2_URI, "", recordWrite, nullptr, &widget, features);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(sizeWidth, 210);
    EXPECT_EQ(sizeHeight, 236);
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    XQueryTree(display, host, &root, &parent, &children, &count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(children[0], static_cast<Window>(reinterpret_cast<uintptr_t>(widget)));
    XFree(children);

    // The host's value moves the knob (the editor's own thread shows it) and writes nothing.
    const auto knobPixels = [&] {
        std::vector<unsigned long> part;
        XImage* image = XGetImage(display, host, 71, 126, 64, 64, AllPlanes, ZPixmap);
        for (int y = 0; image && y < 64; ++y)
            for (int x = 0; x < 64; ++x) part.push_back(XGetPixel(image, x, y));
        if (image) XDestroyImage(image);
        return part;
    };
    settle(200);
    const std::vector<unsigned long> before = knobPixels();
    const float highest = 10000;
    ui->port_event(handle, 4, sizeof highest, 0, &highest);
    bool moved = false;
    for (int i = 0; i < 250 && !moved; ++i, settle(20)) moved = knobPixels() != before;
    EXPECT_TRUE(moved);
    idle->idle(handle);
    EXPECT_TRUE(writes.empty());

    // A drag down from the top and a click on the button: writes wait for idle.
    const int knobX = kLeft + 71 + 32, knobY = kTop + 126 + 32;
    dragDown(display, knobX, knobY, 10);
    XTestFakeMotionEvent(display, 0, kLeft + 21 + 20, kTop + 67 + 12, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    settle(300);
    EXPECT_TRUE(writes.empty()) << "written outside idle";
    // The editor's thread may see the pointer late on a loaded machine: idle until both
    // edits are in.
    for (int i = 0; i < 250 && writes.size() < 2; ++i, settle(20)) idle->idle(handle);
    ASSERT_EQ(writes.size(), 2u);
    if (writes[0].port == 4) std::swap(writes[0], writes[1]);  // one idle call or two
    EXPECT_EQ(writes[0].port, 3u);
    EXPECT_EQ(writes[0].value, 0.0f);
    EXPECT_EQ(writes[1].port, 4u);
    EXPECT_GT(writes[1].value, 20.0f);
    EXPECT_LT(writes[1].value, 10000.0f);

    ui->cleanup(handle);
    XQueryTree(display, host, &root, &parent, &children, &count);
    EXPECT_EQ(count, 0u);
    if (children) XFree(children);
    XCloseDisplay(display);
    FcFini();  // a plug-in leaves fontconfig to its host: this host ends it
}

}  // namespace
