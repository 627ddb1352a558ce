/*
 * Moves audio between libsndfile and blocks of Q30 integers. A reader is opened and then asked for
 * block after block, of which it keeps the first channel. A writer is opened, given blocks and
 * then closed explicitly, so that a failure at the end can still be reported. A call that returns
 * false leaves its message in error_.
 */
#include "audio.h"

#include <algorithm>
#include <cctype>

int32_t toQ30(float x)
{
    // Both comparisons fail for NaN, and x == x then turns it into 0. The clamp also bounds the
    // product: 1.0 gives 1073741824, which fits int32_t.
    const double clamped = x > 1.0f ? 1.0 : x < -1.0f ? -1.0 : x == x ? x : 0.0;
    return static_cast<int32_t>(clamped * 1073741824.0);
}

AudioInput::~AudioInput()
{
    if (file_) sf_close(file_);
}

bool AudioInput::open(const std::string& path)
{
    file_ = sf_open(path.c_str(), SFM_READ, &info_);
    if (!file_) {
        // There is no handle to ask after a failed open, so null fetches the library's own last
        // error.
        error_ = path + ": " + sf_strerror(nullptr);
        return false;
    }
    if (info_.channels < 1 || info_.samplerate < 1) {
        error_ = path + ": no channels or no sample rate";
        return false;
    }
    return true;
}

bool AudioInput::read(int32_t* q30, int32_t n)
{
    // libsndfile delivers whole interleaved frames, so there must be room for the channels that
    // are then skipped.
    frames_.resize(static_cast<size_t>(n) * info_.channels);
    const sf_count_t got = sf_readf_float(file_, frames_.data(), n);
    if (got < 0 || sf_error(file_) != SF_ERR_NO_ERROR) {
        error_ = sf_strerror(file_);
        return false;
    }
    for (sf_count_t j = 0; j < got; ++j) q30[j] = toQ30(frames_[static_cast<size_t>(j) * info_.channels]);
    std::fill(q30 + got, q30 + n, 0);
    return true;
}

AudioOutput::~AudioOutput()
{
    if (file_) sf_close(file_);
}

bool AudioOutput::open(const std::string& path, int32_t rate)
{
    std::string extension = path.substr(path.find_last_of('.') == std::string::npos ? path.size() : path.find_last_of('.') + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    const struct {
        const char* extension;
        int major;
    } containers[] = {{"aif", SF_FORMAT_AIFF}, {"aiff", SF_FORMAT_AIFF}, {"au", SF_FORMAT_AU}, {"caf", SF_FORMAT_CAF},
                      {"w64", SF_FORMAT_W64},  {"rf64", SF_FORMAT_RF64}};
    int major = SF_FORMAT_WAV;
    for (const auto& c : containers)
        if (extension == c.extension) major = c.major;
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = 1;
    info.format = major | SF_FORMAT_FLOAT;
    if (!sf_format_check(&info)) {
        error_ = path + ": float samples at " + std::to_string(rate) + " Hz do not fit this file type";
        return false;
    }
    file_ = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file_) {
        error_ = path + ": " + sf_strerror(nullptr);
        return false;
    }
    return true;
}

bool AudioOutput::write(const int32_t* q30, int32_t n)
{
    samples_.resize(static_cast<size_t>(n));
    for (int32_t j = 0; j < n; ++j) samples_[j] = static_cast<float>(q30[j]) * 9.313225746154785e-10f;
    if (sf_writef_float(file_, samples_.data(), n) != n) {
        error_ = sf_strerror(file_);
        return false;
    }
    return true;
}

bool AudioOutput::close()
{
    const int status = sf_close(file_);
    // Cleared whatever the status, so that the destructor does not close the handle again.
    file_ = nullptr;
    if (status != 0) error_ = sf_error_number(status);
    return status == 0;
}
