// jalv, a third-party LV2 host, shows the bundle's X11 user interface in a private Xvfb
// with a private JACK server: a port value from the host moves the knob, and the knob
// turns when dragged inside jalv's window.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pointer.h"
#include "xvfb.h"

// Last: Xlib's macros (None, Bool, Status) would change the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

extern char** environ;

namespace {

constexpr int kWidth = 210, kHeight = 236;

// A program run in the background with its output in a file; stopped when it goes.
class Background {
public:
    Background(const std::vector<std::string>& command, const std::vector<std::string>& environment,
               const std::string& log)
    {
        std::vector<char*> argv, envp;
        for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (char** e = environ; *e; ++e) envp.push_back(*e);
        for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        const pid_t parent = getpid();
        pid = fork();
        if (pid == 0) {
            // Its own process group, and gone with the test program however that ends.
            setpgid(0, 0);
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(1);
            const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(out, 2);
            execvpe(argv[0], argv.data(), envp.data());
            _exit(127);
        }
    }
    ~Background()
    {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        for (int i = 0; i < 50 && waitpid(pid, nullptr, WNOHANG) == 0; ++i) settle(20);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    bool running() const { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }

private:
    pid_t pid = -1;
};

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

size_t differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    size_t count = a.size() == b.size() ? 0 : a.size() + b.size();
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) count += a[i] != b[i];
    return count;
}

// The first window of the editor's size below window, depth first.
Window findEditor(Display* display, Window window)
{
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.width == kWidth &&
            attributes.height == kHeight && attributes.map_state == IsViewable &&
            findEditor(display, children[i]) == 0)
            found = children[i];
        else
            found = findEditor(display, children[i]);
    }
    if (children) XFree(children);
    return found;
}

class Jalv : public ::testing::Test {
protected:
    PrivateXvfb server;
    Display* display = nullptr;
    std::string jackName = "vorn-jalv-" + std::to_string(getpid());
    std::string scratch = std::string(QV_TEST_BINARY_DIR) + "/jalv-" + std::to_string(getpid());

    void SetUp() override
    {
        ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
        display = XOpenDisplay(server.display.c_str());
        ASSERT_NE(display, nullptr);
        // jalv's windows come and go on their own: a request about one that went is no
        // reason to end the test program (Xlib's own handler would).
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        ASSERT_EQ(system(("mkdir -p '" + scratch + "'").c_str()), 0);
    }
    void TearDown() override
    {
        if (display) XCloseDisplay(display);
    }

    std::vector<std::string> environment()
    {
        return {"DISPLAY=" + server.display, "JACK_DEFAULT_SERVER=" + jackName,
                "JACK_NO_START_SERVER=1", "JACK_NO_AUDIO_RESERVATION=1", "HOME=" + scratch,
                "LV2_PATH=" VORN_LV2_PATH};
    }

    // Waits for the editor to show inside jalv's window.
    Window waitForEditor(const Background& jalv)
    {
        for (int i = 0; i < 150 && jalv.running(); ++i, settle(50))
            if (Window editor = findEditor(display, DefaultRootWindow(display))) return editor;
        return 0;
    }
    // The editor's pixels as 0x00RRGGBB.
    std::vector<uint32_t> pixels(Window editor)
    {
        std::vector<uint32_t> result;
        XImage* image = XGetImage(display, editor, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
        if (!image) return result;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) result.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
        XDestroyImage(image);
        return result;
    }
};

TEST_F(Jalv, ShowsTheEditorThatFollowsThePortsAndTurnsWhenDragged)
{
    Background jack({"jackd", "--no-realtime", "-n", jackName, "-d", "dummy", "-r", "48000", "-p", "256"},
                    {}, scratch + "/jackd.log");
    // The server is up once a client can list its ports.
    bool up = false;
    for (int i = 0; i < 100 && !up && jack.running(); ++i, settle(50))
        up = system(("JACK_NO_START_SERVER=1 jack_lsp -s " + jackName + " >/dev/null 2>&1").c_str()) == 0;
    ASSERT_TRUE(up) << readFile(scratch + "/jackd.log");

    // The default cutoff, then the highest one given on the command line.
    std::vector<uint32_t> shown[2];
    const std::string log = scratch + "/jalv.log";
    for (int run = 0; run < 2; ++run) {
        std::vector<std::string> command = {"jalv.gtk3"};
        if (run == 1) command.insert(command.end(), {"-c", "cutoff=10000"});
        command.push_back(VORN_LV2_URI);
        Background jalv(command, environment(), log);
        const Window editor = waitForEditor(jalv);
        ASSERT_NE(editor, 0u) << readFile(log);
        // The first picture, and with the host's cutoff one that shows it (no picture while
        // the window is not viewable yet).
        for (int i = 0; i < 100; ++i, settle(50)) {
            shown[run] = pixels(editor);
            if (shown[run].empty()) continue;
            if (run == 0 ? shown[0].back() != 0 : differing(shown[0], shown[1]) > 100) break;
        }
        if (run == 0) continue;

        // Drag the knob down from its highest position.
        XWindowAttributes attributes;
        XGetWindowAttributes(display, editor, &attributes);
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(display, editor, attributes.root, 71 + 32, 126 + 32, &x, &y, &child);
        dragDown(display, x, y, 20);
        XSync(display, False);
        size_t moved = 0;
        for (int i = 0; i < 100 && moved <= 100; ++i, settle(50)) moved = differing(pixels(editor), shown[1]);
        EXPECT_GT(moved, 100u) << "the drag turned the knob";
    }
    EXPECT_GT(differing(shown[0], shown[1]), 100u) << "the knob and the readout show the cutoff the host set";
}

}  // namespace
