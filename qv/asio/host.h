#pragma once
// The host side of ASIO: one current driver for the whole process, loaded by name from the
// installed-driver list (QV_AsioDriverList, which must exist) and driven through these
// calls from one thread, the one that created the list. Every call but loadAsioDriver
// returns an ASIO code: QV_ASE_OK on success, QV_ASE_NOT_PRESENT when no driver is loaded
// and initialised, else the driver's answer.
#include "qv/asio/iasio.h"

// Unloads the current driver (as ASIOExit) and loads the named one in its place.
bool loadAsioDriver(const char* name);

// Initialises the current driver: fills driverVersion and name, or errorMessage when the
// driver refuses (QV_ASE_NOT_PRESENT; the driver stays loaded until ASIOExit).
QV_AsioError ASIOInit(QV_AsioDriverInfo* info);
// Stops the current driver if it runs, disposes its buffers and unloads it.
QV_AsioError ASIOExit();

QV_AsioError ASIOGetChannels(long* numInputs, long* numOutputs);
QV_AsioError ASIOGetBufferSize(long* minSize, long* maxSize, long* preferredSize, long* granularity);
QV_AsioError ASIOCanSampleRate(double rate);
QV_AsioError ASIOSetSampleRate(double rate);
// info->channel and info->isInput say which channel; the driver fills the rest.
QV_AsioError ASIOGetChannelInfo(QV_AsioChannelInfo* info);
// Buffers from an earlier call are disposed of first (after a stop, if still running), so a
// host may create buffers again for another mode.
QV_AsioError ASIOCreateBuffers(QV_AsioBufferInfo* infos, long count, long bufferSize,
                               QV_AsioCallbacks* callbacks);
QV_AsioError ASIODisposeBuffers();
QV_AsioError ASIOStart();
// Once this succeeded the driver calls no callback any more.
QV_AsioError ASIOStop();
