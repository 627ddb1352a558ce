// Audio files as vorn-render reads and filters them (tools/vorn-render/filter_stream.h):
// any bytes, opened by libsndfile from memory, and when they are audio a short render of
// every channel through its own plug-in instance into a WAV file in memory.
#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tools/vorn-render/filter_stream.h"

namespace {

// A file in memory for libsndfile's virtual I/O: read from the input's bytes, or written
// into a growing buffer.
struct MemoryFile {
    std::vector<char> bytes;
    sf_count_t at = 0;

    static MemoryFile& of(void* user) { return *static_cast<MemoryFile*>(user); }
    static sf_count_t length(void* user) { return static_cast<sf_count_t>(of(user).bytes.size()); }
    static sf_count_t seek(sf_count_t offset, int whence, void* user)
    {
        MemoryFile& f = of(user);
        const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f.at : length(user);
        if (offset < -base) return -1;
        f.at = base + offset;
        return f.at;
    }
    static sf_count_t read(void* to, sf_count_t count, void* user)
    {
        MemoryFile& f = of(user);
        const sf_count_t n = std::max<sf_count_t>(0, std::min(count, length(user) - f.at));
        if (n > 0) std::memcpy(to, f.bytes.data() + f.at, static_cast<size_t>(n));
        f.at += n;
        return n;
    }
    static sf_count_t write(const void* from, sf_count_t count, void* user)
    {
        MemoryFile& f = of(user);
        if (f.at + count > length(user)) f.bytes.resize(static_cast<size_t>(f.at + count));
        std::memcpy(f.bytes.data() + f.at, from, static_cast<size_t>(count));
        f.at += count;
        return count;
    }
    static sf_count_t tell(void* user) { return of(user).at; }
};

SF_VIRTUAL_IO memoryIo = {MemoryFile::length, MemoryFile::seek, MemoryFile::read, MemoryFile::write,
                          MemoryFile::tell};

// A file's claims cost time, not faults: a few plug-in instances and a few blocks suffice.
constexpr int kMostChannels = 8;
constexpr sf_count_t kMostFrames = 1 << 13;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemoryFile input;
    input.bytes.assign(data, data + size);
    SF_INFO inInfo{};
    SNDFILE* in = sf_open_virtual(&memoryIo, SFM_READ, &inInfo, &input);
    if (!in) return 0;
    if (inInfo.channels < 1 || inInfo.channels > kMostChannels) {
        sf_close(in);
        return 0;
    }
    MemoryFile output;
    SF_INFO outInfo{};
    outInfo.samplerate = inInfo.samplerate;
    outInfo.channels = inInfo.channels;
    outInfo.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* out = sf_open_virtual(&memoryIo, SFM_WRITE, &outInfo, &output);
    if (out) {
        // Blocks of varied lengths, the filter on, its cutoff somewhere in its travel.
        FilterSettings settings;
        settings.block = 1 + static_cast<long>(size % 509);
        settings.cutoff = static_cast<double>(size % 101) / 100;
        filterStream(in, inInfo, out, settings, [](sf_count_t done) { return done < kMostFrames; });
        sf_close(out);
    }
    sf_close(in);
    return 0;
}
