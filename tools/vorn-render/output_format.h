#pragma once
// The libsndfile format of the rendered file: the file type from its name (or the type the
// user forced), through libsndfile's own table of formats, and the sample encoding of the
// input where that type can hold it.
#include <string>
#include <vector>

// The extension of a path, lower case, without its dot; "" when it has none.
std::string extensionOf(const std::string& path);

// A libsndfile format word for `channels` channels at `rate` Hz in a file of the type
// `type` (an extension such as "flac" or "ogg"), encoded as inputFormat is when the type
// can hold that encoding, else at the finest one it can. 0 with *problem set when the
// type is unknown or cannot hold such audio.
int chooseOutputFormat(const std::string& type, int inputFormat, int channels, int rate, std::string* problem);

// The types chooseOutputFormat knows, for the help text.
std::vector<std::string> writableTypes();
