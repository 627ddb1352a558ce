/*
 * Keeps the one loaded driver and forwards the host's calls to it, recording how far it has come:
 * loaded, initialised, buffers created, started. The host is expected to go through these stages
 * in that order. Calls that need an initialised driver fetch it through ready() and answer
 * QV_ASE_NOT_PRESENT without one. The flags tell ASIOExit and ASIODisposeBuffers what has to be
 * undone first. Nothing locks this state, which is why the calls belong to one thread.
 */
#include "qv/asio/host.h"

#include <cstring>

#include "qv/asio/drivers.h"

namespace {

// The one current driver and what the host has asked of it.
struct Current {
    QV_IAsio* driver;
    bool initialised;
    bool buffersCreated;
    bool started;
};
Current current = {nullptr, false, false, false};

QV_IAsio* ready()
{
    return current.initialised ? current.driver : nullptr;
}

}  // namespace

bool loadAsioDriver(const char* name)
{
    // The old driver goes before the new name is looked up, so a failed load leaves no driver
    // current.
    ASIOExit();
    QV_AsioDriverList* list = QV_AsioDriverList::current();
    if (!list || !name) return false;
    current.driver = list->create(name);
    return current.driver != nullptr;
}

QV_AsioError ASIOInit(QV_AsioDriverInfo* info)
{
    // Cleared up front so that the caller finds no stale version or text, whichever way the call
    // ends.
    info->driverVersion = 0;
    info->name[0] = '\0';
    info->errorMessage[0] = '\0';
    if (!current.driver) {
        std::strcpy(info->errorMessage, "No ASIO driver loaded");
        return QV_ASE_NOT_PRESENT;
    }
    if (!current.driver->init(info->sysRef)) {
        current.driver->getErrorMessage(info->errorMessage);
        // The last byte is forced to NUL in case the driver fills the whole field: of 124 bytes at
        // most 123 are text.
        info->errorMessage[sizeof info->errorMessage - 1] = '\0';
        return QV_ASE_NOT_PRESENT;
    }
    current.initialised = true;
    info->driverVersion = current.driver->getDriverVersion();
    current.driver->getDriverName(info->name);
    info->name[sizeof info->name - 1] = '\0';
    return QV_ASE_OK;
}

QV_AsioError ASIOExit()
{
    // Takes current.driver rather than ready(), so that a driver loaded but never initialised is
    // released too. The answers of stop and disposeBuffers are ignored, as unloading goes ahead
    // regardless.
    QV_IAsio* driver = current.driver;
    if (!driver) return QV_ASE_OK;
    if (current.started) driver->stop();
    if (current.buffersCreated) driver->disposeBuffers();
    // With the state emptied, a further call returns at once, so the list's destructor may call
    // this after the host has.
    current = Current{nullptr, false, false, false};
    driver->Release();
    return QV_ASE_OK;
}

QV_AsioError ASIOGetChannels(long* numInputs, long* numOutputs)
{
    QV_IAsio* driver = ready();
    return driver ? driver->getChannels(numInputs, numOutputs) : QV_ASE_NOT_PRESENT;
}

QV_AsioError ASIOGetBufferSize(long* minSize, long* maxSize, long* preferredSize, long* granularity)
{
    QV_IAsio* driver = ready();
    return driver ? driver->getBufferSize(minSize, maxSize, preferredSize, granularity)
                  : QV_ASE_NOT_PRESENT;
}

QV_AsioError ASIOCanSampleRate(double rate)
{
    QV_IAsio* driver = ready();
    return driver ? driver->canSampleRate(rate) : QV_ASE_NOT_PRESENT;
}

QV_AsioError ASIOSetSampleRate(double rate)
{
    QV_IAsio* driver = ready();
    return driver ? driver->setSampleRate(rate) : QV_ASE_NOT_PRESENT;
}

QV_AsioError ASIOGetChannelInfo(QV_AsioChannelInfo* info)
{
    QV_IAsio* driver = ready();
    if (!driver) return QV_ASE_NOT_PRESENT;
    QV_AsioError rc = driver->getChannelInfo(info);
    info->name[sizeof info->name - 1] = '\0';
    return rc;
}

QV_AsioError ASIOCreateBuffers(QV_AsioBufferInfo* infos, long count, long bufferSize,
                               QV_AsioCallbacks* callbacks)
{
    QV_IAsio* driver = ready();
    if (!driver) return QV_ASE_NOT_PRESENT;
    if (current.buffersCreated) {
        // If the driver refuses to stop or dispose, its answer is returned and no new buffers are
        // requested.
        QV_AsioError rc = ASIODisposeBuffers();
        if (rc != QV_ASE_OK) return rc;
    }
    QV_AsioError rc = driver->createBuffers(infos, count, bufferSize, callbacks);
    current.buffersCreated = rc == QV_ASE_OK;
    return rc;
}

QV_AsioError ASIODisposeBuffers()
{
    QV_IAsio* driver = ready();
    if (!driver) return QV_ASE_NOT_PRESENT;
    if (current.started) {
        QV_AsioError rc = ASIOStop();
        if (rc != QV_ASE_OK) return rc;
    }
    QV_AsioError rc = driver->disposeBuffers();
    // After a refusal the flag stays set, so ASIOExit tries the disposal again.
    if (rc == QV_ASE_OK) current.buffersCreated = false;
    return rc;
}

QV_AsioError ASIOStart()
{
    QV_IAsio* driver = ready();
    if (!driver) return QV_ASE_NOT_PRESENT;
    QV_AsioError rc = driver->start();
    if (rc == QV_ASE_OK) current.started = true;
    return rc;
}

QV_AsioError ASIOStop()
{
    QV_IAsio* driver = ready();
    if (!driver) return QV_ASE_NOT_PRESENT;
    QV_AsioError rc = driver->stop();
    if (rc == QV_ASE_OK) current.started = false;
    return rc;
}
