#pragma once

#include "Translate.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ave {

// A part shorter than this costs more in its start (the seek, a key frame,
// the encoder's rate control settling) than a second core wins back.
inline constexpr double kMinPartSeconds = 10;

// Encoders that ffmpeg runs on one thread whatever it is told: a file of
// theirs keeps one core busy however many the machine has, unless its video
// is cut into parts that are encoded at once.
bool RunsOnOneCore(std::string_view encoder);

// The container the parts of a conversion into `muxer` are written in before
// they are joined: the target's own, so the encoder is opened with the flags
// the target gives it, except for SWF, which ffmpeg cannot read back, whose
// pictures go through AVI. Empty where parts cannot be joined into it.
std::string PartMuxer(std::string_view muxer);

// A stretch of the output's frames: `frames` from `first`; 0 frames is "to
// the end". A part after the first may also encode `preRoll` frames before
// its own and leave them out of its file: an encode starts with a burst of
// bits while its rate control finds its level (a WMV2 part's first P frames
// cost 25 times the settled size), which one piece pays once.
struct Part {
    long long first = 0;
    long long frames = 0;
    long long preRoll = 0;
};

// What the pre-roll is long enough for: the burst settles within a third of
// a second at any rate measured.
inline constexpr double kPreRollSeconds = 0.5;

// The part's own frames among `encoded` frames its run has encoded.
long long OwnFrames(const Part& part, long long encoded);

// Where `seconds` of video at `rate` frames per second are cut for
// `encoders` encoders at once: at most one part per encoder, each at least
// kMinPartSeconds long, and cut on a multiple of gopFrames where that keeps
// every part so long, so the key frames fall where one piece would put them.
// One part means the file is not cut.
std::vector<Part> CutPoints(double seconds, double rate, int gopFrames, int encoders);

// How a plan is cut: CutPoints where its encoder runs on one core, the
// target is no disc (whose players hold the stream to its standard), the
// rate is known and the source can be read from anywhere (a regular file).
std::vector<Part> PartsOf(const ConversionPlan& plan, double declaredSeconds, bool regularFile,
                          int encoders);

// Encoders one conversion may run at once: what the converter said in the
// environment (kEncodersVariable), or else one per usable core.
int EncodersAllowed();

// ffmpeg's arguments for the video of one part, written to `file`.
std::vector<std::string> PartArguments(const ConversionPlan& plan, const Part& part,
                                       const std::string& file);
// The sound of the whole source, encoded once, written to `file`.
std::vector<std::string> SoundArguments(const ConversionPlan& plan, const std::string& file);
// The concat list of the parts' files (names relative to the list's own
// folder) with the length each must take, none for the last; `readsOn`:
// the parts hold pictures past that length, which are left out.
std::string ConcatList(const std::vector<std::string>& names, const std::vector<double>& seconds,
                       bool readsOn);
// Joins the parts listed in `list` and the sound in `sound` (empty: none)
// into `output` without encoding again; `upTo` cuts the sound at the length
// the pictures reached when the conversion was stopped. It runs in the
// list's folder and names the list without one: ffmpeg finds the parts
// beside the list by joining names as web addresses, which a folder's name
// may not be.
std::vector<std::string> JoinArguments(const ConversionPlan& plan, const std::string& list,
                                       const std::string& sound, std::optional<double> upTo,
                                       const std::string& output);

} // namespace ave
