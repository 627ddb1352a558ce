// The product's executable until the standalone host takes over: a window that shows the
// editor of one plug-in instance, created through the entry point as any host would.
#include <windows.h>

#include "vst2/aeffect.h"

extern "C" AEffect* VSTPluginMain(audioMasterCallback audioMaster);

namespace {

VstIntPtr hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

LRESULT CALLBACK frameProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show)
{
    AEffect* effect = VSTPluginMain(hostCallback);
    if (!effect) return 1;
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, 44100.0f);

    WNDCLASSA frameClass{};
    frameClass.lpfnWndProc = frameProcedure;
    frameClass.hInstance = instance;
    frameClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    frameClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    frameClass.lpszClassName = "VORNFRAME";
    RegisterClassA(&frameClass);

    char title[kVstMaxStringLen] = "";
    effect->dispatcher(effect, effGetProductString, 0, 0, title, 0.0f);
    HWND frame = CreateWindowExA(0, "VORNFRAME", title, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU |
                                 WS_MINIMIZEBOX, CW_USEDEFAULT, CW_USEDEFAULT, 240, 280,
                                 nullptr, nullptr, instance, nullptr);
    ERect* rect = nullptr;
    effect->dispatcher(effect, effEditGetRect, 0, 0, &rect, 0.0f);
    HWND holder = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0,
                                  rect ? rect->right - rect->left : 210,
                                  rect ? rect->bottom - rect->top : 236, frame, nullptr, instance,
                                  nullptr);
    effect->dispatcher(effect, effEditOpen, 0, 0, holder, 0.0f);
    RECT client{0, 0, rect ? rect->right : 210, rect ? rect->bottom : 236};
    AdjustWindowRect(&client, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, FALSE);
    SetWindowPos(frame, nullptr, 0, 0, client.right - client.left, client.bottom - client.top,
                 SWP_NOMOVE | SWP_NOZORDER);
    ShowWindow(frame, show);

    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    return 0;
}
