// Start-up, the main window and its close: everything of the standalone host that is not
// a menu command or the audio path.
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>

#include "host/host.h"
#include "host/menus.h"
#include "host/settings.h"
#include "qv/rts/asio.h"
#include "qv/rts/win32.h"

HostState host;

namespace {

const char kModule[] = "host";
const char kMainClass[] = "QVWINDOW";
const char kEffectClass[] = "VORNEFFECT";
constexpr DWORD kMainStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr int kMainLeft = 50;
constexpr int kMainTop = 50;
// The editor size taken when the plug-in gives none: 600 wide, 800 high.
constexpr ERect kFallbackEditor = {0, 0, 800, 600};

void help()
{
    ShellExecuteA(host.mainWindow, "open", kDocumentationAddress, nullptr, nullptr, SW_SHOWNORMAL);
}

// Runs with hostMutex held by runCommand. The status menu_driver and menu_mode return is dropped
// here, and an id in no known group does nothing.
void dispatchCommand(UINT group, int entry)
{
    switch (group) {
    case kCommandDriver: menu_driver(entry); break;
    case kCommandMode: menu_mode(entry); break;
    case kCommandAdd: addChannel(); break;
    case kCommandDelete: deleteChannel(); break;
    case kCommandChannel: selectChannel(entry); break;
    case kCommandInput: selectInput(entry); break;
    default: break;
    }
}

LRESULT CALLBACK mainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        // Menu commands only: no notification code, no control.
        if (HIWORD(wParam) == 0 && lParam == 0) runCommand(LOWORD(wParam));
        return 0;
    case WM_CLOSE:
        // Returning without DefWindowProcA keeps the system from destroying the window, so
        // closeHost can put the close off while a command is still on the stack.
        closeHost();
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

bool registerClasses(HINSTANCE instance)
{
    WNDCLASSEXA mainClass{};
    mainClass.cbSize = sizeof mainClass;
    mainClass.style = CS_SAVEBITS | CS_BYTEALIGNCLIENT;
    mainClass.lpfnWndProc = mainProcedure;
    mainClass.hInstance = instance;
    mainClass.hIcon = LoadIconA(instance, "icon");
    // No resource carries this name: the system makes the small icon from the large one.
    mainClass.hIconSm = LoadIconA(instance, "ComboSmallIcon");
    mainClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // A class brush may be a system colour index plus one instead of a real brush handle.
    mainClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    mainClass.lpszClassName = kMainClass;

    WNDCLASSEXA effectClass{};
    effectClass.cbSize = sizeof effectClass;
    effectClass.style = CS_SAVEBITS | CS_BYTEALIGNCLIENT;
    effectClass.lpfnWndProc = DefWindowProcA;
    effectClass.hInstance = instance;
    effectClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    effectClass.hbrBackground = CreateSolidBrush(RGB(32, 64, 96));
    effectClass.lpszClassName = kEffectClass;
    return RegisterClassExA(&mainClass) && RegisterClassExA(&effectClass);
}

// Start-up steps that run as the menu command would, under the same lock.
void runLocked(void (*step)())
{
    // When the lock stays taken for kCommandWaitMs the step is skipped, not run unlocked.
    if (!host.hostMutex.lock(kCommandWaitMs)) return;
    // While this is set, a close that arrives through a nested message loop is only noted by
    // closeHost.
    host.commandRunning = true;
    step();
    host.commandRunning = false;
    host.hostMutex.unlock();
}

void listDrivers()
{
    // The size test ends the walk at 32 drivers, so driverTable cannot overflow and further
    // drivers get no menu item.
    for (QV_Chain_Item* i = QV_Rts_instances.first();
         i != QV_Rts_instances.end() && host.numDrivers < kHostTableSize; i = i->next) {
        QV_Rts* driver = static_cast<QV_Rts*>(i->data);
        const int k = host.numDrivers++;
        host.driverTable[k] = driver;
        // The item goes to position k, ahead of the separator and the Mode pop-up that buildMenus
        // already placed. The id carries the table index: driver 2 gets 0x1002, which runCommand
        // splits back into group 0x1000 and entry 2.
        insertRadioItem(host.audioMenu, k, driver->name, kCommandDriver + k, driver, false);
    }
}

// The editor of channel 0 sets the main window's size and title.
void fitToEditor()
{
    AEffect* effect = host.numChannels > 0 ? host.channelTable[0]->effect : nullptr;
    ERect* rect = nullptr;
    // The plug-in answers by pointing rect at an ERect; rect stays null when there is no channel
    // or no answer, and the fallback is used then.
    if (effect) effect->dispatcher(effect, effEditGetRect, 0, 0, &rect, 0.0f);
    ERect fallback = kFallbackEditor;
    if (!rect) {
        QV_REPORT(kModule, "WinMain", "Cannot get metrics of effect editor");
        rect = &fallback;
    }
    // ERect runs top, left, bottom, right, so the fallback {0, 0, 800, 600} gives width 600 and
    // height 800.
    const int width = rect->right - rect->left;
    const int height = rect->bottom - rect->top;

    char title[64] = "";
    if (effect) {
        effect->dispatcher(effect, effGetProductString, 0, 0, title, 0.0f);
        // Ends the string inside the buffer even when the name fills all 64 characters.
        title[sizeof title - 1] = '\0';
        SetWindowTextA(host.mainWindow, title);
    }

    RECT outer{0, 0, width, height};
    // Width and height are the client area. This grows the rectangle by the caption, the borders
    // and, through TRUE, a menu bar; left and top can turn negative, so the outer size is taken as
    // a difference.
    AdjustWindowRect(&outer, kMainStyle, TRUE);
    MoveWindow(host.mainWindow, kMainLeft, kMainTop, outer.right - outer.left,
               outer.bottom - outer.top, TRUE);
    MoveWindow(host.effectWindow, 0, 0, width, height, TRUE);
}

}  // namespace

