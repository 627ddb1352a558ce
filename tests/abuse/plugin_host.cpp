/*
 * Plays the host's side of the VST 2 interface and evens out the differences between Windows and a
 * native build. An Instance obtains an effect from the library's VSTPluginMain and passes requests
 * and audio to it on the caller's own thread. Calls in the other direction arrive in one static
 * callback, which finds the right Instance and appends to its locked list. EditorWindow supplies
 * the parent window for effEditOpen and turns the tests' pointer steps into messages for the child
 * window the editor makes there.
 */
#include "plugin_host.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>

#include "platform/headless/window.h"
#endif

namespace abuse {
namespace {

typedef AEffect* (*EntryPoint)(audioMasterCallback);

// The instance being created: the plug-in may call its host before VSTPluginMain returns,
// when effect->user is not set yet.
thread_local Instance* instanceBeingMade = nullptr;

// Gives null when either the library or its entry point is not found; the constructor treats both
// alike. Nothing unloads the library, so later instances get the copy already loaded.
EntryPoint entryPointOf(const char* path)
{
#ifdef _WIN32
    // Once loaded, a module stays for the process: the executable pins itself anyway.
    HMODULE module = LoadLibraryA(path);
    if (!module) return nullptr;
    return reinterpret_cast<EntryPoint>(reinterpret_cast<void*>(GetProcAddress(module, "VSTPluginMain")));
#else
    // RTLD_NOW resolves the symbols at once, so a missing function shows here and not in the
    // middle of a test. RTLD_LOCAL keeps the plug-in's symbols from serving libraries loaded
    // later.
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "%s\n", dlerror());
        return nullptr;
    }
    return reinterpret_cast<EntryPoint>(dlsym(library, "VSTPluginMain"));
#endif
}

}  // namespace

// Aborts on failure instead of throwing, so a constructed Instance has an effect and the other
// methods need not check for one.
Instance::Instance(const char* path)
{
    EntryPoint entry = entryPointOf(path);
    if (!entry) {
        std::fprintf(stderr, "abuse: cannot load %s\n", path);
        std::abort();
    }
    // Set only around the entry call. Being per thread, it keeps instances made at the same moment
    // on several threads from recording each other's calls.
    instanceBeingMade = this;
    effect_ = entry(&Instance::callback);
    instanceBeingMade = nullptr;
    if (!effect_) {
        std::fprintf(stderr, "abuse: %s made no effect\n", path);
        std::abort();
    }
    // From here on the callback finds this object through the effect, on whichever thread the call
    // arrives.
    effect_->user = this;
}

Instance::~Instance()
{
    // Closing is the last use of the effect. The list and its lock still exist in the destructor's
    // body, so calls made during the closing can be recorded.
    if (effect_) dispatch(effClose);
}

VstIntPtr Instance::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

// The rate and block length are given while processing is still off; effMainsChanged with 1 then
// switches it on.
void Instance::start(float rate, VstInt32 block)
{
    dispatch(effOpen);
    dispatch(effSetSampleRate, 0, 0, nullptr, rate);
    dispatch(effSetBlockSize, 0, block);
    dispatch(effMainsChanged, 0, 1);
}

std::vector<float> Instance::process(const std::vector<float>& input, VstInt32 block)
{
    // The input is copied because processReplacing takes pointers to non-const samples.
    std::vector<float> in(input), left(input.size()), right(input.size());
    for (size_t at = 0; at < in.size(); at += static_cast<size_t>(block)) {
        // The last block may be short: 4096 samples in blocks of 300 make 13 full blocks and one
        // of 196. The block length must be positive, or the loop would not advance; empty input
        // makes no call.
        const VstInt32 frames = static_cast<VstInt32>(std::min<size_t>(block, in.size() - at));
        float* inputs[1] = {in.data() + at};
        float* outputs[2] = {left.data() + at, right.data() + at};
        effect_->processReplacing(effect_, inputs, outputs, frames);
    }
    return left;
}

