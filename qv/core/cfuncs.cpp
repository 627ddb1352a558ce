/*
 * Defines the status texts, the error report and a resource lookup that reports its own failures.
 * QV_resource asks the platform layer for the bytes; on a failure it goes through QV_REPORT to
 * QV_error_func, which formats the report and hands it to the platform to show.
 */
#include "qv/core/cfuncs.h"

#include <cstdio>

#include "platform/report.h"
#include "platform/resource.h"

// Statuses are compared by address, so each is defined once, here; an equal text elsewhere need
// not be QV_OK. The header's extern declarations must be seen first, since a const at file scope
// would otherwise be local to this file.
const QV_status QV_OK = "Operation OK";
const QV_status QV_ERROR_UNKNOWN = "Unknown error";
const QV_status QV_ERROR_FILE_CANNOT_OPEN = "Cannot open file";
const QV_status QV_ERROR_FILE_CANNOT_READ = "Cannot read file";
const QV_status QV_ERROR_FILE_CANNOT_CLOSE = "Cannot close file";
const QV_status QV_ERROR_MEMORY_CANNOT_ALLOCATE = "Cannot allocate memory";
const QV_status QV_ERROR_MEMORY_CANNOT_REALLOC = "Cannot re-allocate memory";
const QV_status QV_ERROR_MEMORY_CANNOT_FREE = "Cannot free memory";
const QV_status QV_ERROR_PARAM_REQUIRED = "Argument required";
const QV_status QV_ERROR_RESOURCE_CANNOT_LOAD = "Cannot load resource";
const QV_status QV_ERROR_RESOURCE_CANNOT_FIND = "Cannot find resource";
const QV_status QV_ERROR_RESOURCE_CANNOT_LOCK = "Cannot lock resource";
const QV_status QV_ERROR_AUDIO = "Audio operating error";
const QV_status QV_ERROR_AUDIO_CANNOT_OPEN = "Cannot open audio device";
const QV_status QV_ERROR_AUDIO_CANNOT_INPUT_STOP = "Cannot stop input audio device";
const QV_status QV_ERROR_AUDIO_CANNOT_INPUT_CLOSE = "Cannot close input audio device";
const QV_status QV_ERROR_AUDIO_CANNOT_OUTPUT_RESET = "Cannot reset output audio device";
const QV_status QV_ERROR_AUDIO_CANNOT_OUTPUT_CLOSE = "Cannot close output audio device";
const QV_status QV_ERROR_COMMAND_NOT_FOUND = "Command not found";
const QV_status QV_ERROR_COMMAND_NOT_PARAM = "Param not found";
const QV_status QV_ERROR_COMMAND_NOT_SPACE = "Not enough space for command result";

static const char* const kModule = "QV_cfuncs";

int QV_error_func(const char* file, int line, const char* proc, const char* date, const char* time,
                  const char* message)
{
    // The caller's own: instances on several threads may report at once.
    char reportBuffer[4096];
    // At most 4095 characters and the NUL fit. The message comes first, so a long report loses its
    // tail fields before the error itself. "File" shows the module name given to QV_REPORT, such
    // as "QV_cfuncs".
    std::snprintf(reportBuffer, sizeof reportBuffer,
                  "Error: %s\nFile: %s\nLine: %d\nProc: %s\nDate: %s\nTime: %s", message, file,
                  line, proc, date, time);
    return QV_platform_show_report(reportBuffer);
}

const void* QV_resource(const char* name, uint32_t* size)
{
    const void* bytes = nullptr;
    uint32_t length = 0;
    switch (QV_platform_find_resource(name, &bytes, &length)) {
    case QV_RESOURCE_FOUND:
        if (size) *size = length;
        return bytes;
    case QV_RESOURCE_MISSING:
        // The message here is the resource's name rather than a status text, so that the report
        // tells which one is missing.
        QV_REPORT(kModule, "QV_resource", name);
        break;
    case QV_RESOURCE_CANNOT_LOAD:
        QV_REPORT(kModule, "QV_resource", QV_ERROR_RESOURCE_CANNOT_LOAD);
        break;
    case QV_RESOURCE_CANNOT_LOCK:
        QV_REPORT(kModule, "QV_resource", QV_ERROR_RESOURCE_CANNOT_LOCK);
        break;
    }
    // The failure cases meet here: a zero count keeps a caller that goes by length from reading
    // through the null.
    if (size) *size = 0;
    return nullptr;
}

void QV_initall() {}
