#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// What inspection learns of an input; zero wherever it learns nothing.
struct MediaFileInfo {
    double duration = 0; // seconds, the longer of the video and audio streams
    int hasVideo = 0;
    int hasAudio = 0;
    double frameRate = 0;
    // The picture as a player shows it: a picture stored turned on its
    // side has its width and height swapped here.
    int width = 0;
    int height = 0;       // always positive
    int videoBitrate = 0; // bit/s
    int audioBitrate = 0; // bit/s
    int sampleRate = 0;   // Hz
    int channels = 0;
};

// Status codes of Inspect, negative on failure.
inline constexpr int kInspectOk = 0;
inline constexpr int kInspectFail = static_cast<int>(0x80004005u);
inline constexpr int kInspectCannotOpen = static_cast<int>(0x80040216u);
inline constexpr int kInspectNotAFile = static_cast<int>(0x80070057u);
inline constexpr int kInspectTimedOut = static_cast<int>(0x800705B4u);

// Whether path names something that is there but is not a regular file
// (after links): a folder, a FIFO, a device, a socket. Answers without
// opening it: opening a FIFO or a device may wait for ever.
bool IsSpecialFile(const std::string& path);

// The whole size of a readable file in bytes, 0 when it cannot be opened.
std::uint64_t QueryFileSize(const std::string& path);

// The prober: what libavformat reads of an input before it is converted.
class CMediaInspector {
public:
    // Fills info from the file's streams. An empty, missing or unreadable file
    // answers kInspectFail with every field zero; a file the demuxers cannot
    // read answers kInspectCannotOpen. A still image has a size but no length.
    // A special file answers kInspectNotAFile without being
    // opened, and reading that takes longer than the deadline (a playlist
    // whose server never answers) is given up with kInspectTimedOut.
    static int Inspect(const std::string& path, MediaFileInfo& info);

    // How long one inspection may take; a few seconds unless set.
    static void SetDeadline(std::chrono::milliseconds deadline);
    static std::chrono::milliseconds Deadline();
};
