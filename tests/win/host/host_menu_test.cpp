// The standalone host's menus, channels, drivers and modes, read back from the running
// vorn.exe: what start-up shows, what Add, Delete, the Channel and Input items, a driver
// switch and a mode choice change, and what the user sees when there is no device or
// when a device fails.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "tests/win/host/host_fixtures.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Each path lists the labels from the menu bar down, without the " >" that the read-back shows on
// a submenu; the empty path is the bar itself.
const std::vector<std::string> kTop{};
const std::vector<std::string> kAudio{"&Audio"};
const std::vector<std::string> kMode{"&Audio", "&Mode"};
const std::vector<std::string> kChannel{"&Channel"};
const std::vector<std::string> kInput{"&Channel", "&Input"};

// Fetches the channels anew on each call, so a test can compare the state after each command.
std::vector<std::string> labels(HostProcess& host)
{
    std::vector<std::string> texts;
    for (const ProbeItem& item : host.channels()) texts.push_back(item.label);
    return texts;
}

std::vector<float> rates(HostProcess& host)
{
    std::vector<float> found;
    for (const ProbeItem& item : host.channels()) found.push_back(item.sampleRate);
    return found;
}

std::string windowTitle(HWND window)
{
    char title[128] = "";
    GetWindowTextA(window, title, sizeof title);
    return title;
}

std::string fileBytes(const std::string& path)
{
    // Binary mode keeps the bytes of a picture as they are; a file that cannot be opened gives an
    // empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void expectRadioItems(HostProcess& host)
{
    const ProbeShared& menus = host.probe();
    for (int i = 0; i < menus.itemCount; ++i) {
        const ProbeItem& item = menus.items[i];
        // The top hex digit of an id is its group and the rest the index: 0x6003 is input 3,
        // counted from 0. Drivers are 0x1000, modes 0x2000, channels 0x5000 and inputs 0x6000; Add
        // (0x3000) and Delete (0x4000) are plain commands and are passed over.
        const UINT group = item.id & 0xF000;
        if (group == 0x1000 || group == 0x2000 || group == 0x5000 || group == 0x6000) {
            EXPECT_TRUE(item.type & MFT_RADIOCHECK) << item.text << " is not a radio-check item";
        }
    }
}

class HostStartUp : public ToneAsioTest {};

TEST_F(HostStartUp, MenusListTheDriversTheModesAndTheFirstChannel)
{
    auto host = startHost();
    EXPECT_THAT(host->menu(kTop), ElementsAre("&Audio >", "&Channel >", "&Help (online)"));
    EXPECT_THAT(host->menu(kAudio), ElementsAre("Vorn Tone ASIO [x]", "Windows", "---", "&Mode >"));
    EXPECT_THAT(host->menu(kMode), ElementsAre(" 48.0 kHz, 32 bit, quadro [x]", " 44.1 kHz, 32 bit, quadro"));
    EXPECT_THAT(host->menu(kChannel),
                ElementsAre("1. Tone In 1 [x]", "---", "&Input >", "---", "&Add", "&Delete [grey]"));
    EXPECT_THAT(host->menu(kInput), ElementsAre("Tone In 1 [x]", "Tone In 2", "Tone In 3", "Tone In 4"));
    expectRadioItems(*host);
    EXPECT_EQ(host->itemId(kAudio, "Windows"), 0x1001u);
    EXPECT_EQ(host->itemId(kMode, " 44.1 kHz, 32 bit, quadro"), 0x2001u);
    EXPECT_EQ(host->itemId(kChannel, "&Add"), 0x3000u);
    EXPECT_EQ(host->itemId(kInput, "Tone In 4"), 0x6003u);
    EXPECT_THAT(rates(*host), ElementsAre(48000.0f));
    EXPECT_TRUE(host->picture(artifact("host_start_asio.png")));
}

TEST_F(HostStartUp, MainWindowFitsTheEditorAndCarriesTheProductsTitle)
{
    auto host = startHost();
    const ProbeShared& facts = host->probe();
    EXPECT_STREQ(facts.mainClass, "QVWINDOW");
    EXPECT_STREQ(facts.effectClass, "VORNEFFECT");
    EXPECT_EQ(windowTitle(host->window()), kProductTitle);
    // The client area is exactly the effect window's size, 210 by 236, so the editor fills it with
    // no margin.
    EXPECT_EQ(facts.clientRect.right, 210);
    EXPECT_EQ(facts.clientRect.bottom, 236);
    EXPECT_EQ(facts.effectRect.left, 0);
    EXPECT_EQ(facts.effectRect.top, 0);
    EXPECT_EQ(facts.effectRect.right, 210);
    EXPECT_EQ(facts.effectRect.bottom, 236);
    RECT outer;
    GetWindowRect(host->window(), &outer);
    EXPECT_EQ(outer.left, 50);
    EXPECT_EQ(outer.top, 50);
    const DWORD style = facts.mainStyle;
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX), DWORD(WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX));
    // Neither a sizing frame nor a maximize box: the window keeps the size of its editor.
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0u);
    EXPECT_EQ(facts.iconWidth, 32) << "the program icon is the class's large icon";
    EXPECT_EQ(host->close(), 0u);
}

