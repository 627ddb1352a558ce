/*
 * Starts vorn.exe as a child process and drives it through window messages and remote threads. A
 * SharedBlock must exist before the child starts, since its name reaches the child through the
 * inherited environment. waitForWindow then finds the main window that command and post send to.
 * Menu queries run from menu, itemId or channels through popup and probe to callProbe, which runs
 * an export of the probe DLL inside the host; that export fills the shared block read here. Report
 * boxes are found and read from outside, without the probe.
 */
#include "tests/win/host/host_process.h"

#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstring>

#include "tests/win/host/tone_asio.h"

namespace {

// Carries the criteria into the EnumWindows callback and the result back out; found stays null
// when no window matches.
struct WindowSearch {
    DWORD process;
    const char* className;
    const char* title;  // null: any
    HWND found;
};

// Returning FALSE ends the enumeration, so the first match wins; TRUE moves on to the next window.
BOOL CALLBACK matchWindow(HWND window, LPARAM context)
{
    WindowSearch* search = reinterpret_cast<WindowSearch*>(context);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char name[64] = "", title[64] = "";
    GetClassNameA(window, name, sizeof name);
    GetWindowTextA(window, title, sizeof title);
    if (process != search->process || std::strcmp(name, search->className) != 0) return TRUE;
    if (search->title && std::strcmp(title, search->title) != 0) return TRUE;
    search->found = window;
    return FALSE;
}

HWND findWindow(DWORD process, const char* className, const char* title = nullptr)
{
    WindowSearch search{process, className, title, nullptr};
    EnumWindows(matchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Appends the text of each static control to the string behind the LPARAM, with nothing put
// between two controls. Returning TRUE keeps the enumeration going through the remaining children.
BOOL CALLBACK collectText(HWND child, LPARAM text)
{
    char name[32] = "", part[4096] = "";
    GetClassNameA(child, name, sizeof name);
    if (_stricmp(name, "Static") == 0 && GetWindowTextA(child, part, sizeof part) > 0)
        *reinterpret_cast<std::string*>(text) += part;
    return TRUE;
}

// The value of the line "name: value" of a report.
std::string reportLine(const std::string& text, const char* name)
{
    // The colon and space belong to the key, so the value starts right after them. In "Error:
    // bad\r\nProc: run", "Error" is found at 0, the value starts at 7 and ends at 10, giving
    // "bad"; "Proc" is found at 12 and its value runs from 18 to the end of the text.
    const std::string key = std::string(name) + ": ";
    size_t at = text.find(key);
    if (at == std::string::npos) return "";
    at += key.size();
    size_t end = text.find_first_of("\r\n", at);
    return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// Keeps block names apart within one test process; the process id in the name keeps them apart
// between processes.
int blockCounter = 0;

// Creates the key or opens the existing one, then sets one string value. A null name sets the
// key's default value.
bool setString(HKEY root, const char* path, const char* name, const char* value)
{
    HKEY key;
    if (RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    // The size of a REG_SZ value counts its terminating null, hence the + 1.
    const LONG rc = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                   static_cast<DWORD>(std::strlen(value) + 1));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

const char kToneClassKey[] = "CLSID\\" TONE_ASIO_CLSID_TEXT;

}  // namespace

template <class T>
SharedBlock<T>::SharedBlock(const char* variable)
{
    char name[128];
    // For process 1234 the first block for VORN_HOST_PROBE is named
    // "Local\VORN_HOST_PROBE-1234-1".
    std::snprintf(name, sizeof name, "Local\\%s-%lu-%d", variable, GetCurrentProcessId(), ++blockCounter);
    map = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(T), name);
    if (map) block = static_cast<T*>(MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(T)));
    if (block) std::memset(static_cast<void*>(block), 0, sizeof(T));
    // Changes this process's own environment, so only children started after this point see the
    // name. A later block for the same variable replaces it.
    SetEnvironmentVariableA(variable, name);
}

template <class T>
SharedBlock<T>::~SharedBlock()
{
    if (block) UnmapViewOfFile(block);
    if (map) CloseHandle(map);
}

// The member functions are defined in this source file, so every T used elsewhere needs an
// explicit instantiation here to link.
template class SharedBlock<ProbeShared>;
template class SharedBlock<ToneAsioShared>;

// The shared member is constructed before this body runs, so the probe's variable is already set
// when the child copies the environment.
HostProcess::HostProcess()
{
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    // The two extra bytes hold the quotes, which keep a path with spaces together as one argument.
    char commandLine[MAX_PATH + 2];
    std::snprintf(commandLine, sizeof commandLine, "\"%s\"", VORN_EXE_PATH);
    if (!CreateProcessA(VORN_EXE_PATH, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        ADD_FAILURE() << "cannot start " << VORN_EXE_PATH << ": error " << GetLastError();
}

HostProcess::~HostProcess()
{
    // After an earlier close() this call merely waits again. A host that is still running counts
    // as a test failure and is killed, so that it can't outlive the test.
    if (process.hProcess && close() == STILL_ACTIVE) {
        ADD_FAILURE() << "vorn.exe did not end after its window was closed";
        TerminateProcess(process.hProcess, 1);
        // TerminateProcess returns before the process is gone, so its end is awaited separately.
        WaitForSingleObject(process.hProcess, 5000);
    }
    if (process.hProcess) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    if (localProbe) FreeLibrary(localProbe);
}

bool HostProcess::waitForWindow(DWORD ms)
{
    const ULONGLONG until = GetTickCount64() + ms;
    while (GetTickCount64() < until) {
        // Looked for before the main window on each pass, so a report shown during start-up ends
        // the wait even if the main window is up too.
        if (findWindow(process.dwProcessId, "#32770", "ERROR")) return false;
        HWND window = findWindow(process.dwProcessId, "QVWINDOW");
        DWORD_PTR answer;
        // WM_NULL does nothing, but it is answered only once the window's thread handles messages,
        // which shows that the loop runs.
        if (window && IsWindowVisible(window) &&
            SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &answer)) {
            main = window;
            return true;
        }
        // Serves as the 50 ms pause between passes and also notices at once when the host exits.
        if (WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0) return false;
    }
    return false;
}

HostReport HostProcess::nextReport(DWORD ms)
{
    const ULONGLONG until = GetTickCount64() + ms;
    HWND box = nullptr;
    while (!box && GetTickCount64() < until) {
        box = findWindow(process.dwProcessId, "#32770", "ERROR");
        if (!box) Sleep(50);
    }
    HostReport report;
    if (!box) return report;
    std::string text;
    EnumChildWindows(box, collectText, reinterpret_cast<LPARAM>(&text));
    report.message = reportLine(text, "Error");
    report.proc = reportLine(text, "Proc");
    report.file = reportLine(text, "File");
    // Posted rather than sent, so this thread doesn't wait inside the host's handling of the box.
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    // Gives the box up to 2 seconds (100 x 20 ms) to vanish; otherwise the next nextReport could
    // find the same box again.
    for (int i = 0; i < 100 && IsWindow(box); ++i) Sleep(20);
    return report;
}

void HostProcess::command(UINT id)
{
    DWORD_PTR answer;
    // Needs the window found by waitForWindow. The send returns when the handler does, so a
    // command that opens a modal box would hold it up until the 30 second limit; post is for
    // those.
    if (!SendMessageTimeoutA(main, WM_COMMAND, id, 0, SMTO_NORMAL, 30000, &answer))
        ADD_FAILURE() << "the host did not run command 0x" << std::hex << id;
}

namespace {

// Where the module of this file name lies in the process. (The exit code of the thread
// that loaded it holds only the low 32 bits of a 64-bit address.)
DWORD_PTR moduleIn(DWORD process, const char* fileName)
{
    HANDLE modules = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, process);
    if (modules == INVALID_HANDLE_VALUE) return 0;
    MODULEENTRY32 entry;
    // Module32First fails unless dwSize is set beforehand.
    entry.dwSize = sizeof entry;
    DWORD_PTR base = 0;
    for (BOOL more = Module32First(modules, &entry); more && !base; more = Module32Next(modules, &entry))
        if (lstrcmpiA(entry.szModule, fileName) == 0) base = reinterpret_cast<DWORD_PTR>(entry.modBaseAddr);
    CloseHandle(modules);
    return base;
}

}  // namespace

void HostProcess::post(UINT id)
{
    PostMessageA(main, WM_COMMAND, id, 0);
}

// Runs one export of the probe DLL in the host and reports whether it answered 1. The first
// successful call loads the DLL there; later calls reuse remoteProbe.
bool HostProcess::callProbe(const char* function)
{
    if (!remoteProbe) {
        // Loaded here as well, just to find out how far each export lies from the module's base.
        localProbe = LoadLibraryA(VORN_HOST_PROBE_PATH);
        void* path = VirtualAllocEx(process.hProcess, nullptr, MAX_PATH, MEM_COMMIT, PAGE_READWRITE);
        // sizeof the path literal includes its terminating null, which LoadLibraryA in the host
        // needs.
        if (!localProbe || !path ||
            !WriteProcessMemory(process.hProcess, path, VORN_HOST_PROBE_PATH, sizeof VORN_HOST_PROBE_PATH, nullptr))
            return false;
        // kernel32 lies at the same address in every process of the prefix.
        auto load = reinterpret_cast<LPTHREAD_START_ROUTINE>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "LoadLibraryA")));
        HANDLE thread = CreateRemoteThread(process.hProcess, nullptr, 0, load, path, 0, nullptr);
        if (!thread) return false;
        WaitForSingleObject(thread, 10000);
        DWORD loaded = 0;
        GetExitCodeThread(thread, &loaded);
        CloseHandle(thread);
        // The module list holds bare file names, so the directory part is cut off.
        const char* fileName = std::strrchr(VORN_HOST_PROBE_PATH, '/');
        if (loaded) remoteProbe = moduleIn(process.dwProcessId, fileName ? fileName + 1 : VORN_HOST_PROBE_PATH);
        if (!remoteProbe) return false;
    }
    FARPROC local = GetProcAddress(localProbe, function);
    if (!local) return false;
    // An export keeps its distance from the base wherever the DLL is loaded: at 0x10001230 in a
    // module based at 0x10000000 the offset is 0x1230, and that is added to the host's base.
    const DWORD_PTR offset = reinterpret_cast<DWORD_PTR>(local) - reinterpret_cast<DWORD_PTR>(localProbe);
    HANDLE thread = CreateRemoteThread(process.hProcess, nullptr, 0,
                                       reinterpret_cast<LPTHREAD_START_ROUTINE>(remoteProbe + offset),
                                       nullptr, 0, nullptr);
    if (!thread) return false;
    DWORD done = 0;
    // On a timeout done stays 0, so the call counts as failed.
    if (WaitForSingleObject(thread, 10000) == WAIT_OBJECT_0) GetExitCodeThread(thread, &done);
    CloseHandle(thread);
    return done == 1;
}

