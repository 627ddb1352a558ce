#pragma once
// Seam: showing a finished report to the user.

// Shows the report text and waits until the user has dismissed it; returns the button id
// (1 for OK).
int QV_platform_show_report(const char* text);

#if !defined(_WIN32)
// Headless builds send every report to standard error and to this sink, so tests can see
// what was reported. Passing null restores the default (standard error only).
typedef void (*QV_report_sink)(const char* text);
QV_report_sink QV_set_report_sink(QV_report_sink sink);
#endif
