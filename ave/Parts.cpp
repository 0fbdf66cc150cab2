#include "Parts.h"

#include "CommandLine.h"
#include "platform/MachineShare.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace ave {
namespace {

std::string Seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

// The head of a run whose file is ours alone: overwritten if a crashed run
// of the same process number left one behind.
std::vector<std::string> OwnFileHead(const ConversionPlan& plan) {
    std::vector<std::string> head = plan.head;
    for (std::string& word : head) {
        if (word == "-n")
            word = "-y";
    }
    return head;
}

} // namespace

bool RunsOnOneCore(std::string_view encoder) {
    // Measured under ffmpeg 5.1: -threads 2 gives byte-identical files at
    // the CPU use of one thread. ffmpeg's own MPEG-1/2/4 encoders and H.263+
    // work in slices (H.263+ alone keeps 1.6 of two cores busy), and today's
    // encoders spread their work themselves.
    static constexpr std::string_view kOneCore[] = {
        "libxvid", "msmpeg4", "msmpeg4v2", "msmpeg4v3", "wmv1", "wmv2", "flv", "h263", "svq1",
    };
    return std::find(std::begin(kOneCore), std::end(kOneCore), encoder) != std::end(kOneCore);
}

std::string PartMuxer(std::string_view muxer) {
    if (muxer == "avi" || muxer == "asf" || muxer == "flv" || muxer == "mov")
        return std::string(muxer);
    if (muxer == "swf")
        return "avi";
    return {};
}

std::vector<Part> CutPoints(double seconds, double rate, int gopFrames, int encoders) {
    if (!(seconds > 0) || !(rate > 0) || encoders < 2)
        return {Part{}};
    const int count = std::min(encoders, static_cast<int>(seconds / kMinPartSeconds));
    if (count < 2)
        return {Part{}};
    const double total = seconds * rate;
    const double shortest = kMinPartSeconds * rate;
    std::vector<long long> starts{0};
    for (int i = 1; i < count; ++i) {
        const double even = total * i / count;
        long long start = std::llround(even);
        if (gopFrames > 0) {
            const long long onKey = std::llround(even / gopFrames) * gopFrames;
            if (onKey - starts.back() >= shortest && total - onKey >= shortest)
                start = onKey;
        }
        if (start - starts.back() < shortest || total - start < shortest)
            continue;
        starts.push_back(start);
    }
    const long long preRoll = std::max(1LL, std::llround(kPreRollSeconds * rate));
    std::vector<Part> parts;
    for (std::size_t i = 0; i < starts.size(); ++i)
        parts.push_back({starts[i], i + 1 < starts.size() ? starts[i + 1] - starts[i] : 0,
                         i > 0 ? preRoll : 0});
    return parts;
}

long long OwnFrames(const Part& part, long long encoded) {
    const long long own = std::max(0LL, encoded - part.preRoll);
    return part.frames > 0 ? std::min(own, part.frames) : own;
}

std::vector<Part> PartsOf(const ConversionPlan& plan, double declaredSeconds, bool regularFile,
                          int encoders) {
    if (!regularFile || plan.discTarget || !RunsOnOneCore(plan.videoEncoder) ||
        PartMuxer(plan.muxer).empty())
        return {Part{}};
    std::vector<Part> parts =
        CutPoints(declaredSeconds, FrameRateValue(plan.frameRate), plan.gopFrames, encoders);
    // Measured on a 60 s 720p camera-like clip in two parts: the pre-roll
    // brings libxvid, the Microsoft MPEG-4 encoders and WMV2 to within half a
    // per cent of one piece's size and PSNR (WMV2 and MPEG-4 v3 were 5 %
    // bigger). WMV1 and Sorenson pay the burst back over the rest of the part
    // instead and came out 5 % smaller and 0.2 dB worse with it, against 1 %
    // bigger without; H.263 and Sorenson Video 1 were within 2 % without.
    static constexpr std::string_view kBursty[] = {"libxvid", "msmpeg4", "msmpeg4v2", "msmpeg4v3",
                                                   "wmv2"};
    if (std::find(std::begin(kBursty), std::end(kBursty), plan.videoEncoder) == std::end(kBursty))
        for (Part& part : parts)
            part.preRoll = 0;
    return parts;
}

int EncodersAllowed() {
    if (const char* asked = std::getenv(kEncodersVariable); asked != nullptr) {
        int value = 0;
        const std::string_view text(asked);
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error == std::errc() && end == text.data() + text.size() && value > 0)
            return value;
    }
    return platform::UsableCores();
}