// The reference points into the shared block, so the next probe() overwrites what it shows. After
// a failure itemCount is 0 and the callers find an empty menu.
const ProbeShared& HostProcess::probe()
{
    if (!callProbe("probeMenus")) {
        ADD_FAILURE() << "the probe could not read the host's menus";
        shared->itemCount = 0;
    }
    return *shared.get();
}

bool HostProcess::picture(const std::string& path)
{
    std::snprintf(shared->path, sizeof shared->path, "%s", path.c_str());
    return callProbe("probePicture");
}

// The items lie in depth-first order, so a pop-up's contents are the run of deeper items right
// behind it. With &File(0), Exit(1), &Audio(0), Windows(1), &Mode(1), 48(2), the path {&Audio,
// &Mode} narrows the range to items 3-5, then to item 5. An empty path gives the menu bar itself.
// The pointers stay meaningful until the next probe.
std::vector<const ProbeItem*> HostProcess::popup(const std::vector<std::string>& path)
{
    const ProbeShared& menus = probe();
    std::vector<const ProbeItem*> inside;
    int from = 0, end = menus.itemCount;
    for (size_t level = 0; level < path.size(); ++level) {
        int found = -1;
        for (int i = from; i < end; ++i) {
            const ProbeItem& item = menus.items[i];
            // No break here: among equal texts at one level the last one is taken.
            if (item.depth == static_cast<int>(level) && item.popup && path[level] == item.text) found = i;
        }
        if (found < 0) return inside;
        from = found + 1;
        end = from;
        while (end < menus.itemCount && menus.items[end].depth > static_cast<int>(level)) ++end;
    }
    for (int i = from; i < end; ++i)
        if (menus.items[i].depth == static_cast<int>(path.size())) inside.push_back(&menus.items[i]);
    return inside;
}

