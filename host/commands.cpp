// The menu commands. Each runs on the user-interface thread with hostMutex held, so the
// audio callback skips every block while the tables, the channels or the block buffer
// change.
#include <cstdlib>
#include <new>

#include "host/host.h"
#include "host/menus.h"
#include "host/settings.h"

extern "C" AEffect* VSTPluginMain(audioMasterCallback audioMaster);

namespace {

const char kModule[] = "host";

// Hands the status back so that a caller can report and return in one statement.
QV_status reported(const char* proc, QV_status status)
{
    QV_REPORT(kModule, proc, status);
    return status;
}

QV_Rts* currentDriver()
{
    return host.curDriver >= 0 ? host.driverTable[host.curDriver] : nullptr;
}

// Null for a channel without an input (-1) and for an index beyond the current driver's list.
const char* inputName(int j)
{
    return j >= 0 && j < host.numInputs ? host.inputTable[j].chan->name : nullptr;
}

void setSampleRate(Instance* channel, int rate)
{
    channel->effect->dispatcher(channel->effect, effSetSampleRate, 0, 0, nullptr,
                                static_cast<float>(rate));
}

// The bound is the table size, not numInputs: menu_driver releases inputs after numInputs has
// dropped to the new driver's count. A channel on input 5 must still give up its place when only 2
// inputs remain.
void releaseInput(Instance* channel)
{
    if (channel->input >= 0 && channel->input < kHostTableSize) --host.inputTable[channel->input].users;
}

// The channel's label and its item's text, after its position or input changed.
void relabel(int k)
{
    Instance* channel = host.channelTable[k];
    channel->relabel(k + 1, inputName(channel->input));
    setItemText(host.channelMenu, kCommandChannel + k, channel->label);
}

}  // namespace

// Shuts the old driver down in the order stop, free, deinit, then starts driver i, refills the
// mode and input tables and opens mode 0. An index out of range is ignored with QV_OK; choosing
// the current driver again goes through the whole sequence.
QV_status menu_driver(int i)
{
    static const char* const proc = "menu_driver";
    if (i < 0 || i >= host.numDrivers) return QV_OK;
    bool wasRunning = false;
    if (QV_Rts* old = currentDriver()) {
        QV_status status;
        if (old->running) {
            if ((status = old->stop()) != QV_OK) return reported(proc, status);
            wasRunning = true;
        }
        // Only an open driver is freed: after a failed mode the device holds nothing.
        if (host.curModeIndex != -1) {
            if ((status = old->free()) != QV_OK) return reported(proc, status);
            host.curModeIndex = -1;
        }
        setItemChecked(host.audioMenu, kCommandDriver + host.curDriver, false);
        // The items this host put in (the modes, or the note that there are none), whatever
        // the driver lists now.
        removeTopItems(host.modeMenu, GetMenuItemCount(host.modeMenu));
        removeTopItems(host.inputMenu, host.numInputs);
        host.numModes = 0;
        host.numInputs = 0;
        if ((status = old->deinit()) != QV_OK) return reported(proc, status);
    }

    QV_Rts* driver = host.driverTable[i];
    QV_status status = driver->init();
    if (status != QV_OK) return reported(proc, status);
    setItemChecked(host.audioMenu, kCommandDriver + i, true);
    host.curDriver = i;

    // The table index is also the offset from kCommandMode, so a mode's number finds both its
    // entry and its menu item. Modes beyond kHostTableSize are left out.
    for (QV_Chain_Item* m = driver->modes.first();
         m != driver->modes.end() && host.numModes < kHostTableSize; m = m->next) {
        QV_Rts::Mode* mode = static_cast<QV_Rts::Mode*>(m);
        host.modeTable[host.numModes] = mode;
        insertRadioItem(host.modeMenu, -1, mode->text, kCommandMode + host.numModes, mode, false);
        ++host.numModes;
    }
    // A driver that finds no sound device offers no mode: the menu says so rather than
    // stay empty.
    if (host.numModes == 0) appendGreyedItem(host.modeMenu, kNoSoundDeviceText);

    // Channels keep their input by index across a driver change, so the shown channel's input is
    // ticked again while the new list is built.
    const Instance* shown = host.curChannel >= 0 ? host.channelTable[host.curChannel] : nullptr;
    for (QV_Chain_Item* c = driver->inputs.first();
         c != driver->inputs.end() && host.numInputs < kHostTableSize; c = c->next) {
        QV_Rts::Chan* chan = static_cast<QV_Rts::Chan*>(c);
        const int j = host.numInputs;
        // Only chan is replaced; users still counts the channels that hold index j from before.
        host.inputTable[j].chan = chan;
        insertRadioItem(host.inputMenu, -1, chan->name, kCommandInput + j, chan,
                        shown && shown->input == j);
        ++host.numInputs;
    }

    // With 2 new inputs, a channel on index 1 keeps it and one on index 2 falls back to -1. Every
    // label is rebuilt, since the same index may now carry another name.
    for (int k = 0; k < host.numChannels; ++k) {
        Instance* channel = host.channelTable[k];
        if (channel->input >= host.numInputs) {
            // Must come before the reset to -1, because it reads channel->input.
            releaseInput(channel);
            channel->input = -1;
        }
        relabel(k);
    }

    // Sound resumes only if the old driver was running and mode 0 opened. A failure in menu_mode
    // has been reported there and does not change the result here.
    if (host.numModes > 0 && menu_mode(0) == QV_OK && wasRunning) {
        if ((status = driver->start()) != QV_OK) return reported(proc, status);
    }
    return QV_OK;
}

