/*
 * Runs ASIO devices as block drivers. classInit makes an object for each driver it can name; a
 * device then goes through init, mode, free and deinit. init reads its sizes, rates and inputs,
 * and mode creates the double buffers and starts it. From then on the device calls bufferSwitch,
 * which carries no object pointer and so finds the driver through currentDriver; switchBlock
 * points the channels at the current half and calls the function given to classInit. bufferInfos
 * ties the steps together: inputs first, then outputs, in chain order.
 */
#include "qv/rts/asio.h"

#include <atomic>
#include <new>

#include "qv/asio/drivers.h"
#include "qv/asio/host.h"

QV_Chain QV_Rts_Asio::instances;

namespace {

const char* const kModule = "QV/Rts/Asio";

void (*notifyBlock)() = nullptr;

// The driver whose buffers the device switches, and what ASIOInit told about the device.
std::atomic<QV_Rts_Asio*> currentDriver{nullptr};
QV_AsioDriverInfo driverInfo;
QV_AsioDriverList* driverList = nullptr;

const int kRates[] = {48000, 96000, 192000, 44100};

constexpr long kHostEngineVersion = 2;

int limited(long count)
{
    // A negative count becomes 0 and a large one is cut to kMaxChannels, which bounds the channel
    // loops and the records they fill.
    return count < 0 ? 0 : count > QV_Rts_Asio::kMaxChannels ? QV_Rts_Asio::kMaxChannels : count;
}

// The device's description of one channel when the converter can read its samples.
bool usableChannel(int channel, bool input, QV_AsioChannelInfo* info, uint32_t* format)
{
    *info = QV_AsioChannelInfo();
    // The channel number and direction are the question put to the device; the call fills in the
    // rest of the record.
    info->channel = channel;
    info->isInput = input;
    if (ASIOGetChannelInfo(info) != QV_ASE_OK) return false;
    *format = QV_Rts_Asio::formatOf(info->type);
    // 0 means that formatOf has no match for the sample type; callers then skip this channel and
    // go on with the next.
    return *format != 0;
}

QV_status failed(const char* proc, const char* call)
{
    QV_REPORT(kModule, proc, call);
    return QV_ERROR_AUDIO;
}

}  // namespace

QV_Rts_Asio::Chan::Chan(const char* name, uint32_t format, int length, int index)
    : QV_Rts::Chan(name, format, length), index(index)
{
}

QV_Rts_Asio::QV_Rts_Asio(const char* name)
    : QV_Rts(name),
      inChannels(0),
      outChannels(0),
      minSize(0),
      maxSize(0),
      preferredSize(0),
      granularity(0),
      bufferInfos(),
      callbacks(),
      deviceOutChannels(0)
{
}

QV_Rts_Asio::~QV_Rts_Asio()
{
    QV_Rts_Asio* self = this;
    // Clears currentDriver only while it names this object, so deleting an idle driver does not
    // cut off the one in use. self is a copy because a failed exchange overwrites it with the
    // value found.
    currentDriver.compare_exchange_strong(self, nullptr);
}

// The types from LSB16 to LSB24 keep fewer valid bits in a 32-bit word, whereas INT24_LSB is three
// packed bytes, so the two 24-bit types need different formats.
uint32_t QV_Rts_Asio::formatOf(long sampleType)
{
    switch (sampleType) {
    case QV_ASIO_INT16_LSB: return QV_RTS_FORMAT_INT16;
    case QV_ASIO_INT24_LSB: return QV_RTS_FORMAT_INT24_PACKED;
    case QV_ASIO_INT32_LSB: return QV_RTS_FORMAT_INT32;
    case QV_ASIO_FLOAT32_LSB: return QV_RTS_FORMAT_FLOAT32;
    case QV_ASIO_FLOAT64_LSB: return QV_RTS_FORMAT_FLOAT64;
    case QV_ASIO_INT32_LSB16: return QV_RTS_FORMAT_INT16_IN_32;
    case QV_ASIO_INT32_LSB18: return QV_RTS_FORMAT_INT18_IN_32;
    case QV_ASIO_INT32_LSB20: return QV_RTS_FORMAT_INT20_IN_32;
    case QV_ASIO_INT32_LSB24: return QV_RTS_FORMAT_INT24_IN_32;
    default: return 0;
    }
}

