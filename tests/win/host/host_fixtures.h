#pragma once
// What the host's tests share: a host with the tone ASIO device installed, and the
// editor's on/off button.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/win/host/host_process.h"
#include "tests/win/host/tone_asio.h"

// The product string, which the host makes its title.
constexpr char kProductTitle[] = "www.vornaudio.net 3-rd order Butterworth high-pass";

// The tone device with four inputs (the first carries 60 Hz and 2 kHz, the second 700 Hz,
// the others 1 and 3 kHz), two outputs, 48 and 44.1 kHz and 256-frame blocks; each test
// may change the configuration before it starts the host.
class ToneAsioTest : public ::testing::Test {
protected:
    ToneAsioTest();

    std::unique_ptr<HostProcess> startHost();

    SharedBlock<ToneAsioShared> tone{TONE_ASIO_ENV};
    ToneAsioRegistration registration;
};

// Presses the editor's on/off button with the mouse and waits until the host handled it.
void pressOnOffButton(HostProcess& host);
