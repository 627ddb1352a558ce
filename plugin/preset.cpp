#include "plugin/preset.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "plugin/application.h"
#include "qv/core/command.h"
#include "qv/gfx/win/win.h"

namespace {

// A preset holds the raw 32 bits of each value, little-endian like the machines the
// product runs on.
bool readValue(std::FILE* file, QV_value& param)
{
    unsigned char bytes[4];
    if (std::fread(bytes, 1, sizeof bytes, file) != sizeof bytes) return false;
    int32_t bits;
    std::memcpy(&bits, bytes, sizeof bits);
    param.value.i = bits;
    return true;
}

bool writeValue(std::FILE* file, const QV_value& param)
{
    const int32_t bits = param.value.i;
    unsigned char bytes[4];
    std::memcpy(bytes, &bits, sizeof bytes);
    return std::fwrite(bytes, 1, sizeof bytes, file) == sizeof bytes;
}

long fileSize(std::FILE* file)
{
    if (std::fseek(file, 0, SEEK_END) != 0) return -1;
    const long size = std::ftell(file);
    if (std::fseek(file, 0, SEEK_SET) != 0) return -1;
    return size;
}

}  // namespace

void QV_Application::setControlButton(int slot, int32_t value)
{
    if (QV_Wid* button = widgets[slot]) QV_command("QV_Wid_Butt %o -val %i", button, value);
}

// The modal dialog swallowed the release of the button that started the operation.
void QV_Application::releaseMouse()
{
    if (!window) return;
    window->captured = nullptr;
    window->hover = nullptr;
}

const char* QV_Application::readPresetFile(const char* path)
{
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return "Cannot open this file.";
    const char* message = nullptr;
    char header[QV_preset_header_length];
    if (fileSize(file) != static_cast<long>(QV_preset_file_length))
        message = "Bad content in preset file.";
    else if (std::fread(header, 1, sizeof header, file) != sizeof header)
        message = "Cannot read header in preset file.";
    // The product string has no zero before its end: comparing all L bytes is comparing
    // the texts, without reading past a header that is not terminated.
    else if (std::memcmp(header, QV_product_string, sizeof header) != 0)
        message = "Wrong header in preset file.";
    else
        for (Param* param : {static_cast<Param*>(&state), static_cast<Param*>(&frequency)}) {
            if (!readValue(file, *param)) {
                message = "Cannot read params from preset file.";
                break;
            }
            param->changed(contextOf(*param));
        }
    std::fclose(file);
    return message;
}

const char* QV_Application::writePresetFile(const char* path)
{
    std::FILE* file = std::fopen(path, "wb");
    if (!file) return "Cannot open preset file.";
    const char* message = nullptr;
    if (std::fwrite(QV_product_string, 1, QV_preset_header_length, file) != QV_preset_header_length)
        message = "Cannot write header to preset file.";
    // The values count as written only once they reached the file.
    else if (!writeValue(file, state) || !writeValue(file, frequency) || std::fflush(file) != 0)
        message = "Cannot write params to preset file.";
    std::fclose(file);
    return message;
}

void QV_Application::loadPreset()
{
    setControlButton(LOAD_BUTTON, 1);
    if (const char* path = dialog.open())
        if (const char* message = readPresetFile(path)) QV_show_preset_error(message);
    setControlButton(LOAD_BUTTON, 0);
    releaseMouse();
}

void QV_Application::savePreset()
{
    setControlButton(SAVE_BUTTON, 1);
    if (const char* path = dialog.save())
        if (const char* message = writePresetFile(path)) QV_show_preset_error(message);
    setControlButton(SAVE_BUTTON, 0);
    releaseMouse();
}
