/*
 * Picks a libsndfile format word for an output file by asking the library what it supports. A type
 * name goes through the alias table to an extension, the extension to a major format, and then
 * encodings are tried in order until sf_format_check accepts one with the given channels and rate.
 * The list of types comes from the same tables, so the help follows the installed library.
 */
#include "output_format.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>

namespace {

// Names users give files whose types libsndfile lists under another extension, and the
// encodings those names imply.
struct Alias {
    // Compared exactly with a lower-case type.
    const char* name;
    const char* extension;
    int subtype;  // 0: chosen as for any type
};
const Alias kAliases[] = {
    {"aif", "aiff", 0},
    {"aifc", "aiff", 0},
    {"ogg", "oga", 0},
    {"opus", "oga", SF_FORMAT_OPUS},
    {"mp3", "m1a", SF_FORMAT_MPEG_LAYER_III},
    {"snd", "au", 0},
};

// Finest first: an input whose encoding the type cannot hold gets the first of these
// that fits, then any encoding libsndfile offers for the type.
const int kPreferredSubtypes[] = {SF_FORMAT_PCM_24, SF_FORMAT_PCM_16, SF_FORMAT_FLOAT,
                                  SF_FORMAT_VORBIS, SF_FORMAT_MPEG_LAYER_III};

// Reads one of the library's lists: the first command gives the count, the second one entry each.
// No stream is involved, hence the null handles.
std::vector<SF_FORMAT_INFO> table(int countCommand, int entryCommand)
{
    int count = 0;
    sf_command(nullptr, countCommand, &count, sizeof count);
    std::vector<SF_FORMAT_INFO> entries;
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        // The field is the index on the way in and the format code on the way out.
        info.format = i;
        if (sf_command(nullptr, entryCommand, &info, sizeof info) == 0) entries.push_back(info);
    }
    return entries;
}

// The major format libsndfile lists first under the extension, or 0.
int majorFormatOf(const std::string& extension)
{
    for (const SF_FORMAT_INFO& f : table(SFC_GET_FORMAT_MAJOR_COUNT, SFC_GET_FORMAT_MAJOR))
        if (f.extension && extension == f.extension) return f.format;
    return 0;
}

// Asks about the full combination, since a type may take an encoding only for some channel counts
// or rates.
bool fits(int format, int channels, int rate)
{
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = rate;
    return sf_format_check(&info) != 0;
}

}  // namespace

std::string extensionOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a directory: "a.b/c" has no extension. "song." gives
    // "" too, while "dir/.flac" gives "flac".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string extension = path.substr(dot + 1);
    // The unsigned char parameter matters: tolower is undefined for negative values, which bytes
    // above 127 can be as plain char.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

int chooseOutputFormat(const std::string& type, int inputFormat, int channels, int rate, std::string* problem)
{
    std::string extension = type;
    int impliedSubtype = 0;
    for (const Alias& a : kAliases)
        if (type == a.name) {
            extension = a.extension;
            impliedSubtype = a.subtype;
        }
    const int major = majorFormatOf(extension);
    if (!major) {
        *problem = type.empty() ? "no file type: give the output an extension (such as .wav or .flac) or -t TYPE"
                                : "unknown file type \"" + type + "\" (vorn-render --help lists the types)";
        return 0;
    }
    std::vector<int> candidates;
    // An implied encoding is the only candidate, so "mp3" fails with a message if Layer III does
    // not fit and never falls back to another encoding.
    if (impliedSubtype) {
        candidates.push_back(impliedSubtype);
    } else {
        // The mask drops the input's container and byte order: a 16-bit WAV, 0x010002, leaves
        // 0x0002.
        candidates.push_back(inputFormat & SF_FORMAT_SUBMASK);
        candidates.insert(candidates.end(), std::begin(kPreferredSubtypes), std::end(kPreferredSubtypes));
        for (const SF_FORMAT_INFO& s : table(SFC_GET_FORMAT_SUBTYPE_COUNT, SFC_GET_FORMAT_SUBTYPE))
            candidates.push_back(s.format);
    }
    // The first fit wins, so order is preference. Float input for FLAC fails on float and gets
    // 24-bit PCM.
    for (int subtype : candidates)
        if (fits(major | subtype, channels, rate)) return major | subtype;
    *problem = "a " + type + " file cannot hold " + std::to_string(channels) + " channel" + (channels == 1 ? "" : "s") +
               " at " + std::to_string(rate) + " Hz";
    return 0;
}

std::vector<std::string> writableTypes()
{
    std::vector<std::string> types;
    for (const SF_FORMAT_INFO& f : table(SFC_GET_FORMAT_MAJOR_COUNT, SFC_GET_FORMAT_MAJOR))
        if (f.extension && std::find(types.begin(), types.end(), f.extension) == types.end())
            types.push_back(f.extension);
    // An alias is listed only if the library knows the type it leads to.
    for (const Alias& a : kAliases)
        if (majorFormatOf(a.extension)) types.push_back(a.name);
    std::sort(types.begin(), types.end());
    return types;
}
