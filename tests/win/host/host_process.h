#pragma once
// vorn.exe as the user runs it, driven from a test: started as a process of its own, with
// the probe loaded into it to read its menus and take pictures, menu commands sent to its
// main window, and its report boxes read and answered.
#include <windows.h>

#include <string>
#include <vector>

#include "tests/win/host/probe.h"

// A named block of shared memory holding one T, zeroed, whose name a child process finds
// in an environment variable.
template <class T>
class SharedBlock {
public:
    explicit SharedBlock(const char* variable);
    ~SharedBlock();
    SharedBlock(const SharedBlock&) = delete;
    SharedBlock& operator=(const SharedBlock&) = delete;
    T* operator->() { return block; }
    T* get() { return block; }

private:
    HANDLE map = nullptr;
    T* block = nullptr;
};

// What a report box said: the "Error" and "Proc" lines of the framework's report.
struct HostReport {
    std::string message;
    std::string proc;
    std::string file;
};

class HostProcess {
public:
    // Starts vorn.exe with the variables set in this process (children inherit them).
    HostProcess();
    // Closes the main window as the user would and waits for the program to end.
    ~HostProcess();
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    // Waits until the main window is shown and its message loop runs, answering nothing:
    // false when a report box or the time limit comes first.
    bool waitForWindow(DWORD ms = 20000);
    // The next report box the program shows within ms, answered with OK; an empty
    // message when none came.
    HostReport nextReport(DWORD ms = 10000);

    // A menu command, as choosing the item sends it; returns when the host has run it.
    void command(UINT id);
    // The same without waiting, for a command that shows a report box.
    void post(UINT id);
    // The menu bar, walked by the probe, and the window facts it reads along.
    const ProbeShared& probe();
    // The main window as a PNG file.
    bool picture(const std::string& path);

    // The items directly inside the pop-up reached through the texts of path (for example
    // {"&Audio", "&Mode"}), each written as its text, " [x]" when checked, " [grey]" when
    // greyed, " >" for a pop-up, "---" for a separator.
    std::vector<std::string> menu(const std::vector<std::string>& path);
    // The id of the item with that text inside the pop-up of path; 0 when there is none.
    UINT itemId(const std::vector<std::string>& path, const std::string& text);
    // The items of the Channel menu's channels, in menu order.
    std::vector<ProbeItem> channels();

    HWND window() const { return main; }
    HWND editor() const;
    // Ends the program as the user would (closing the main window); its exit code, or
    // STILL_ACTIVE when it did not end within ms.
    DWORD close(DWORD ms = 15000);

private:
    bool callProbe(const char* function);
    std::vector<const ProbeItem*> popup(const std::vector<std::string>& path);

    SharedBlock<ProbeShared> shared{HOST_PROBE_ENV};
    PROCESS_INFORMATION process{};
    HWND main = nullptr;
    HMODULE localProbe = nullptr;
    DWORD_PTR remoteProbe = 0;
    bool ended = false;
};

// The test tone device's registration in the prefix, for the life of the object.
class ToneAsioRegistration {
public:
    ToneAsioRegistration();
    ~ToneAsioRegistration();
    ToneAsioRegistration(const ToneAsioRegistration&) = delete;
    ToneAsioRegistration& operator=(const ToneAsioRegistration&) = delete;
};

// Where a test keeps pictures and recordings: <test binary dir>/artifacts/name.
std::string artifact(const std::string& name);
