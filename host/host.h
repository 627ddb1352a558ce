#pragma once
// The standalone host: its state (one set per process), its menu commands and its side of
// the plug-in interface. Everything but the audio callback runs on the user-interface
// thread; the callback shares the state only while it holds hostMutex.
#include <windows.h>

#include "host/host_lock.h"
#include "host/instance.h"
#include "qv/core/cfuncs.h"
#include "qv/rts/rts.h"
#include "vst2/aeffect.h"

// Menu command ids: the top four bits select the command, the low twelve the entry.
enum HostCommand : UINT {
    kCommandDriver = 0x1000,   // + driver index
    kCommandMode = 0x2000,     // + mode index
    kCommandAdd = 0x3000,
    kCommandDelete = 0x4000,
    kCommandChannel = 0x5000,  // + channel index
    kCommandInput = 0x6000,    // + input index
    kCommandHelp = 0x7000,
    kCommandGroup = 0xF000,
    kCommandEntry = 0x0FFF,
};

constexpr int kHostTableSize = 32;    // drivers, modes, inputs and channels, each
constexpr DWORD kCommandWaitMs = 1000;

struct HostInput {
    QV_Rts::Chan* chan = nullptr;  // the current driver's input channel
    int users = 0;                 // channels connected to this input position
};

struct HostState {
    HostLock hostMutex;
    QV_Rts* driverTable[kHostTableSize] = {};
    int numDrivers = 0;
    int curDriver = -1;
    QV_Rts::Mode* modeTable[kHostTableSize] = {};
    int numModes = 0;
    int curModeIndex = -1;
    HostInput inputTable[kHostTableSize];
    int numInputs = 0;
    Instance* channelTable[kHostTableSize] = {};
    int numChannels = 0;
    int curChannel = -1;
    // Five arrays of the mode's block length: input, plug-in left and right, mix left and
    // right. Null until a mode is chosen.
    float* blockBuffer = nullptr;
    // The host's float buffers as a driver channel; data moves over blockBuffer.
    QV_Rts::Chan hostChannel{"host", QV_RTS_FORMAT_FLOAT32, 0};

    HWND mainWindow = nullptr;
    HWND effectWindow = nullptr;
    HMENU menuBar = nullptr;
    HMENU audioMenu = nullptr;
    HMENU modeMenu = nullptr;
    HMENU channelMenu = nullptr;
    HMENU inputMenu = nullptr;
    MENUITEMINFOA item{};  // the one item description all menu code fills

    bool commandRunning = false;  // a locked command is on the stack
    bool closePending = false;    // the main window was closed while one was
    bool closed = false;
};

extern HostState host;

// ---- the plug-in interface (host side) ----
// The callback every plug-in instance gets: the host's version, its vendor, 0 for the rest.
VstIntPtr hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                       void* ptr, float opt);
// The block notification of both driver classes, on the streaming thread.
void notify();

// ---- menu commands; the callers hold hostMutex ----
QV_status menu_driver(int i);
QV_status menu_mode(int m);
void addChannel();
void deleteChannel();
void selectChannel(int k);
void selectInput(int j);

// ---- the main window ----
// Runs one menu command by its id under hostMutex (Help without it).
void runCommand(UINT id);
// The main window's close: stops and frees everything, then posts the quit message.
void closeHost();
// Start-up, the message loop and the exit code.
int runHost(HINSTANCE instance);
