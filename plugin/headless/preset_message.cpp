/*
 * Prints each preset error to standard error, then hands it to one process-wide sink, which may be
 * swapped atomically.
 */
#include <atomic>
#include <cstdio>

#include "plugin/preset.h"

static std::atomic<QV_preset_error_sink> errorSink{nullptr};

QV_preset_error_sink QV_set_preset_error_sink(QV_preset_error_sink sink)
{
    return errorSink.exchange(sink);
}

void QV_show_preset_error(const char* message)
{
    std::fprintf(stderr, "Error\n%s\n", message);
    if (QV_preset_error_sink sink = errorSink.load()) sink(message);
}