QV_status QV_Rts_Asio::classInit(void (*notify)())
{
    notifyBlock = notify;
    driverList = new (std::nothrow) QV_AsioDriverList();
    if (!driverList) return QV_ERROR_MEMORY_CANNOT_ALLOCATE;
    for (int i = 0; i < driverList->count(); ++i) {
        char name[32];
        // A driver whose name cannot be read is passed over and does not fail the whole start.
        if (!driverList->driverName(i, name, sizeof name)) continue;
        QV_Rts_Asio* driver = new (std::nothrow) QV_Rts_Asio(name);
        if (!driver) return QV_ERROR_MEMORY_CANNOT_ALLOCATE;
        driver->enlist(instances);
    }
    return QV_OK;
}

// The loop runs on the count, so it relies on each deleted driver leaving the instances chain.
void QV_Rts_Asio::classExit()
{
    while (instances.count) delete static_cast<QV_Rts_Asio*>(instances.first()->data);
    delete driverList;
    driverList = nullptr;
}

QV_status QV_Rts_Asio::init()
{
    static const char* const proc = "QV_Rts_Asio::init";
    QV_Rts::init();
    loadAsioDriver(name);
    driverInfo = QV_AsioDriverInfo();
    driverInfo.asioVersion = kHostEngineVersion;
    if (ASIOInit(&driverInfo) != QV_ASE_OK) return failed(proc, "ASIOInit");

    long in = 0, out = 0;
    if (ASIOGetChannels(&in, &out) != QV_ASE_OK) return failed(proc, "ASIOGetChannels");
    inChannels = limited(in);
    // deviceOutChannels keeps the device's count, because mode lowers outChannels to the usable
    // ones.
    outChannels = deviceOutChannels = limited(out);

    long sizes[4] = {0, 0, 0, 0};
    if (ASIOGetBufferSize(&sizes[0], &sizes[1], &sizes[2], &sizes[3]) != QV_ASE_OK)
        return failed(proc, "ASIOGetBufferSize");
    minSize = sizes[0];
    maxSize = sizes[1];
    preferredSize = sizes[2];
    granularity = sizes[3];

    // Comes after the buffer sizes, since every mode is made with preferredSize.
    for (int rate : kRates)
        if (ASIOCanSampleRate(rate) == QV_ASE_OK) modes.insert(new Mode(rate, 32, preferredSize, inChannels));

    int usable = 0;
    for (int ch = 0; ch < inChannels; ++ch) {
        QV_AsioChannelInfo info;
        uint32_t format;
        // Skipped channels leave gaps, so each Chan keeps its device number: of channels 0, 1 and
        // 2 with 1 unusable, the indexes are 0 and 2 and inChannels becomes 2.
        if (!usableChannel(ch, true, &info, &format)) continue;
        inputs.insert(new Chan(info.name, format, preferredSize, ch));
        ++usable;
    }
    inChannels = usable;

    // Stored last, so a failed init does not make this driver the target of switches.
    currentDriver.store(this);
    return QV_OK;
}

QV_status QV_Rts_Asio::mode(Mode* m)
{
    static const char* const proc = "QV_Rts_Asio::mode";
    QV_Rts::mode(m);
    // Channels a failed mode left behind have no buffers; they would overrun the records.
    deleteChans(outputs);
    if (ASIOSetSampleRate(m->rate) != QV_ASE_OK) return failed(proc, "ASIOSetSampleRate");

    // switchBlock later walks the same chains with the same counting, so the records must follow
    // chain order and neither chain may change while the device runs.
    int n = 0;
    for (QV_Chain_Item* i = inputs.first(); i != inputs.end(); i = i->next)
        bufferInfos[n++] = QV_AsioBufferInfo{1, static_cast<Chan*>(i)->index, {nullptr, nullptr}};
    // Every mode looks at all of the device's outputs, not only at those a mode before
    // found usable: the usable ones need not be the lowest numbers.
    int usable = 0;
    for (int ch = 0; ch < deviceOutChannels; ++ch) {
        QV_AsioChannelInfo info;
        uint32_t format;
        if (!usableChannel(ch, false, &info, &format)) continue;
        outputs.insert(new Chan(info.name, format, preferredSize, ch));
        bufferInfos[n++] = QV_AsioBufferInfo{0, ch, {nullptr, nullptr}};
        ++usable;
    }
    outChannels = usable;

    // The table is a member because the device goes on using it after this method has returned.
    callbacks = QV_AsioCallbacks{&bufferSwitch, &sampleRateDidChange, &asioMessage, &bufferSwitchTimeInfo};
    if (ASIOCreateBuffers(bufferInfos, inChannels + outChannels, preferredSize, &callbacks) != QV_ASE_OK)
        return failed(proc, "ASIOCreateBuffers");

    // Opened before the start, because the device may switch at once and that block should already
    // be let in; a failed start closes them again.
    openBlocks();
    if (ASIOStart() != QV_ASE_OK) {
        closeBlocks();
        return failed(proc, "ASIOStart");
    }
    return QV_OK;
}