std::vector<std::string> HostProcess::menu(const std::vector<std::string>& path)
{
    std::vector<std::string> texts;
    for (const ProbeItem* item : popup(path)) {
        if (item->type & MFT_SEPARATOR) {
            texts.push_back("---");
            continue;
        }
        std::string text = item->text;
        if (item->state & MFS_CHECKED) text += " [x]";
        if (item->state & MFS_GRAYED) text += " [grey]";
        if (item->popup) text += " >";
        texts.push_back(text);
    }
    return texts;
}

// Walks the host's menus afresh on each call, so the id reflects the current state; the first item
// with that text wins.
UINT HostProcess::itemId(const std::vector<std::string>& path, const std::string& text)
{
    for (const ProbeItem* item : popup(path))
        if (text == item->text) return item->id;
    return 0;
}

std::vector<ProbeItem> HostProcess::channels()
{
    std::vector<ProbeItem> found;
    // The top hex digit selects the ids 0x5000 to 0x5FFF: 0x5001 passes, 0x6001 does not. Items
    // are copied, so the result survives later probes.
    for (const ProbeItem* item : popup({"&Channel"}))
        if ((item->id & 0xF000) == 0x5000) found.push_back(*item);
    return found;
}

HWND HostProcess::editor() const
{
    HWND effect = FindWindowExA(main, nullptr, "VORNEFFECT", nullptr);
    return effect ? GetWindow(effect, GW_CHILD) : nullptr;
}

