/*
 * Answers file dialogs without showing one: the installed chooser supplies the name, which is
 * copied into the description's buffer as if a user had confirmed it.
 */
#include "platform/headless/dialog.h"

#include <atomic>
#include <cstring>

namespace {

std::atomic<QV_file_chooser> fileChooser{nullptr};

}  // namespace

QV_file_chooser QV_set_file_chooser(QV_file_chooser chooser)
{
    return fileChooser.exchange(chooser);
}

void* QV_platform_program_module()
{
    return nullptr;
}

bool QV_platform_file_dialog(QV_File_Description& description, bool save)
{
    const QV_file_chooser chooser = fileChooser.load();
    const char* chosen = chooser ? chooser(description, save) : nullptr;
    if (!chosen || !description.lpstrFile || description.nMaxFile == 0) return false;
    // Like the Windows dialog, refuse a name that does not fit the buffer.
    const size_t length = std::strlen(chosen);
    // The terminator needs room too: with nMaxFile 8, a 7-character name fits and an 8-character
    // one is refused.
    if (length >= description.nMaxFile) return false;
    std::memcpy(description.lpstrFile, chosen, length + 1);
    return true;
}