TEST_F(HostStartUp, SwitchingToADriverWithFewerInputsUnconnectsTheChannelsOnTheMissingOnes)
{
    auto host = startHost();
    // The host starts with one channel and each Add takes the first free input, so three commands
    // use up all four.
    for (int i = 0; i < 3; ++i) host->command(0x3000);
    EXPECT_THAT(labels(*host), ElementsAre("1. Tone In 1", "2. Tone In 2", "3. Tone In 3", "4. Tone In 4"));

    host->command(host->itemId(kAudio, "Windows"));
    EXPECT_THAT(host->menu(kAudio), ElementsAre("Vorn Tone ASIO", "Windows [x]", "---", "&Mode >"));
    EXPECT_THAT(host->menu(kMode), ElementsAre("No sound device [grey]")) << "no wave device on this machine";
    // Channels keep their input by index: 0 and 1 exist on the new driver as Left and Right, while
    // 2 and 3 do not.
    EXPECT_THAT(labels(*host), ElementsAre("1. Left", "2. Right", "3. Unconnected", "4. Unconnected"));
    EXPECT_THAT(host->menu(kInput), ElementsAre("Left", "Right")) << "the shown channel 4 is unconnected";
    // Both inputs are taken: the next channel finds none.
    host->command(0x3000);
    EXPECT_EQ(labels(*host).back(), "5. Unconnected");

    // Back on the device, the freed inputs go to the next channels.
    host->command(host->itemId(kAudio, "Vorn Tone ASIO"));
    // A lost connection is not brought back: channels 3 and 4 stay unconnected although inputs 2
    // and 3 exist again.
    EXPECT_THAT(labels(*host), ElementsAre("1. Tone In 1", "2. Tone In 2", "3. Unconnected", "4. Unconnected",
                                           "5. Unconnected"));
    host->command(0x3000);
    EXPECT_EQ(labels(*host).back(), "6. Tone In 3");
    EXPECT_THAT(host->menu(kMode), ElementsAre(" 48.0 kHz, 32 bit, quadro [x]", " 44.1 kHz, 32 bit, quadro"));
}

