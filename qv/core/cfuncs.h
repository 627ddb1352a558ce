#pragma once
// Statuses, the error report and the resource loader.
#include <cstdint>

#include "qv/core/api.h"

// A status is its own message text; success is identity with QV_OK.
typedef const char* QV_status;

QV_API extern const QV_status QV_OK;
QV_API extern const QV_status QV_ERROR_UNKNOWN;
QV_API extern const QV_status QV_ERROR_FILE_CANNOT_OPEN;
QV_API extern const QV_status QV_ERROR_FILE_CANNOT_READ;
QV_API extern const QV_status QV_ERROR_FILE_CANNOT_CLOSE;
QV_API extern const QV_status QV_ERROR_MEMORY_CANNOT_ALLOCATE;
QV_API extern const QV_status QV_ERROR_MEMORY_CANNOT_REALLOC;
QV_API extern const QV_status QV_ERROR_MEMORY_CANNOT_FREE;
QV_API extern const QV_status QV_ERROR_PARAM_REQUIRED;
QV_API extern const QV_status QV_ERROR_RESOURCE_CANNOT_LOAD;
QV_API extern const QV_status QV_ERROR_RESOURCE_CANNOT_FIND;
QV_API extern const QV_status QV_ERROR_RESOURCE_CANNOT_LOCK;
QV_API extern const QV_status QV_ERROR_AUDIO;
QV_API extern const QV_status QV_ERROR_AUDIO_CANNOT_OPEN;
QV_API extern const QV_status QV_ERROR_AUDIO_CANNOT_INPUT_STOP;
QV_API extern const QV_status QV_ERROR_AUDIO_CANNOT_INPUT_CLOSE;
QV_API extern const QV_status QV_ERROR_AUDIO_CANNOT_OUTPUT_RESET;
QV_API extern const QV_status QV_ERROR_AUDIO_CANNOT_OUTPUT_CLOSE;
QV_API extern const QV_status QV_ERROR_COMMAND_NOT_FOUND;
QV_API extern const QV_status QV_ERROR_COMMAND_NOT_PARAM;
QV_API extern const QV_status QV_ERROR_COMMAND_NOT_SPACE;

// Formats "Error/File/Line/Proc/Date/Time" into a 4096-byte buffer of the call (a longer
// report is cut) and shows it; returns the id of the button the user pressed.
QV_API int QV_error_func(const char* file, int line, const char* proc, const char* date,
                         const char* time, const char* message);

// Reports from the calling source module, with the build date and time.
#define QV_REPORT(module, proc, message) \
    QV_error_func((module), __LINE__, (proc), __DATE__, __TIME__, (message))

// The bytes of the named resource of type "DATA" in the module that holds this code, or
// null after one report. When size is given it receives the resource's byte count.
const void* QV_resource(const char* name, uint32_t* size = nullptr);

// Framework initialisation entry; the process-wide values are set up at start-up already.
QV_API void QV_initall();