void runCommand(UINT id)
{
    // For example, id 0x5003 gives group 0x5000 and entry 3, which ends in selectChannel(3).
    const UINT group = id & kCommandGroup;
    const int entry = static_cast<int>(id & kCommandEntry);
    // Messages can still be dispatched after closeHost has freed the channels and the block
    // buffer, so commands stop here.
    if (host.closed) return;
    if (group == kCommandHelp) {
        help();
        return;
    }
    if (!host.hostMutex.lock(kCommandWaitMs)) return;
    host.commandRunning = true;
    dispatchCommand(group, entry);
    // Cleared before the pending close is looked at; otherwise closeHost would only set
    // closePending again and return.
    host.commandRunning = false;
    host.hostMutex.unlock();
    // A close that came in while a report box of this command was open.
    if (host.closePending) closeHost();
}

void closeHost()
{
    if (host.closed) return;
    // The command below on the stack may still use the tables and buffers freed here, so
    // runCommand calls again once it has finished.
    if (host.commandRunning) {
        host.closePending = true;
        return;
    }
    // Set before any teardown, so a second close or a command arriving meanwhile returns at once.
    host.closed = true;
    ShowWindow(host.mainWindow, SW_HIDE);
    // The driver is shut down before the channels and blockBuffer are freed, because mixBlock
    // reads both when a block notification comes. free is called only when a mode had been chosen.
    if (host.curDriver >= 0) {
        QV_Rts* driver = host.driverTable[host.curDriver];
        if (host.curModeIndex != -1) driver->free();
        driver->deinit();
    }
    for (int k = 0; k < host.numChannels; ++k) {
        Instance* channel = host.channelTable[k];
        // An unconnected channel has input -1 and holds no count in inputTable.
        if (channel->input >= 0 && channel->input < kHostTableSize) --host.inputTable[channel->input].users;
        // The destructor sends effClose, so the plug-in ends here too.
        delete channel;
        host.channelTable[k] = nullptr;
    }
    host.numChannels = 0;
    host.curChannel = -1;
    host.curDriver = -1;
    host.curModeIndex = -1;
    host.numDrivers = host.numModes = host.numInputs = 0;
    QV_Rts_Asio::classExit();
    QV_Rts_Win32::classExit();
    std::free(host.blockBuffer);
    host.blockBuffer = nullptr;
    // Makes GetMessageA in runHost return 0, which ends the message loop and the process.
    PostQuitMessage(0);
}

// The order matters: listDrivers inserts into audioMenu and the main window takes menuBar, so
// buildMenus precedes both. The effect window needs its parent first, and fitToEditor needs the
// channel that addChannel makes.
int runHost(HINSTANCE instance)
{
    QV_Rts_Asio::classInit(notify);
    QV_Rts_Win32::classInit(notify);
    registerClasses(instance);
    buildMenus();

    listDrivers();
    if (host.numDrivers == 0)
        QV_REPORT(kModule, "WinMain", "No audio drivers found");
    else
        runLocked([] { menu_driver(0); });

    // The size is provisional: fitToEditor replaces it while the window is still hidden.
    host.mainWindow = CreateWindowExA(0, kMainClass, "VORN", kMainStyle, kMainLeft, kMainTop, 600,
                                      450, nullptr, host.menuBar, instance, nullptr);
    host.effectWindow = CreateWindowExA(0, kEffectClass, "", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20,
                                        host.mainWindow, nullptr, instance, nullptr);
    runLocked(addChannel);
    fitToEditor();
    ShowWindow(host.mainWindow, SW_SHOW);

    QV_initall();
    MSG message;
    // GetMessageA gives 0 for the quit message and -1 on an error; both end the loop.
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}
