#pragma once

#include "Info.h"
#include "Request.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ave {

// How the video of the source is to be timed before encoding.
enum class SourceTiming {
    Keep,           // the source's own frame timing
    ConvertTo23976, // 24000/1001 frames/s, frames duplicated or dropped
};

// The source's picture as a player shows it, nothing when unknown. Asked
// only when the plan depends on it: finding out means reading the source,
// which most conversions need not pay for.
using ShownPictureLookup = std::function<std::optional<ShownPicture>()>;

// Where a conversion's video comes from, and what of it outlives the
// conversion.
struct Source {
    std::string mediaPath;
    SourceTiming timing = SourceTiming::Keep;
    // When it was recorded, as RecordingTimeTag gives it; empty when unknown.
    std::string recorded;
    // Every target is 8-bit standard range: a high-range picture is mapped
    // into it rather than shown washed out.
    Transfer transfer = Transfer::Standard;
};

// A recording time as a container states it ("2024-06-01T10:20:30.000000Z",
// "2024-06-01 12:20:30+02:00", "2024-06-01"), in the one form every muxer
// here reads: UTC, "YYYY-MM-DDTHH:MM:SS.ffffffZ". Nothing for a text that
// does not name a day.
std::optional<std::string> RecordingTimeTag(std::string_view stated);

// ffmpeg's arguments (without the program name) for a request whose video
// comes from the source. Where the request cannot be encoded as asked (a size
// the codec cannot signal, a codec the container cannot hold, values outside
// a disc standard, a landscape aspect for a picture that stands upright) the
// nearest playable choice is made instead. The source's recording time goes
// into the output wherever its container holds one. Progress goes to
// ffmpeg's stdout in -progress form, every progressPeriod seconds.
std::vector<std::string> PlanConversion(const Request& request, const Source& source,
                                        double progressPeriod,
                                        const ShownPictureLookup& shown = {});

// The same arguments in their pieces, with what was decided on the way, so
// that a conversion can also be run in parts: the video of a stretch of the
// source, the sound of all of it, and a join.
struct ConversionPlan {
    std::vector<std::string> head;      // logging, progress, overwriting
    std::vector<std::string> input;     // "-i" and the source
    std::vector<std::string> container; // the muxer, its flags, tags, streams left out
    std::vector<std::string> video;
    std::vector<std::string> audio;
    std::string output; // "file:" and the output's name

    std::string muxer;        // as ffmpeg will pick it; empty when unknown
    std::string videoEncoder; // empty: the container's own
    std::string frameRate;    // as written after -r; empty: the source's
    int gopFrames = 0;        // the key-frame interval asked for; 0: the encoder's
    int heldFrames = 0;       // pictures the encoder holds back and ffmpeg never asks for
    bool discTarget = false;

    std::vector<std::string> Arguments() const;
};
// `inParts`: the video is encoded in parts, each but the last ending where
// the next begins.
ConversionPlan PlanPieces(const Request& request, const Source& source, double progressPeriod,
                          const ShownPictureLookup& shown = {}, bool inParts = false);

// Frames per second of a rate as the command line writes it ("25",
// "30000/1001", "29.97"); 0 when it is not one.
double FrameRateValue(const std::string& frameRate);

// The aspect to write for a picture of `size` that asked for `aspect`: a
// landscape aspect ("4:3") given with the size of a source that is shown
// upright (a phone's picture, say) is turned with it ("3:4"); anything else
// stays as asked.
std::string UprightAspect(const std::string& aspect, FrameSize size,
                          const ShownPictureLookup& shown);

// The choices made for an encoder beyond what the converter asked for.
struct EncoderTuning {
    bool longGop = false;        // key frames seconds apart instead of ffmpeg's 12 frames
    bool bFrames = false;        // two B-frames between references
    bool trellis = false;        // trellis quantisation
    bool threads = false;        // the encoder uses the threads it is given
    bool fourVectors = false;    // a motion vector per 8x8 block where it pays
    bool thoroughSearch = false; // the encoder's most careful motion search
    // Frames the encoder may still hold when the source ends; ffmpeg never
    // asks an encoder that claims no delay for them, so copies of the last
    // picture are fed after it to push them out.
    int heldFrames = 0;
};
EncoderTuning TuningFor(std::string_view encoder, std::string_view muxer, bool discTarget);

// The key-frame interval given to encoders with a long GOP, in frames, for
// the frame rate as written on the command line (empty: the source's, taken
// as 25).
inline constexpr int kMaxGopFrames = 300;
int LongGopLength(const std::string& frameRate);

// Threads given to encoders that can use them.
int EncoderThreads();

// "23.97" and "29.97" are the NTSC rates cut to two decimals; anything else is
// taken as written.
std::string ExactFrameRate(const std::string& frameRate);

// The size nearest to `wanted` among `allowed` (sum of the width and height
// differences; the first wins a tie).
FrameSize NearestSize(FrameSize wanted, const std::vector<FrameSize>& allowed);

} // namespace ave
