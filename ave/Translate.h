#pragma once

#include "Request.h"

#include <string>
#include <vector>

namespace ave {

// How the video of the source is to be timed before encoding.
enum class SourceTiming {
    Keep,           // the source's own frame timing
    ConvertTo23976, // 24000/1001 frames/s, frames duplicated or dropped
};

// ffmpeg's arguments (without the program name) for a request whose video
// comes from mediaPath. Where the request cannot be encoded as asked (a size
// the codec cannot signal, a codec the container cannot hold, values outside
// a disc standard) the nearest playable choice is made instead. Progress goes
// to ffmpeg's stdout in -progress form, every progressPeriod seconds.
std::vector<std::string> PlanConversion(const Request& request, const std::string& mediaPath,
                                        SourceTiming timing, double progressPeriod);

// "23.97" and "29.97" are the NTSC rates cut to two decimals; anything else is
// taken as written.
std::string ExactFrameRate(const std::string& frameRate);

// The size nearest to `wanted` among `allowed` (sum of the width and height
// differences; the first wins a tie).
FrameSize NearestSize(FrameSize wanted, const std::vector<FrameSize>& allowed);

} // namespace ave
