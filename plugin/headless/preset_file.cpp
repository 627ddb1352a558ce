// POSIX file access for presets.
#include "plugin/preset_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

// Shared by the whole process, so two saves at once get different temporary names; the process id
// keeps other processes apart.
std::atomic<unsigned> temporaryCount{0};

}  // namespace

std::FILE* QV_preset_open_read(const char* path)
{
    // O_NONBLOCK: opening a FIFO with no writer returns at once instead of waiting.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info;
    // Tested on the open descriptor, so the file checked is the file read.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "rb");
    if (!file) close(fd);
    return file;
}

std::FILE* QV_preset_create_beside(const char* path, std::string& temp)
{
    struct stat info;
    if (stat(path, &info) == 0 && !S_ISREG(info.st_mode)) return nullptr;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Beside the target, so the later rename stays within one file system.
        temp = std::string(path) + ".~" + std::to_string(getpid()) + "-" +
               std::to_string(temporaryCount.fetch_add(1));
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            // O_EXCL refuses a name already taken; the next count gives a new one.
            if (errno == EEXIST) continue;
            return nullptr;
        }
        if (std::FILE* file = fdopen(fd, "wb")) return file;
        close(fd);
        unlink(temp.c_str());
        return nullptr;
    }
    return nullptr;
}

bool QV_preset_close_durably(std::FILE* file)
{
    // The stream's buffer must reach the kernel before fsync can store it.
    bool written = std::fflush(file) == 0 && fsync(fileno(file)) == 0;
    // fclose stands first so that it runs even after a failed flush.
    written = std::fclose(file) == 0 && written;
    return written;
}

bool QV_preset_replace(const char* temp, const char* path)
{
    return rename(temp, path) == 0;
}