std::vector<std::string> PartArguments(const ConversionPlan& plan, const Part& part,
                                       const std::string& file) {
    const double rate = FrameRateValue(plan.frameRate);
    // A frame's time less a quarter frame: ffmpeg forces the key frame on
    // the first frame at or past it, and rounds half a frame down.
    const auto keyAt = [rate](long long frame) {
        return Seconds((static_cast<double>(frame) - 0.25) / rate);
    };
    std::vector<std::string> a = OwnFileHead(plan);
    if (part.first > 0) {
        // A hair before the first frame encoded: a frame stamped a rounding
        // error early is still the part's, and the one before it is not.
        const double start = static_cast<double>(part.first - part.preRoll) / rate;
        a.insert(a.end(), {"-ss", Seconds(start - 0.001)});
    }
    a.insert(a.end(), plan.input.begin(), plan.input.end());
    a.insert(a.end(), {"-an", "-sn", "-dn"});
    // The plan's own packet filter restamps one piece; a part has its own.
    for (std::size_t i = 0; i < plan.video.size(); ++i) {
        if (plan.video[i] == "-bsf:v" && i + 1 < plan.video.size() && part.preRoll > 0)
            ++i;
        else
            a.push_back(plan.video[i]);
    }
    std::vector<std::string> keys;
    if (part.preRoll > 0) {
        // The part begins on a key frame after the pre-roll, whose packets
        // are dropped; the rest are stamped from 0 on (one AVI slot after
        // another where the encoder's own stamps are off by what it holds).
        keys.push_back(keyAt(part.preRoll));
        a.insert(a.end(),
                 {"-bsf:v", "noise=drop='lt(n," + std::to_string(part.preRoll) +
                                ")',setts=ts=" + (plan.heldFrames > 0 ? "N" : "TS-STARTPTS")});
    }
    const long long own = part.preRoll + part.frames;
    if (part.frames > 0 && plan.heldFrames > 0) {
        // The encoder gives a picture back only once it has seen the ones
        // it may put before it: the part reads on into the next by as many
        // as it holds, the first of them a key frame, and the join drops
        // what lies past the part's end.
        keys.push_back(keyAt(own));
        a.insert(a.end(), {"-frames:v", std::to_string(own + plan.heldFrames)});
    } else if (part.frames > 0) {
        a.insert(a.end(), {"-frames:v", std::to_string(own)});
    }
    if (!keys.empty()) {
        std::string list = keys.front();
        for (std::size_t i = 1; i < keys.size(); ++i)
            list += "," + keys[i];
        a.insert(a.end(), {"-force_key_frames", list});
    }
    a.insert(a.end(), {"-f", PartMuxer(plan.muxer), "file:" + file});
    return a;
}

std::vector<std::string> SoundArguments(const ConversionPlan& plan, const std::string& file) {
    std::vector<std::string> a = OwnFileHead(plan);
    a.insert(a.end(), plan.input.begin(), plan.input.end());
    a.insert(a.end(), {"-vn", "-sn", "-dn"});
    a.insert(a.end(), plan.audio.begin(), plan.audio.end());
    a.insert(a.end(), {"-f", PartMuxer(plan.muxer), "file:" + file});
    return a;
}

std::string ConcatList(const std::vector<std::string>& names, const std::vector<double>& seconds,
                       bool readsOn) {
    std::string list = "ffconcat version 1.0\n";
    for (std::size_t i = 0; i < names.size(); ++i) {
        list += "file '" + names[i] + "'\n";
        // Each part starts where the one before ends by the frame count, not
        // by its last time stamp, which knows nothing of the last frame's
        // length; a part that read on into the next ends there too.
        if (i < seconds.size())
            list += (readsOn ? "outpoint " : "duration ") + Seconds(seconds[i]) + "\n";
    }
    return list;
}

std::vector<std::string> JoinArguments(const ConversionPlan& plan, const std::string& list,
                                       const std::string& sound, std::optional<double> upTo,
                                       const std::string& output) {
    std::vector<std::string> a = plan.head;
    a.insert(a.end(), {"-f", "concat", "-safe", "0", "-i", "file:" + list});
    if (!sound.empty())
        a.insert(a.end(), {"-i", "file:" + sound});
    a.insert(a.end(), {"-map", "0:v:0"});
    if (!sound.empty()) {
        // The sound's file carries the source's tags; the list has none.
        a.insert(a.end(), {"-map", "1:a:0", "-map_metadata", "1"});
    }
    a.insert(a.end(), {"-c", "copy"});
    if (upTo)
        a.insert(a.end(), {"-t", Seconds(*upTo)});
    a.insert(a.end(), plan.container.begin(), plan.container.end());
    a.push_back("file:" + output);
    return a;
}

} // namespace ave