TEST_F(HostStartUp, ChoosingAModeSendsItsRateToEveryPlugin)
{
    auto host = startHost();
    host->command(0x3000);
    host->command(0x3000);
    EXPECT_THAT(rates(*host), ElementsAre(48000.0f, 48000.0f, 48000.0f));

    host->command(host->itemId(kMode, " 44.1 kHz, 32 bit, quadro"));
    EXPECT_THAT(host->menu(kMode), ElementsAre(" 48.0 kHz, 32 bit, quadro", " 44.1 kHz, 32 bit, quadro [x]"));
    EXPECT_THAT(rates(*host), ElementsAre(44100.0f, 44100.0f, 44100.0f));
    // Read from the block that the device shares with the test, so this is the rate the device
    // got, not what the menu claims.
    EXPECT_DOUBLE_EQ(tone->rate, 44100.0) << "the device runs at the chosen rate";

    host->command(0x3000);
    EXPECT_THAT(rates(*host), ElementsAre(44100.0f, 44100.0f, 44100.0f, 44100.0f))
        << "a channel added later gets the current rate";
    host->command(host->itemId(kMode, " 48.0 kHz, 32 bit, quadro"));
    EXPECT_THAT(rates(*host), ElementsAre(48000.0f, 48000.0f, 48000.0f, 48000.0f));
}

TEST_F(HostStartUp, TheChannelTableHoldsThirtyTwoChannels)
{
    auto host = startHost();
    // Counts from 1 because start-up has already made the first channel: 31 commands fill the
    // table.
    for (int i = 1; i < 32; ++i) host->command(0x3000);
    ASSERT_EQ(host->channels().size(), 32u);
    std::vector<std::string> channel = host->menu(kChannel);
    // The 32 channels take places 0 to 31, then come a separator, Input and another separator,
    // which puts Add at 35.
    EXPECT_EQ(channel[32 + 3], "&Add [grey]") << "Add is greyed while 32 channels exist";
    // The device has four inputs, so the channels after the fourth have none left to take.
    EXPECT_EQ(host->channels().back().label, std::string("32. Unconnected"));

    // The item is greyed, but the command may still come (a posted id): it is refused.
    host->command(0x3000);
    EXPECT_EQ(host->channels().size(), 32u);
    EXPECT_EQ(host->channels().back().label, std::string("32. Unconnected"));

    // Delete makes room for one, and Add moves up one place, from 35 to 34.
    host->command(0x4000);
    EXPECT_EQ(host->channels().size(), 31u);
    channel = host->menu(kChannel);
    EXPECT_EQ(channel[31 + 3], "&Add");
    EXPECT_EQ(host->close(), 0u);
}

TEST_F(HostStartUp, AFailingDeviceIsReportedByTheDriverAndByTheHost)
{
    // Has to be set before the host starts, as the device is initialised during start-up.
    tone->failInit = true;
    // startHost() is not used here: it waits for the window, and the reports of the failure are to
    // be read first, the driver's and then the host's.
    HostProcess host;
    const HostReport driver = host.nextReport();
    EXPECT_EQ(driver.message, "ASIOInit");
    EXPECT_EQ(driver.proc, "QV_Rts_Asio::init");
    const HostReport own = host.nextReport();
    EXPECT_EQ(own.message, "Audio operating error");
    EXPECT_EQ(own.proc, "menu_driver");
    EXPECT_EQ(own.file, "host");
    ASSERT_TRUE(host.waitForWindow());

    EXPECT_THAT(host.menu(kAudio), ElementsAre("Vorn Tone ASIO", "Windows", "---", "&Mode >"));
    EXPECT_THAT(host.menu(kMode), IsEmpty());
    EXPECT_THAT(host.menu(kInput), IsEmpty());
    // The first channel exists even with no driver current, only without an input.
    EXPECT_THAT(labels(host), ElementsAre("1. Unconnected"));

    host.command(host.itemId(kAudio, "Windows"));
    EXPECT_THAT(host.menu(kAudio), ElementsAre("Vorn Tone ASIO", "Windows [x]", "---", "&Mode >"));
    EXPECT_THAT(host.menu(kInput), ElementsAre("Left", "Right"));
    host.command(0x3000);
    // A driver switch does not connect channel 1, so Left is still free for the channel added
    // next.
    EXPECT_THAT(labels(host), ElementsAre("1. Unconnected", "2. Left"));
    EXPECT_EQ(host.close(), 0u);
}

