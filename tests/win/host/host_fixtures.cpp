/*
 * Sets up the simulated ASIO device, starts the host against it and clicks the editor's on/off
 * button. The constructor fills the shared device block before startHost() launches the process,
 * so a test can still alter it in between. The click is posted to another process, so the helper
 * waits for it to take effect.
 */
#include "tests/win/host/host_fixtures.h"

#include "qv/asio/iasio.h"

ToneAsioTest::ToneAsioTest()
{
    tone->inputs = 4;
    tone->outputs = 2;
    tone->sampleType = QV_ASIO_INT32_LSB;
    tone->rates[0] = 48000;
    tone->rates[1] = 44100;
    tone->rateCount = 2;
    tone->bufferSize = 256;
    tone->tones[0][0] = {60, 0.25};
    tone->tones[0][1] = {2000, 0.25};
    tone->tones[1][0] = {700, 0.25};
    tone->tones[2][0] = {1000, 0.25};
    tone->tones[3][0] = {3000, 0.25};
}

std::unique_ptr<HostProcess> ToneAsioTest::startHost()
{
    auto host = std::make_unique<HostProcess>();
    EXPECT_TRUE(host->waitForWindow()) << "the host's main window did not come up";
    return host;
}

void pressOnOffButton(HostProcess& host)
{
    // The button's middle in the editor: the controls panel starts at (10, 56), the
    // button 11 pixels inside it and 40 by 24 large.
    HWND editor = host.editor();
    ASSERT_NE(editor, nullptr) << "no editor window in the effect window";
    POINT at{10 + 11 + 20, 56 + 11 + 12};
    POINT screen = at;
    ClientToScreen(editor, &screen);
    SetCursorPos(screen.x, screen.y);
    const LPARAM where = MAKELPARAM(at.x, at.y);
    PostMessageA(editor, WM_MOUSEMOVE, 0, where);
    PostMessageA(editor, WM_LBUTTONDOWN, MK_LBUTTON, where);
    PostMessageA(editor, WM_LBUTTONUP, 0, where);
    Sleep(300);
    // WM_NULL does nothing, but its answer shows that the host's message loop is running; 5000 ms
    // bounds the wait.
    DWORD_PTR answer;
    SendMessageTimeoutA(host.window(), WM_NULL, 0, 0, SMTO_NORMAL, 5000, &answer);
}
