#pragma once

#include "FfmpegRuns.h"
#include "Parts.h"
#include "Translate.h"

#include <signal.h>

#include <atomic>
#include <string>
#include <vector>

namespace ave {

// How the encoding of a conversion ended, before its result is checked.
struct EncodingOutcome {
    int code = 0;              // as a shell gives it
    bool writeFailed = false;  // what was written is broken, whatever ffmpeg says
    double writtenSeconds = 0; // the length written, following the input's clock
};

// Converts in one run of ffmpeg; its progress lines go to standard output.
EncodingOutcome ConvertWhole(const ConversionPlan& plan, StopState& stop, const sigset_t& waitMask,
                             std::atomic<int>& stopSignal);

// Converts the video in `parts` at once and the sound (when the source has
// any) once for the whole, then joins them into `outputPath` without
// encoding again. Standard output gets one progress line for all the parts:
// the frames done of all of them, as time. Stopped, the parts done from the
// start on and the stopped one up to where it got are joined; the parts'
// files, beside the output, are gone when this returns.
EncodingOutcome ConvertInParts(const ConversionPlan& plan, const std::vector<Part>& parts,
                               bool sound, const std::string& outputPath, StopState& stop,
                               const sigset_t& waitMask, std::atomic<int>& stopSignal);

} // namespace ave