TEST_F(HostStartUp, AFailedModeLeavesNoModeCurrentAndTheNextModeOrDriverStillOpens)
{
    // Start-up opens 48 kHz, the first mode, so the refusal is met only when 44.1 kHz is chosen.
    tone->refusedRate = 44100;
    auto host = startHost();
    const UINT slow = host->itemId(kMode, " 44.1 kHz, 32 bit, quadro");
    // The failing choice is posted and then raises two reports, which are read in order: first the
    // driver's, then the host's.
    host->post(slow);
    const HostReport driver = host->nextReport();
    EXPECT_EQ(driver.message, "ASIOSetSampleRate");
    EXPECT_EQ(driver.proc, "QV_Rts_Asio::mode");
    const HostReport own = host->nextReport();
    EXPECT_EQ(own.message, "Audio operating error");
    EXPECT_EQ(own.proc, "menu_mode");
    EXPECT_EQ(own.file, "host");
    // The mark does not fall back to 48 kHz: no device is open until a mode or driver is chosen
    // again.
    EXPECT_THAT(host->menu(kMode), ElementsAre(" 48.0 kHz, 32 bit, quadro", " 44.1 kHz, 32 bit, quadro"))
        << "no mode is current";
    EXPECT_THAT(rates(*host), ElementsAre(48000.0f)) << "the plug-ins keep the rate of the last mode that opened";

    host->command(host->itemId(kMode, " 48.0 kHz, 32 bit, quadro"));
    EXPECT_THAT(host->menu(kMode), ElementsAre(" 48.0 kHz, 32 bit, quadro [x]", " 44.1 kHz, 32 bit, quadro"));
    const LONG blocks = tone->blocks;
    // At 48 kHz a block of 256 frames lasts 5.3 ms, so 200 ms leave room for about 37 of them.
    Sleep(200);
    EXPECT_GT(tone->blocks, blocks) << "the device streams again";

    // A driver switch after a failed mode has no open device to free: it goes through
    // at once and reports nothing.
    host->post(slow);
    // Both reports are read off here, so the later check for an empty message concerns the driver
    // switch alone.
    EXPECT_EQ(host->nextReport().message, "ASIOSetSampleRate");
    EXPECT_EQ(host->nextReport().message, "Audio operating error");
    const ULONGLONG start = GetTickCount64();
    host->command(host->itemId(kAudio, "Windows"));
    EXPECT_LT(GetTickCount64() - start, 3000u);
    EXPECT_EQ(host->nextReport(500).message, "");
    EXPECT_THAT(host->menu(kAudio), ElementsAre("Vorn Tone ASIO", "Windows [x]", "---", "&Mode >"));
    // Channel 1 still has input index 0, which is Left on this driver.
    EXPECT_THAT(labels(*host), ElementsAre("1. Left"));
}

// A machine with no wave device and no ASIO driver.
class HostWithoutDevices : public ::testing::Test {};

TEST_F(HostWithoutDevices, TheWindowsDriverIsSelectedWithoutModesAndTheEditorWorks)
{
    HostProcess host;
    ASSERT_TRUE(host.waitForWindow());
    EXPECT_THAT(host.menu(kAudio), ElementsAre("Windows [x]", "---", "&Mode >"));
    EXPECT_THAT(host.menu(kMode), ElementsAre("No sound device [grey]"));
    EXPECT_THAT(host.menu(kChannel), ElementsAre("1. Left [x]", "---", "&Input >", "---", "&Add", "&Delete [grey]"));
    // The Windows driver offers its two inputs even without a device; what is missing is a mode.
    EXPECT_THAT(host.menu(kInput), ElementsAre("Left [x]", "Right"));
    EXPECT_THAT(rates(host), ElementsAre(44100.0f)) << "no mode: the plug-in keeps its own rate";
    EXPECT_EQ(windowTitle(host.window()), kProductTitle);

    const std::string on = artifact("host_no_devices.png");
    const std::string off = artifact("host_no_devices_off.png");
    ASSERT_TRUE(host.picture(on));
    pressOnOffButton(host);
    // The pictures are taken right before and right after the press, so that the press is all that
    // lies between them.
    ASSERT_TRUE(host.picture(off));
    EXPECT_NE(fileBytes(on), fileBytes(off)) << "the button press changed nothing on screen";
    EXPECT_EQ(host.close(), 0u);
}

