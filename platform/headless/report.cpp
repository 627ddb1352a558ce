/*
 * Writes a report to standard error, passes the same text to the sink if one is installed, and
 * returns without waiting for a user.
 */
#include <atomic>
#include <cstdio>

#include "platform/report.h"

static std::atomic<QV_report_sink> reportSink{nullptr};

QV_report_sink QV_set_report_sink(QV_report_sink sink)
{
    return reportSink.exchange(sink);
}

int QV_platform_show_report(const char* text)
{
    std::fprintf(stderr, "ERROR\n%s\n", text);
    if (QV_report_sink sink = reportSink.load()) sink(text);
    return 1;
}
