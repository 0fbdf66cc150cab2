#pragma once

#include "Info.h"
#include "ResultReport.h"

#include <signal.h>

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

namespace ave {

// What ffmpeg's opening dump says of a file (read from its messages at
// "level+info"), and what decoding it found.
struct MediaDump {
    bool video = false; // a picture stream (cover art counts)
    bool audio = false;
    double declaredSeconds = -1; // -1: not said
    double frameRate = 0;        // of the first picture stream
    double decodedSeconds = -1;  // the last time= of a decoding run
    std::string firstError;      // the first message at error level or worse
};

// Reads ffmpeg's messages, given with their levels; only the first input's
// dump counts, the output's (if any) is not the file's.
MediaDump ReadMediaDump(std::string_view messages);

// Checks a finished output against its input (as its header told before the
// conversion: a second ffmpeg run on it would cost a process per file)
// before it may take its name:
// its streams (a picture, and sound where the input has it), a whole decode
// without errors, and a length within a frame or two of readSeconds (what the
// encoder wrote, following the input's clock). An input that ended well
// before its declared length is said too, the output then still counts.
// Answers nothing when all is well. A stop signal (seen in stopSignal while
// waiting with waitMask) ends the check at once, and nothing is said.
std::optional<ResultReport> CheckResult(const SourceHeader& input, const std::string& output,
                                        double readSeconds, const sigset_t& waitMask,
                                        const std::atomic<int>& stopSignal);

} // namespace ave