TEST_F(HostWithoutDevices, NewChannelsTakeTheFirstFreeInputAndDeleteRenumbers)
{
    HostProcess host;
    ASSERT_TRUE(host.waitForWindow());
    host.command(0x3000);
    EXPECT_THAT(host.menu(kChannel), ElementsAre("1. Left", "2. Right [x]", "---", "&Input >", "---", "&Add", "&Delete"));
    EXPECT_THAT(host.menu(kInput), ElementsAre("Left", "Right [x]"));
    host.command(0x3000);
    EXPECT_THAT(labels(host), ElementsAre("1. Left", "2. Right", "3. Unconnected"));
    EXPECT_THAT(host.menu(kInput), ElementsAre("Left", "Right")) << "the shown channel has no input";

    // 0x5001 shows the second channel and 0x4000 deletes the one shown, which frees Right.
    host.command(0x5001);
    host.command(0x4000);
    EXPECT_THAT(host.menu(kChannel),
                ElementsAre("1. Left [x]", "2. Unconnected", "---", "&Input >", "---", "&Add", "&Delete"));
    EXPECT_THAT(host.menu(kInput), ElementsAre("Left [x]", "Right"));
    EXPECT_EQ(host.itemId(kChannel, "2. Unconnected"), 0x5001u) << "the later channel moved down";
    host.command(0x3000);
    EXPECT_THAT(labels(host), ElementsAre("1. Left", "2. Unconnected", "3. Right")) << "Right is free again";

    // From Left, Unconnected, Right: the first command deletes channel 3, on show since it was
    // added, and brings channel 1 back on show; the second deletes that one, Left, so Unconnected
    // is what remains.
    host.command(0x4000);
    host.command(0x4000);
    EXPECT_THAT(host.menu(kChannel), ElementsAre("1. Unconnected [x]", "---", "&Input >", "---", "&Add", "&Delete [grey]"))
        << "deleting the first channel shows the second, which moves to the top";
    EXPECT_EQ(host.close(), 0u);
}

TEST_F(HostWithoutDevices, AnInputMayFeedSeveralChannels)
{
    HostProcess host;
    ASSERT_TRUE(host.waitForWindow());
    host.command(0x3000);
    // Input commands act on the shown channel, here the one just added: it gives up Right for
    // Left, although channel 1 has Left.
    host.command(0x6000);
    EXPECT_THAT(labels(host), ElementsAre("1. Left", "2. Left"));
    EXPECT_THAT(host.menu(kInput), ElementsAre("Left [x]", "Right"));
    host.command(0x3000);
    EXPECT_THAT(labels(host), ElementsAre("1. Left", "2. Left", "3. Right"));
    host.command(0x5000);
    // 0x5000 has put channel 1 on show, so it is channel 1 that changes from Left to Right.
    host.command(0x6001);
    EXPECT_THAT(labels(host), ElementsAre("1. Right", "2. Left", "3. Right"));
    host.command(0x3000);
    EXPECT_EQ(labels(host).back(), "4. Unconnected") << "both inputs are in use";
    // Ids beyond the tables are ignored.
    host.command(0x6005);
    // Likewise there is no tenth channel, no mode at all, no fourth driver and no group 0x8000.
    host.command(0x5009);
    host.command(0x2000);
    host.command(0x1003);
    host.command(0x8000);
    EXPECT_THAT(labels(host), ElementsAre("1. Right", "2. Left", "3. Right", "4. Unconnected"));
    EXPECT_EQ(host.close(), 0u);
}

}  // namespace