// WM_CLOSE is posted at most once; further calls just wait and fetch the exit code. Before
// waitForWindow has succeeded, main is null and the window is searched for.
DWORD HostProcess::close(DWORD ms)
{
    if (!ended) {
        HWND window = main ? main : findWindow(process.dwProcessId, "QVWINDOW");
        if (window) PostMessageA(window, WM_CLOSE, 0, 0);
        ended = true;
    }
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(process.hProcess, ms) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &code);
    return code;
}

ToneAsioRegistration::ToneAsioRegistration()
{
    // The chain stops at the first failed write, and the expectation below then fails the test.
    const bool registered =
        setString(HKEY_CLASSES_ROOT, kToneClassKey, nullptr, "Vorn tone ASIO device") &&
        setString(HKEY_CLASSES_ROOT, (std::string(kToneClassKey) + "\\InprocServer32").c_str(), nullptr,
                  VORN_TONE_ASIO_PATH) &&
        setString(HKEY_CLASSES_ROOT, (std::string(kToneClassKey) + "\\InprocServer32").c_str(),
                  "ThreadingModel", "Apartment") &&
        setString(HKEY_LOCAL_MACHINE, TONE_ASIO_KEY, "CLSID", TONE_ASIO_CLSID_TEXT) &&
        setString(HKEY_LOCAL_MACHINE, TONE_ASIO_KEY, "Description", TONE_ASIO_NAME);
    EXPECT_TRUE(registered) << "cannot register the tone ASIO device";
}

ToneAsioRegistration::~ToneAsioRegistration()
{
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, TONE_ASIO_KEY);
    // RegDeleteKeyA refuses a key that still has subkeys, so InprocServer32 goes before its
    // parent.
    RegDeleteKeyA(HKEY_CLASSES_ROOT, (std::string(kToneClassKey) + "\\InprocServer32").c_str());
    RegDeleteKeyA(HKEY_CLASSES_ROOT, kToneClassKey);
}

std::string artifact(const std::string& name)
{
    const std::string dir = QV_TEST_BINARY_DIR "/artifacts";
    // The result is ignored because the directory usually exists from an earlier call.
    CreateDirectoryA(dir.c_str(), nullptr);
    return dir + "/" + name;
}
