#pragma once

#include "platform/Process.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace avetest {

// A fresh directory under the system's temporary folder, removed with
// everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

std::string AvePath();

// Runs a program to its end; answers its exit status and everything it wrote
// to stdout and stderr (merged, as the converter reads them).
struct RunResult {
    platform::ExitStatus status;
    std::string output;
};
RunResult RunProgram(const std::vector<std::string>& argv, const std::string& input = {});

// A clip from ffmpeg's test sources: `seconds` long, with a tone unless
// `audio` is false. Fails the calling test on error.
void MakeClip(const std::string& path, int seconds, const std::string& size, int rate = 25,
              bool audio = true, const std::string& extraOptions = {});

// What libavformat reads from a finished file.
struct MediaFacts {
    std::string container;
    std::string videoCodec; // empty without video
    std::string audioCodec; // empty without audio
    int width = 0;
    int height = 0;
    int sampleRate = 0;
    double frameRate = 0; // average frames per second
    double duration = 0;  // seconds
    long long decodedFrames = 0;
};
std::optional<MediaFacts> Inspect(const std::string& path, bool decode = false);

// Whether every line of the tool's output is a progress report the converter
// can parse; the times found are appended to *times.
bool AllProgressLines(const std::string& output, std::vector<int>* times);

// Sends "q" plus nine zero bytes, as the converter's runner does.
inline constexpr char kQuitCommand[10] = {'q'};

} // namespace avetest
