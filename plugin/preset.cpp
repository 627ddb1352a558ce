#include "plugin/preset.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "plugin/application.h"
#include "plugin/preset_file.h"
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

bool writeValue(std::FILE* file, const QV_Application::Param& param)
{
    const int32_t bits = param.bits();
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
    std::FILE* file = QV_preset_open_read(path);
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
            // The host hears of a loaded value as of an edit.
            beginEdit(*param);
            param->changed(contextOf(*param));
            endEdit(*param);
        }
    std::fclose(file);
    return message;
}

const char* QV_Application::writePresetFile(const char* path)
{
    // The old preset stays whole until the new one is complete on the disk.
    std::string temp;
    std::FILE* file = QV_preset_create_beside(path, temp);
    if (!file) return "Cannot open preset file.";
    const char* message = nullptr;
    if (std::fwrite(QV_product_string, 1, QV_preset_header_length, file) != QV_preset_header_length)
        message = "Cannot write header to preset file.";
    else if (!writeValue(file, state) || !writeValue(file, frequency))
        message = "Cannot write params to preset file.";
    if (!QV_preset_close_durably(file) && !message) message = "Cannot write params to preset file.";
    if (!message && !QV_preset_replace(temp.c_str(), path)) message = "Cannot write params to preset file.";
    if (message) std::remove(temp.c_str());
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