// Closes the open mode, replaces the block buffer and opens mode m. curModeIndex stays -1 from the
// free until driver->mode succeeds, so after a failure menu_driver does not free the device again.
QV_status menu_mode(int m)
{
    static const char* const proc = "menu_mode";
    QV_Rts* driver = currentDriver();
    if (!driver || m < 0 || m >= host.numModes) return QV_OK;
    if (host.curModeIndex != -1) {
        // The status is looked at only after the tick and the index are cleared, so a failed free
        // also leaves no mode selected.
        const QV_status status = driver->free();
        setItemChecked(host.modeMenu, kCommandMode + host.curModeIndex, false);
        host.curModeIndex = -1;
        if (status != QV_OK) return reported(proc, status);
    }

    QV_Rts::Mode* mode = host.modeTable[m];
    std::free(host.blockBuffer);
    host.blockBuffer = nullptr;
    // The length is 0 while there is no buffer, so it does not promise samples that blockBuffer
    // lacks.
    host.hostChannel.length = 0;
    // Five zeroed stretches of one block each: a block of 512 takes 2560 floats. A block of zero
    // or less leaves the pointer null and ends in the memory error below.
    if (mode->block > 0)
        host.blockBuffer = static_cast<float*>(std::calloc(5 * static_cast<size_t>(mode->block), sizeof(float)));
    if (!host.blockBuffer) return reported(proc, QV_ERROR_MEMORY_CANNOT_ALLOCATE);
    host.hostChannel.length = mode->block;

    const QV_status status = driver->mode(mode);
    if (status != QV_OK) return reported(proc, status);
    for (int k = 0; k < host.numChannels; ++k) setSampleRate(host.channelTable[k], mode->rate);
    setItemChecked(host.modeMenu, kCommandMode + m, true);
    host.curModeIndex = m;
    return QV_OK;
}

