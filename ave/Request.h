#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ave {

struct FrameSize {
    int width = 0;
    int height = 0;
    bool operator==(const FrameSize&) const = default;
};

// One conversion as the converter's command line asks for it, in the option
// dialect the converter speaks. Empty texts and empty optionals were not given.
struct Request {
    std::string input;
    std::string output;
    bool overwrite = false;

    std::string videoCodec;          // -vcodec
    std::string videoTag;            // -vtag
    std::string target;              // -target: a disc standard
    std::string format;              // -f
    std::optional<int> videoBitrate; // -b, kbit/s
    std::optional<FrameSize> size;   // -s
    std::string frameRate;           // -r, as written
    std::string aspect;              // -aspect
    std::optional<int> gop;          // -g
    std::optional<int> mbd;          // -mbd
    std::optional<int> qmin;         // -qmin

    std::string audioCodec;          // -acodec
    std::optional<int> audioBitrate; // -ab, kbit/s
    std::optional<int> channels;     // -ac
    std::optional<int> sampleRate;   // -ar
    std::optional<int> volume;       // -vol, 256 leaves loudness alone
    std::optional<int> audioSync;    // -async, samples per second of correction
    bool subtitleCopy = false;       // -scodec copy
};

// Reads the arguments that follow the access token in conversion mode.
// Answers the request, or nothing with a one-line reason in *error.
std::optional<Request> ParseRequest(const std::vector<std::string>& arguments, std::string* error);

} // namespace ave
