/*
 * Shows the text in a modal box with an OK button and returns once the user closes it.
 */
#include <windows.h>

#include "platform/report.h"

int QV_platform_show_report(const char* text)
{
    return MessageBoxA(nullptr, text, "ERROR", MB_OK);
}