// Returns a copy, so a caller can walk through it while other threads add calls.
std::vector<HostCall> Instance::calls() const
{
    std::lock_guard<std::mutex> hold(callsLock_);
    return calls_;
}

void Instance::clearCalls()
{
    std::lock_guard<std::mutex> hold(callsLock_);
    calls_.clear();
}

VstIntPtr Instance::callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr, void*,
                             float opt)
{
    // Answered first and not recorded, so it needs no instance and never shows up in a test's
    // list.
    if (opcode == audioMasterVersion) return 2400;
    // Without an effect or its user pointer the call can only belong to a constructor running on
    // this thread. If there is none either, it is dropped.
    Instance* self = effect && effect->user ? static_cast<Instance*>(effect->user) : instanceBeingMade;
    if (self) {
        std::lock_guard<std::mutex> hold(self->callsLock_);
        self->calls_.push_back({opcode, index, opt});
    }
    return 0;
}

#ifdef _WIN32
namespace {

LRESULT CALLBACK hostWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

EditorWindow::EditorWindow()
{
    // A static local is initialised once even with several threads, and a window class name can be
    // registered only once per module.
    static const bool registered = [] {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = hostWindowProcedure;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "VornAbuseHost";
        return RegisterClassA(&windowClass) != 0;
    }();
    (void)registered;
    window_ = CreateWindowExA(0, "VornAbuseHost", "host", WS_POPUP | WS_VISIBLE, 20, 20, 320, 320,
                              nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    pump();
}

EditorWindow::~EditorWindow()
{
    DestroyWindow(static_cast<HWND>(window_));
    pump();
}

bool EditorWindow::holdsEditor() const
{
    // Any child window counts as the editor, as nothing else is put into this window.
    return FindWindowExA(static_cast<HWND>(window_), nullptr, nullptr, nullptr) != nullptr;
}

void EditorWindow::send(Message message, int x, int y)
{
    HWND editor = FindWindowExA(static_cast<HWND>(window_), nullptr, nullptr, nullptr);
    if (!editor) return;
    // Indexed by Message, so the order must follow the enum: Move, Press, Release, Leave.
    static const UINT messages[] = {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSELEAVE};
    const WPARAM keys = message == Press ? MK_LBUTTON : 0;
    // Posting only queues the message; the pump below handles it, and what it set off, before send
    // returns.
    PostMessageA(editor, messages[message], keys, MAKELPARAM(x, y));
    pump();
}

void EditorWindow::pump()
{
    MSG message;
    // The null window takes messages for all windows of this thread, including the editor's child.
    // The loop ends when the queue is empty and does not wait.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}
#else
EditorWindow::EditorWindow() : window_(QV_headless_window_create(320, 320)) {}

EditorWindow::~EditorWindow()
{
    QV_headless_window_delete(static_cast<HWND__*>(window_));
}

bool EditorWindow::holdsEditor() const
{
    return QV_headless_window_child(static_cast<HWND__*>(window_)) != nullptr;
}

void EditorWindow::send(Message message, int x, int y)
{
    // Follows the order of the Message enum, like the table for Windows.
    static const QV_headless_message messages[] = {QV_HEADLESS_MOUSEMOVE, QV_HEADLESS_LBUTTONDOWN,
                                                   QV_HEADLESS_LBUTTONUP, QV_HEADLESS_MOUSELEAVE};
    QV_headless_send(QV_headless_window_child(static_cast<HWND__*>(window_)), messages[message], x, y);
}

void EditorWindow::pump() {}
#endif

// Each entry makes every parameterised test run once more, so on Windows the suites cover both
// binaries.
std::vector<PluginFile> pluginFiles()
{
#ifdef _WIN32
    return {{"dll", VORN_DLL_PATH}, {"exe", VORN_EXE_PATH}};
#else
    return {{"so", VORN_NATIVE_PATH}};
#endif
}

}  // namespace abuse
