#include "qv/rts/rts.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

QV_Chain QV_Rts_instances;

static void copyName(char (&to)[64], const char* from)
{
    std::strncpy(to, from ? from : "", sizeof to - 1);
    to[sizeof to - 1] = '\0';
}

// The channel part names up to four channels; five and more are counted.
static const char* const kChannelWords[] = {"", "mono", "stereo", "trio", "quadro"};

QV_Rts::Mode::Mode(int rate, int bits, int block, int channels)
    : QV_Chain_Item(this), rate(rate), block(block), bits(bits), channels(channels)
{
    // Each part is formatted on its own, so a zero value leaves out its part and its
    // argument together: " 48.0 kHz, 16 bit, stereo", "192.0 kHz, 32 bit, 8 ch".
    size_t used = 0;
    auto append = [&](const char* part) {
        used += std::snprintf(text + used, sizeof text - used, "%s%s", used ? ", " : "", part);
        if (used >= sizeof text) used = sizeof text - 1;
    };
    char part[32];
    text[0] = '\0';
    if (rate) {
        std::snprintf(part, sizeof part, "%5.1f kHz", rate * 0.001);
        append(part);
    }
    if (bits) {
        std::snprintf(part, sizeof part, "%d bit", bits);
        append(part);
    }
    if (channels >= 0 && channels < 5) {
        append(kChannelWords[channels]);
    } else {
        std::snprintf(part, sizeof part, "%d ch", channels);
        append(part);
    }
}

QV_Rts::Chan::Chan(const char* name, uint32_t format, int length)
    : QV_Chain_Item(this), data(nullptr), length(length), format(format)
{
    copyName(this->name, name);
}

QV_Rts::Chan::~Chan() = default;

QV_Rts::QV_Rts(const char* name)
    : curMode(nullptr),
      running(false),
      classItem(this),
      instanceItem(this),
      blocksOpen(false),
      blocksInside(0)
{
    copyName(this->name, name);
}

QV_Rts::~QV_Rts()
{
    closeBlocks();
    if (classItem.chain) classItem.chain->remove(&classItem);
    if (instanceItem.chain) instanceItem.chain->remove(&instanceItem);
    deleteModes(modes);
    deleteChans(inputs);
    deleteChans(outputs);
}

void QV_Rts::enlist(QV_Chain& classInstances)
{
    classInstances.insert(&classItem);
    QV_Rts_instances.insert(&instanceItem);
}

void QV_Rts::deleteModes(QV_Chain& chain)
{
    while (chain.count) {
        QV_Chain_Item* item = chain.first();
        chain.remove(item);
        delete static_cast<Mode*>(item);
    }
}

void QV_Rts::deleteChans(QV_Chain& chain)
{
    while (chain.count) {
        QV_Chain_Item* item = chain.first();
        chain.remove(item);
        delete static_cast<Chan*>(item);
    }
}

QV_status QV_Rts::init()
{
    return QV_OK;
}

QV_status QV_Rts::deinit()
{
    // Also from the open state: no block may be using the channels deleted here.
    closeBlocks();
    deleteModes(modes);
    deleteChans(inputs);
    deleteChans(outputs);
    return QV_OK;
}

QV_status QV_Rts::mode(Mode* m)
{
    curMode = m;
    return QV_OK;
}

QV_status QV_Rts::free()
{
    curMode = nullptr;
    deleteChans(outputs);
    return QV_OK;
}

QV_status QV_Rts::start()
{
    running = true;
    return QV_OK;
}

QV_status QV_Rts::stop()
{
    running = false;
    return QV_OK;
}

// Sequentially consistent on both sides: either a block handler sees the gate closed, or
// closeBlocks sees that handler inside and waits for it.
bool QV_Rts::enterBlock()
{
    blocksInside.fetch_add(1);
    return blocksOpen.load();
}

void QV_Rts::leaveBlock()
{
    blocksInside.fetch_sub(1);
}

void QV_Rts::openBlocks()
{
    blocksOpen.store(true);
}

void QV_Rts::closeBlocks()
{
    blocksOpen.store(false);
    while (blocksInside.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
