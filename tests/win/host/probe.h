#pragma once
// The probe (vorn_host_probe.dll): test code that a test process loads into a running
// vorn.exe, where it reads what another process cannot, such as the menus and the
// channels behind their items, and takes pictures of the main window. Each request is
// one remote thread on an exported function; requests and answers travel through a named
// shared block, which the test names in the environment variable VORN_HOST_PROBE of the
// host it starts.
#include <windows.h>

#define HOST_PROBE_ENV "VORN_HOST_PROBE"

enum { HOST_PROBE_MAX_ITEMS = 256 };

// One menu item, in a walk of the menu bar that enters each pop-up where it stands.
struct ProbeItem {
    int depth;         // 0 for the items of the menu bar
    char text[64];
    UINT id;
    UINT type;         // MFT_* bits
    UINT state;        // MFS_* bits
    bool popup;
    // For the items of the Channel menu's channels: the Instance behind the item.
    int input;
    float sampleRate;  // the plug-in's, as its last effSetSampleRate set it
    char label[64];
};

struct ProbeShared {
    // Request arguments.
    char path[MAX_PATH];     // where a picture goes
    // Answers.
    int itemCount;
    ProbeItem items[HOST_PROBE_MAX_ITEMS];
    int iconWidth;           // of the main window class's large icon, 0 without one
    char mainClass[64];
    char effectClass[64];
    RECT effectRect;         // the effect window, in the main window's client coordinates
    RECT clientRect;         // of the main window
    DWORD mainStyle;
};

// Exported functions (thread procedures). Each answers 1 on success.
//   probeMenus: walks the main window's menu into items, with the window's facts
//   probePicture: saves the whole main window, frame and menu bar included, as a PNG at path
