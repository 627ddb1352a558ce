// Windows file access for presets.
#include "plugin/preset_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>

namespace {

std::atomic<unsigned> temporaryCount{0};

}  // namespace

std::FILE* QV_preset_open_read(const char* path)
{
    HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    // Pipes, consoles and devices are no preset files.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "rb");
    if (!file) _close(fd);
    return file;
}

std::FILE* QV_preset_create_beside(const char* path, std::string& temp)
{
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
        return nullptr;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = std::string(path) + ".~" + std::to_string(GetCurrentProcessId()) + "-" +
               std::to_string(temporaryCount.fetch_add(1));
        HANDLE handle = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            return nullptr;
        }
        // A handle that is not a file on a disk (a device name) takes no preset either.
        const int fd = GetFileType(handle) == FILE_TYPE_DISK
                           ? _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY)
                           : -1;
        if (fd < 0) {
            CloseHandle(handle);
            DeleteFileA(temp.c_str());
            return nullptr;
        }
        if (std::FILE* file = _fdopen(fd, "wb")) return file;
        _close(fd);
        DeleteFileA(temp.c_str());
        return nullptr;
    }
    return nullptr;
}

bool QV_preset_close_durably(std::FILE* file)
{
    bool written = std::fflush(file) == 0 && _commit(_fileno(file)) == 0;
    written = std::fclose(file) == 0 && written;
    return written;
}

bool QV_preset_replace(const char* temp, const char* path)
{
    return MoveFileExA(temp, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
