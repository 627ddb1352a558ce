#pragma once
// A host of the product's binary as demanding hosts drive it: the library is loaded once per
// process (vorn.so natively, vorn.dll or vorn.exe under Wine) and each instance gets a host
// callback that records what the plug-in told its host.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <vector>

#include "vst2/aeffect.h"

namespace abuse {

// One call the plug-in made to its host.
struct HostCall {
    VstInt32 opcode;
    VstInt32 index;
    float opt;
};

// One plug-in instance and the calls it made to its host; safe to use from any thread.
class Instance {
public:
    // Creates an instance from the library at the path (loaded on first use).
    explicit Instance(const char* path);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    AEffect* effect() const { return effect_; }
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                       void* ptr = nullptr, float opt = 0.0f);
    // Opens the effect for a rate and a block length, as hosts do before processing.
    void start(float rate, VstInt32 block);
    // Runs the input through processReplacing in blocks; returns the left output.
    std::vector<float> process(const std::vector<float>& input, VstInt32 block);

    std::vector<HostCall> calls() const;
    void clearCalls();

private:
    static VstIntPtr callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                              void* ptr, float opt);

    AEffect* effect_ = nullptr;
    mutable std::mutex callsLock_;
    std::vector<HostCall> calls_;
};

// A window of the host's that holds an editor (a real top-level window under Wine, a
// headless one natively), and the pointer messages a window system sends the editor in it.
// Use it on one thread, the editor's: the one that opens and closes the editor.
class EditorWindow {
public:
    enum Message { Move, Press, Release, Leave };

    EditorWindow();
    ~EditorWindow();
    EditorWindow(const EditorWindow&) = delete;
    EditorWindow& operator=(const EditorWindow&) = delete;

    // What effEditOpen takes.
    void* handle() const { return window_; }
    // Whether an editor's window is in it.
    bool holdsEditor() const;
    // Delivers a message to the editor's window at (x, y) of it, and whatever it caused.
    void send(Message message, int x = 0, int y = 0);
    // Handles what the window system queued for the editor's thread.
    void pump();

private:
    void* window_ = nullptr;
};

// The plug-in binaries this build tests, by label ("so", "dll", "exe").
struct PluginFile {
    const char* label;
    const char* path;
};
std::vector<PluginFile> pluginFiles();
// Names the file by its label in test names and messages.
inline void PrintTo(const PluginFile& file, std::ostream* out) { *out << file.label; }

}  // namespace abuse
