// Audio files as qvrun reads its --in files (tools/qvrun/audio.h): any bytes, opened and
// read in blocks of one pipe's length until a little past their end, or refused.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/fuzz/scratch_file.h"
#include "tools/qvrun/audio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const ScratchFile file("fuzz_audio", ".wav");
    if (!file.write({bytes(data, size)})) return 0;

    AudioInput in;
    if (!in.open(file.path)) return 0;
    constexpr int32_t BLOCK = 256;
    std::vector<int32_t> q30(BLOCK);
    // Headers may claim any length: a few blocks past what the bytes can hold is enough.
    const int64_t blocks = std::min<int64_t>(in.frames(), static_cast<int64_t>(size)) / BLOCK + 2;
    for (int64_t b = 0; b < blocks && in.read(q30.data(), BLOCK); ++b) {
    }
    return 0;
}
