#pragma once
// How preset files meet the file system: reading never waits on something that is not a
// regular file, and saving never leaves a preset half written.
#include <cstdio>
#include <string>

// The file at path opened for reading when it is a regular file; null otherwise, at once
// (a FIFO, a device or a folder is refused without waiting for a writer).
std::FILE* QV_preset_open_read(const char* path);

// A new empty file in the folder of path, opened for writing, to become path once it is
// complete; its name goes to temp. Null when path names something other than a regular
// file, or the folder takes no new file.
std::FILE* QV_preset_create_beside(const char* path, std::string& temp);

// Flushes the file onto the disk and closes it; false when any of that failed.
bool QV_preset_close_durably(std::FILE* file);

// Puts the file temp in the place of path in one step; false, with path as it was, when
// that is not possible.
bool QV_preset_replace(const char* temp, const char* path);