// Appends a channel and selects it. A full table, a failed allocation or a null effect returns
// before the host's tables and menus change.
void addChannel()
{
    if (host.numChannels >= kHostTableSize) return;
    Instance* channel = new (std::nothrow) Instance();
    if (!channel) return;
    channel->effect = VSTPluginMain(hostCallback);
    if (!channel->effect) {
        delete channel;
        return;
    }
    const int k = host.numChannels;
    host.channelTable[k] = channel;
    // With no mode open there is no rate to pass on yet; menu_mode sends it to all channels later.
    if (host.curModeIndex != -1) setSampleRate(channel, host.modeTable[host.curModeIndex]->rate);

    if (currentDriver()) {
        for (int j = 0; j < host.numInputs; ++j) {
            // Takes the first input nobody uses: user counts of 1, 0, 0 give input 1. If all are
            // taken, channel->input stays as constructed.
            if (host.inputTable[j].users != 0) continue;
            channel->input = j;
            ++host.inputTable[j].users;
            break;
        }
    }
    channel->relabel(k + 1, inputName(channel->input));
    insertRadioItem(host.channelMenu, k, channel->label, kCommandChannel + k, channel, false);
    // The count has to rise first, as selectChannel rejects any k not below numChannels.
    ++host.numChannels;

    selectChannel(k);
    if (host.numChannels >= 2) setItemEnabled(host.channelMenu, kCommandDelete, true);
    if (host.numChannels == kHostTableSize) setItemEnabled(host.channelMenu, kCommandAdd, false);
}

// Removes the current channel and closes the gap in table and menu. The last remaining channel is
// kept.
void deleteChannel()
{
    const int a = host.curChannel;
    if (host.numChannels < 2 || a < 0 || a >= host.numChannels) return;
    // Closes the editor of the channel to be removed while its instance still exists. If channel 0
    // goes, channel 1 is selected and then slides into slot 0, so curChannel is 0 at the end
    // either way.
    selectChannel(a == 0 ? 1 : 0);

    removeItemAt(host.channelMenu, a);
    Instance* gone = host.channelTable[a];
    releaseInput(gone);
    delete gone;

    // With four channels and a = 1, slots 2 and 3 move to 1 and 2. Items are addressed by position
    // here because their command ids are still the old ones.
    for (int k = a; k + 1 < host.numChannels; ++k) {
        Instance* channel = host.channelTable[k + 1];
        host.channelTable[k] = channel;
        channel->relabel(k + 1, inputName(channel->input));
        setItemTextAndId(host.channelMenu, k, channel->label, kCommandChannel + k);
    }
    --host.numChannels;
    // Clears the slot left over at the end, which still holds a pointer that was moved down or
    // deleted.
    host.channelTable[host.numChannels] = nullptr;

    host.curChannel = 0;
    if (host.numChannels < 2) setItemEnabled(host.channelMenu, kCommandDelete, false);
    setItemEnabled(host.channelMenu, kCommandAdd, true);
}

// Both editors use the one effectWindow, so the old one is closed before the new one opens. The
// input menu's tick follows the shown channel.
void selectChannel(int k)
{
    if (k < 0 || k >= host.numChannels) return;
    if (host.curChannel >= 0) {
        Instance* shown = host.channelTable[host.curChannel];
        setItemChecked(host.channelMenu, kCommandChannel + host.curChannel, false);
        shown->effect->dispatcher(shown->effect, effEditClose, 0, 0, host.effectWindow, 0.0f);
        if (shown->input >= 0) setItemChecked(host.inputMenu, kCommandInput + shown->input, false);
    }
    Instance* channel = host.channelTable[k];
    setItemChecked(host.channelMenu, kCommandChannel + k, true);
    if (channel->input >= 0) setItemChecked(host.inputMenu, kCommandInput + channel->input, true);
    channel->effect->dispatcher(channel->effect, effEditOpen, 0, 0, host.effectWindow, 0.0f);
    host.curChannel = k;
}

// Several channels may share an input, so users is a count, not a flag. Picking the same input
// again releases and retakes it, leaving the count as it was.
void selectInput(int j)
{
    if (host.curChannel < 0 || j < 0 || j >= host.numInputs) return;
    Instance* channel = host.channelTable[host.curChannel];
    if (channel->input >= 0) {
        setItemChecked(host.inputMenu, kCommandInput + channel->input, false);
        releaseInput(channel);
    }
    setItemChecked(host.inputMenu, kCommandInput + j, true);
    ++host.inputTable[j].users;
    channel->input = j;
    relabel(host.curChannel);
}
