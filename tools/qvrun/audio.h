#pragma once
// Audio files through libsndfile, converted to and from Q30 samples as the plug-in
// converts: clamped to +-1.0, scaled by 2^30 and truncated; back as floats times 2^-30.
#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

// One channel of an audio file, read block by block.
class AudioInput {
public:
    ~AudioInput();
    // Opens the file; false with error() on failure.
    bool open(const std::string& path);
    // Fills n Q30 samples from the first channel, zeros after the end of the file.
    bool read(int32_t* q30, int32_t n);

    int32_t rate() const { return info_.samplerate; }
    int64_t frames() const { return info_.frames; }
    const std::string& error() const { return error_; }

private:
    SNDFILE* file_ = nullptr;
    SF_INFO info_ = {};
    std::vector<float> frames_;
    std::string error_;
};

// A mono file of float samples, written block by block; its container follows the
// file name's extension (wav when there is none that it knows).
class AudioOutput {
public:
    ~AudioOutput();
    bool open(const std::string& path, int32_t rate);
    bool write(const int32_t* q30, int32_t n);
    // Closes the file; false when the last writes did not reach it.
    bool close();
    const std::string& error() const { return error_; }

private:
    SNDFILE* file_ = nullptr;
    std::vector<float> samples_;
    std::string error_;
};

// A Q30 sample from a float, NaN counting as silence.
int32_t toQ30(float x);