QV_status QV_Rts_Asio::free()
{
    // The result is kept and reported at the end, so a failed stop does not skip the cleanup.
    QV_AsioError stopped = ASIOStop();
    // Also when the device did not stop: from here on no switch touches the channels.
    closeBlocks();
    QV_Rts::free();
    if (stopped != QV_ASE_OK) return failed("QV_Rts_Asio::free", "ASIOStop");
    return QV_OK;
}

QV_status QV_Rts_Asio::deinit()
{
    QV_status status = QV_Rts::deinit();
    ASIOExit();
    QV_Rts_Asio* self = this;
    currentDriver.compare_exchange_strong(self, nullptr);
    return status;
}

void QV_Rts_Asio::switchBlock(long index)
{
    // enterBlock stands first so that it runs on every switch, because leaveBlock below runs
    // whatever the condition gives. The index picks one of two buffer halves, so any other value
    // is ignored.
    if (enterBlock() && curMode && (index == 0 || index == 1)) {
        int n = 0;
        for (QV_Chain_Item* i = inputs.first(); i != inputs.end(); i = i->next)
            static_cast<Chan*>(i)->data = static_cast<uint8_t*>(bufferInfos[n++].buffers[index]);
        // Output records begin after the inputs: with 2 inputs and 2 outputs, inputs use records 0
        // and 1 and outputs 2 and 3, each with the half given by index.
        n = inChannels;
        for (QV_Chain_Item* i = outputs.first(); i != outputs.end(); i = i->next)
            static_cast<Chan*>(i)->data = static_cast<uint8_t*>(bufferInfos[n++].buffers[index]);
        // Called after all data pointers are set, so the function finds this block's buffers and
        // not those of the last.
        if (notifyBlock) notifyBlock();
    }
    leaveBlock();
}

void QV_Rts_Asio::bufferSwitch(long index, QV_AsioBool)
{
    // Before a successful init and after deinit there is no current driver, and a switch then does
    // nothing.
    if (QV_Rts_Asio* driver = currentDriver.load()) driver->switchBlock(index);
}

void QV_Rts_Asio::sampleRateDidChange(double) {}

long QV_Rts_Asio::asioMessage(long selector, long value, void*, double*)
{
    switch (selector) {
    case QV_ASIO_SELECTOR_SUPPORTED:
        // 1 says that the selector is understood, not that the feature exists: SUPPORTS_TIME_CODE
        // gets 1 here and 0 when asked directly.
        switch (value) {
        case QV_ASIO_ENGINE_VERSION:
        case QV_ASIO_RESET_REQUEST:
        case QV_ASIO_RESYNC_REQUEST:
        case QV_ASIO_LATENCIES_CHANGED:
        case QV_ASIO_SUPPORTS_TIME_INFO:
        case QV_ASIO_SUPPORTS_TIME_CODE:
        case QV_ASIO_SUPPORTS_INPUT_MONITOR:
            return 1;
        default:
            return 0;
        }
    case QV_ASIO_ENGINE_VERSION: return kHostEngineVersion;
    case QV_ASIO_RESET_REQUEST: return 1;
    // 0 declines a change of size in place: the channels and buffers were made for preferredSize.
    case QV_ASIO_BUFFER_SIZE_CHANGE: return 0;
    case QV_ASIO_RESYNC_REQUEST: return 1;
    case QV_ASIO_LATENCIES_CHANGED: return 1;
    case QV_ASIO_SUPPORTS_TIME_INFO: return 1;
    case QV_ASIO_SUPPORTS_TIME_CODE: return 0;
    default: return 0;
    }
}

// A device told that time information is supported may switch through here only: the
// block is delivered the same way; no time information comes back.
void* QV_Rts_Asio::bufferSwitchTimeInfo(void*, long index, QV_AsioBool directProcess)
{
    bufferSwitch(index, directProcess);
    return nullptr;
}
