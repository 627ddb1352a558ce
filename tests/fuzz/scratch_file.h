#pragma once
// A file of the fuzzer's own, for code under test that reads a path: one per process
// under /tmp, rewritten with each input.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

class ScratchFile {
public:
    ScratchFile(const char* stem, const char* extension)
        : path("/tmp/" + std::string(stem) + "_" + std::to_string(getpid()) + extension)
    {
    }

    // The parts one after the other; false when the file cannot be written.
    bool write(std::initializer_list<std::string_view> parts) const
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return false;
        for (std::string_view part : parts) std::fwrite(part.data(), 1, part.size(), f);
        return std::fclose(f) == 0;
    }

    const std::string path;
};

inline std::string_view bytes(const uint8_t* data, size_t size) { return {reinterpret_cast<const char*>(data), size}; }
