#include "Translate.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>
#include <thread>

namespace ave {
namespace {

using namespace std::string_view_literals;

// The disc standards the converter offers. Players are strict about them, so a
// request outside a standard is brought back into it rather than written as
// asked.
struct DiscTarget {
    std::string_view name;
    std::string_view muxer;
    std::string_view videoCodec;
    std::string_view frameRate;
    std::vector<FrameSize> sizes; // the first is the full size
    int maxVideoKbit;
    bool fixedVideoRate;                       // VCD: exactly 1150 kbit/s, set by -target
    std::vector<std::string_view> audioCodecs; // the first is the default
    int sampleRate;
    int fixedAudioKbit; // 0: free within the codec's limits
    bool stereo;        // VCD audio is always two channels
};

const std::vector<DiscTarget>& DiscTargets() {
    // clang-format off
    static const std::vector<DiscTarget> targets = {
        {"pal-vcd", "vcd", "mpeg1video", "25", {{352, 288}},
         1150, true, {"mp2"}, 44100, 224, true},
        {"ntsc-vcd", "vcd", "mpeg1video", "30000/1001", {{352, 240}},
         1150, true, {"mp2"}, 44100, 224, true},
        {"pal-svcd", "svcd", "mpeg2video", "25", {{480, 576}},
         2500, false, {"mp2"}, 44100, 0, false},
        {"ntsc-svcd", "svcd", "mpeg2video", "30000/1001", {{480, 480}},
         2500, false, {"mp2"}, 44100, 0, false},
        {"pal-dvd", "dvd", "mpeg2video", "25", {{720, 576}, {704, 576}, {352, 576}, {352, 288}},
         9000, false, {"ac3", "mp2"}, 48000, 0, false},
        {"ntsc-dvd", "dvd", "mpeg2video", "30000/1001", {{720, 480}, {704, 480}, {352, 480}, {352, 240}},
         9000, false, {"ac3", "mp2"}, 48000, 0, false},
    };
    // clang-format on
    return targets;
}

const DiscTarget* FindTarget(std::string_view name) {
    for (const DiscTarget& target : DiscTargets()) {
        if (target.name == name)
            return &target;
    }
    return nullptr;
}

// The sizes H.263 (1996) can signal: sub-QCIF to 16CIF.
const std::vector<FrameSize> kH263Sizes = {
    {128, 96}, {176, 144}, {352, 288}, {704, 576}, {1408, 1152}};

// MPEG-1 video signals only these frame rates.
constexpr std::array kMpeg1Rates = {"24000/1001"sv, "24"sv, "25"sv,         "30000/1001"sv,
                                    "30"sv,         "50"sv, "60000/1001"sv, "60"sv};

// Bit rates an MPEG audio layer II stream can signal, kbit/s.
constexpr std::array kMp2Rates = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
constexpr std::array kMp2LowRates = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
constexpr std::array kAc3Rates = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                  192, 224, 256, 320, 384, 448, 512, 576, 640};
// What Flash's sound header can signal for MP3.
constexpr std::array kFlashMp3Rates = {44100, 22050, 11025};

std::string Text(int value) {
    return std::to_string(value);
}

std::string SizeText(FrameSize size) {
    return Text(size.width) + "x" + Text(size.height);
}

int NearestOf(int wanted, std::span<const int> allowed) {
    int best = allowed.front();
    for (int value : allowed) {
        if (std::abs(value - wanted) < std::abs(best - wanted))
            best = value;
    }
    return best;
}

double RateValue(std::string_view rate) {
    const std::size_t slash = rate.find('/');
    double numerator = 0, denominator = 1;
    std::from_chars(rate.data(), rate.data() + std::min(slash, rate.size()), numerator);
    if (slash != std::string_view::npos)
        std::from_chars(rate.data() + slash + 1, rate.data() + rate.size(), denominator);
    return denominator > 0 ? numerator / denominator : 0;
}

// Names the converter's catalogue uses for codecs that ffmpeg encodes
// through a library of another name, or no longer has.
std::string EncoderName(std::string_view name) {
    static constexpr std::pair<std::string_view, std::string_view> kRenames[] = {
        {"xvid", "libxvid"},   {"h264", "libx264"}, {"divx", "mpeg4"},   {"mp3", "libmp3lame"},
        {"libfaac", "aac"},    {"faac", "aac"},     {"hevc", "libx265"}, {"av1", "libsvtav1"},
        {"vp9", "libvpx-vp9"}, {"opus", "libopus"},
    };
    for (const auto& [old, current] : kRenames) {
        if (name == old)
            return std::string(current);
    }
    return std::string(name);
}

// The sample rates of the audio encoders that take only some. These are
// libavcodec's own lists; they are written out rather than asked for, so that
// a conversion does not pay for loading libavcodec into this process too.
std::span<const int> SampleRatesOf(std::string_view encoder) {
    static constexpr int kMp2[] = {44100, 48000, 32000, 22050, 24000, 16000};
    static constexpr int kAc3[] = {48000, 44100, 32000};
    static constexpr int kMp3[] = {44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000};
    static constexpr int kAac[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                   22050, 16000, 12000, 11025, 8000,  7350};
    static constexpr int kOpus[] = {48000, 24000, 16000, 12000, 8000};
    if (encoder == "mp2")
        return kMp2;
    if (encoder == "ac3")
        return kAc3;
    if (encoder == "libmp3lame")
        return kMp3;
    if (encoder == "aac")
        return kAac;
    if (encoder == "libopus")
        return kOpus;
    return {};
}

// The muxer ffmpeg picks for an output, as far as the rules below care.
std::string MuxerFor(const Request& r, const DiscTarget* target) {
    if (target != nullptr)
        return std::string(target->muxer);
    if (!r.format.empty())
        return r.format;
    const std::size_t slash = r.output.find_last_of('/');
    const std::size_t dot = r.output.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string extension = r.output.substr(dot + 1);
    for (char& c : extension)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    static constexpr std::pair<std::string_view, std::string_view> kMuxers[] = {
        {"avi", "avi"}, {"mpg", "mpeg"}, {"mpeg", "mpeg"}, {"vob", "vob"},
        {"wmv", "asf"}, {"asf", "asf"},  {"mov", "mov"},   {"swf", "swf"},
        {"flv", "flv"}, {"mp4", "mp4"},  {"webm", "webm"},
    };
    for (const auto& [known, muxer] : kMuxers) {
        if (extension == known)
            return std::string(muxer);
    }
    return {};
}

double RateOrDefault(const std::string& rate) {
    const double value = RateValue(rate);
    return value > 0 ? value : 25;
}

std::string VolumeFactor(int volume) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6g", volume / 256.0);
    return buffer;
}

// MP4 and WebM are the containers of today's encoders, which pick their own
// key frames, threads and reordering; the rules for the older families stay
// out of their way.
bool IsModernMuxer(std::string_view muxer) {
    return muxer == "mp4" || muxer == "webm";
}

// Constant quality when no bit rate is asked for: per encoder, a quality and
// a speed that match what other converters' fast presets give, so that the
// file is no bigger for the same picture.
std::vector<std::string> ConstantQuality(std::string_view encoder) {
    if (encoder == "libx264")
        return {"-preset", "fast", "-crf", "22"};
    if (encoder == "libx265")
        return {"-preset", "fast", "-crf", "24"};
    if (encoder == "libsvtav1")
        return {"-preset", "8", "-crf", "32"};
    if (encoder == "libvpx-vp9")
        return {"-crf", "32", "-b:v", "0"};
    return {};
}

// The filters that bring a high-range picture into 8-bit standard range.
// HLG was made to be shown on standard screens: converting its light as the
// standard says keeps the picture as recorded (about 27 dB from the scene
// it was made from, where a plain conversion, washed out, is at 16). PQ
// states absolute light up to 10000 nits: its highlights are compressed
// (Mobius keeps the mid-tones and colours best, 24 dB against 19 for Hable).
std::string ToStandardRange(Transfer transfer) {
    switch (transfer) {
    case Transfer::Hlg:
        return "zscale=p=bt709:t=bt709:m=bt709:r=tv,format=yuv420p";
    case Transfer::Pq:
        return "zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,"
               "tonemap=tonemap=mobius:desat=0,zscale=t=bt709:m=bt709:r=tv,format=yuv420p";
    case Transfer::Standard:
        break;
    }
    return {};
}

class Planner {
public:
    Planner(const Request& request, const ShownPictureLookup& shown, bool inParts)
        : m_r(request), m_shown(shown), m_inParts(inParts) {}

    void Container(std::vector<std::string>& a, const std::string& recorded);
    void Video(std::vector<std::string>& a, SourceTiming timing, Transfer transfer);
    void Audio(std::vector<std::string>& a);
    void Facts(ConversionPlan& plan) const;

private:
    std::string Sized(const std::string& encoder, std::optional<FrameSize>& size) const;
    void Tuned(std::vector<std::string>& a, const EncoderTuning& tuning, const std::string& rate);

    const Request& m_r;
    const ShownPictureLookup& m_shown;
    bool m_inParts;
    const DiscTarget* m_target = nullptr;
    std::string m_muxer;
    std::string m_videoEncoder;
    std::string m_rate;
    int m_gop = 0;
    int m_held = 0;
};

void Planner::Facts(ConversionPlan& plan) const {
    plan.muxer = m_muxer;
    plan.videoEncoder = m_videoEncoder;
    plan.frameRate = m_rate;
    plan.gopFrames = m_gop;
    plan.heldFrames = m_held;
    plan.discTarget = m_target != nullptr;
}

void Planner::Container(std::vector<std::string>& a, const std::string& recorded) {
    m_target = FindTarget(m_r.target);
    if (!m_r.target.empty()) {
        a.insert(a.end(), {"-target", m_r.target});
    } else if (!m_r.format.empty()) {
        a.insert(a.end(), {"-f", m_r.format});
    }
    m_muxer = MuxerFor(m_r, m_target);
    // The index at the front lets a browser or phone start playing before the
    // whole file has arrived.
    if (m_muxer == "mp4")
        a.insert(a.end(), {"-movflags", "+faststart"});
    // Subtitles and data were never carried over; copying them now would fail
    // in every container that cannot hold the source's kind.
    a.insert(a.end(), {"-sn", "-dn"});
    // ffmpeg copies the source's tags but drops its creation time, so the
    // output would be filed under the day it was converted. AVI keeps a date
    // only in its INFO list (ICRD), which ffmpeg fills from "date"; MPEG
    // program streams and SWF hold none, and would only be told in vain.
    const bool holdsNoDate = m_muxer == "mpeg" || m_muxer == "vob" || m_muxer == "vcd" ||
                             m_muxer == "svcd" || m_muxer == "dvd" || m_muxer == "swf";
    if (!recorded.empty() && !holdsNoDate)
        a.insert(a.end(),
                 {"-metadata", (m_muxer == "avi" ? "date=" : "creation_time=") + recorded});
}

void Planner::Video(std::vector<std::string>& a, SourceTiming timing, Transfer transfer) {
    const std::string& muxer = m_muxer;
    std::string encoder = EncoderName(m_r.videoCodec);
    if (m_target != nullptr)
        encoder = std::string(m_target->videoCodec);
    // SWF holds Sorenson (flv) or JPEG pictures only.
    if (muxer == "swf" && encoder != "flv" && encoder != "mjpeg")
        encoder = "flv";
    // Without a codec ffmpeg takes the container's own.
    if (!encoder.empty())
        a.insert(a.end(), {"-c:v", encoder});
    // A forced four-character code means something in AVI only; elsewhere
    // the muxer would refuse one it does not know.
    if (!m_r.videoTag.empty() && muxer == "avi")
        a.insert(a.end(), {"-tag:v", m_r.videoTag});

    std::optional<int> kbit = m_r.videoBitrate;
    if (m_target != nullptr && m_target->fixedVideoRate)
        kbit.reset(); // -target sets it, with the minimum and maximum to match
    else if (m_target != nullptr && kbit)
        kbit = std::min(*kbit, m_target->maxVideoKbit);
    const bool modern = IsModernMuxer(muxer);
    if (kbit)
        a.insert(a.end(), {"-b:v", Text(*kbit) + "k"});
    else if (modern)
        for (const std::string& option : ConstantQuality(encoder))
            a.push_back(option);
    if (modern) {
        // 8-bit 4:2:0 is what every device decodes in hardware.
        a.insert(a.end(), {"-pix_fmt", "yuv420p"});
        // x265 writes its settings past ffmpeg's log level; errors only.
        if (encoder == "libx265")
            a.insert(a.end(), {"-x265-params", "log-level=error"});
        // Apple's players take H.265 in MP4 only under this tag.
        if (encoder == "libx265" && muxer == "mp4")
            a.insert(a.end(), {"-tag:v", "hvc1"});
        // Without it VP9 encodes on one core.
        if (encoder == "libvpx-vp9")
            a.insert(a.end(), {"-row-mt", "1", "-deadline", "good", "-cpu-used", "4"});
    }

    std::optional<FrameSize> size = m_r.size;
    if (size && (size->width == 0 || size->height == 0))
        size.reset(); // unknown: keep the source's
    const std::string aspect = Sized(encoder, size);
    if (size)
        a.insert(a.end(), {"-s", SizeText(*size)});

    std::string rate = ExactFrameRate(m_r.frameRate);
    if (m_target != nullptr) {
        rate = std::string(m_target->frameRate);
    } else if (encoder == "mpeg1video" && !rate.empty()) {
        std::string_view best = kMpeg1Rates.front();
        for (std::string_view allowed : kMpeg1Rates) {
            if (std::abs(RateValue(allowed) - RateValue(rate)) <
                std::abs(RateValue(best) - RateValue(rate)))
                best = allowed;
        }
        rate = std::string(best);
    }
    if (!rate.empty())
        a.insert(a.end(), {"-r", rate});
    m_videoEncoder = encoder;
    m_rate = rate;
    if (!aspect.empty())
        a.insert(a.end(), {"-aspect", aspect});
    if (m_r.gop) {
        a.insert(a.end(), {"-g", Text(*m_r.gop)});
        m_gop = *m_r.gop;
    }
    if (m_r.mbd)
        a.insert(a.end(), {"-mbd", Text(*m_r.mbd)});
    if (m_r.qmin)
        a.insert(a.end(), {"-qmin", Text(*m_r.qmin)});
    const EncoderTuning tuning = TuningFor(encoder, muxer, m_target != nullptr);
    m_held = tuning.heldFrames;
    Tuned(a, tuning, rate);
    // A constant frame rate: frames are duplicated or dropped to follow the
    // source's clock, so picture and sound stay together. MP4 and WebM keep
    // each frame's own time, so a phone's variable rate is kept as it came.
    a.insert(a.end(), {"-fps_mode", modern && rate.empty() ? "vfr" : "cfr"});
    std::string filters = ToStandardRange(transfer);
    if (timing == SourceTiming::ConvertTo23976)
        filters += (filters.empty() ? "" : ",") + std::string("fps=24000/1001");
    if (tuning.heldFrames > 0)
        filters += (filters.empty() ? "" : ",") + std::string("tpad=stop=") +
                   Text(tuning.heldFrames) + ":stop_mode=clone";
    if (!filters.empty())
        a.insert(a.end(), {"-vf", filters});
}

// Left to ffmpeg's defaults these encoders write a key frame every 12 frames
// and spend most of the bits on them. What follows buys quality per bit
// without slowing the encoder down noticeably; what the user chose (codec,
// bit rate, size, rate) stays as asked, and an explicit -g on the command
// line wins.
void Planner::Tuned(std::vector<std::string>& a, const EncoderTuning& tuning,
                    const std::string& rate) {
    if (tuning.longGop && !m_r.gop) {
        m_gop = LongGopLength(rate);
        a.insert(a.end(), {"-g", Text(m_gop)});
    }
    if (tuning.bFrames)
        a.insert(a.end(), {"-bf", "2"});
    if (tuning.trellis)
        a.insert(a.end(), {"-trellis", "1"});
    // A part that ends where the next begins closes its last group of
    // pictures: no B-frame of it may lean on a picture of the next part.
    const std::string closed = m_inParts && tuning.heldFrames > 0 ? "+cgop" : "";
    if (tuning.fourVectors)
        a.insert(a.end(), {"-flags", "+mv4" + closed});
    else if (!closed.empty())
        a.insert(a.end(), {"-flags", closed});
    if (tuning.thoroughSearch)
        a.insert(a.end(), {"-me_quality", "6"});
    // ffmpeg stamps each packet of such an encoder with the time of the frame
    // just given to it, so every frame held back leaves an empty slot (a
    // repeated picture) early on and pushes the rest later; one slot after
    // another restores the times. AVI's clock ticks once a frame, and the
    // frame rate is constant here.
    if (tuning.heldFrames > 0)
        a.insert(a.end(), {"-bsf:v", "setts=ts=STARTPTS+N"});
    if (tuning.threads)
        a.insert(a.end(), {"-threads", Text(EncoderThreads())});
}

// Brings the frame size within what the encoder or disc standard accepts and
// answers the display aspect to write.
std::string Planner::Sized(const std::string& encoder, std::optional<FrameSize>& size) const {
    const FrameSize asked = size.value_or(FrameSize{});
    if (m_target != nullptr) {
        size = size ? NearestSize(*size, m_target->sizes) : m_target->sizes.front();
    } else if (encoder == "h263") {
        size = size ? NearestSize(*size, kH263Sizes) : FrameSize{352, 288};
    } else if (size && encoder == "h263p") {
        // Multiples of 4, at most 2048x1152.
        const auto four = [](int v, int most) { return std::clamp((v + 2) / 4 * 4, 4, most); };
        size = FrameSize{four(size->width, 2048), four(size->height, 1152)};
    } else if (size) {
        // Every encoder here stores 4:2:0 pictures, which need even sizes.
        size = FrameSize{std::max(2, size->width / 2 * 2), std::max(2, size->height / 2 * 2)};
    }
    // Without an aspect a changed size would distort the picture.
    if (m_r.aspect.empty() && size && asked.width > 0 && asked.height > 0 && !(*size == asked))
        return Text(asked.width) + ":" + Text(asked.height);
    if (size && *size == asked)
        return UprightAspect(m_r.aspect, asked, m_shown);
    return m_r.aspect;
}

void Planner::Audio(std::vector<std::string>& a) {
    const std::string& muxer = m_muxer;
    std::string encoder = EncoderName(m_r.audioCodec);
    if (m_target != nullptr) {
        const auto& allowed = m_target->audioCodecs;
        if (std::find(allowed.begin(), allowed.end(), encoder) == allowed.end())
            encoder = std::string(allowed.front());
    }
    // AVI holds no big-endian PCM; the little-endian twin keeps every sample.
    if (muxer == "avi" && encoder == "pcm_s16be")
        encoder = "pcm_s16le";
    if (!encoder.empty())
        a.insert(a.end(), {"-c:a", encoder});

    std::optional<int> channels = m_r.channels;
    if (m_target != nullptr && m_target->stereo)
        channels = 2;
    if (channels && *channels > 2 &&
        (encoder.starts_with("wmav") || encoder == "mp2" || encoder == "libmp3lame"))
        channels = 2;

    std::optional<int> rate = m_r.sampleRate;
    if (m_target != nullptr)
        rate = m_target->sampleRate;
    if (rate && (muxer == "swf" || muxer == "flv") && encoder == "libmp3lame")
        rate = NearestOf(*rate, kFlashMp3Rates);
    if (const std::span<const int> supported = SampleRatesOf(encoder); rate && !supported.empty())
        rate = NearestOf(*rate, supported);

    std::optional<int> kbit = m_r.audioBitrate;
    if (m_target != nullptr && m_target->fixedAudioKbit != 0)
        kbit = m_target->fixedAudioKbit;
    if (kbit && encoder == "mp2")
        kbit = NearestOf(*kbit, rate.value_or(48000) >= 32000 ? std::span<const int>(kMp2Rates)
                                                              : std::span<const int>(kMp2LowRates));
    // DVD players take AC-3 up to 448 kbit/s.
    if (kbit && encoder == "ac3")
        kbit = NearestOf(*kbit, m_target != nullptr ? std::span<const int>(kAc3Rates).first(16)
                                                    : std::span<const int>(kAc3Rates));
    if (kbit && encoder == "ac3" && (muxer == "mpeg" || muxer == "vob" || muxer == "dvd")) {
        // A program stream's audio buffer takes frames up to about this size;
        // bigger ones are muxed outside the buffer rules, which strict
        // players refuse.
        constexpr long long kMaxFrameBytes = 1920;
        const long long hz = rate.value_or(48000);
        while (*kbit > kAc3Rates.front() && *kbit * 1000LL * 1536 / (8 * hz) > kMaxFrameBytes)
            kbit = *(std::find(kAc3Rates.begin(), kAc3Rates.end(), *kbit) - 1);
    }

    if (kbit && !encoder.starts_with("pcm_"))
        a.insert(a.end(), {"-b:a", Text(*kbit) + "k"});
    if (channels)
        a.insert(a.end(), {"-ac", Text(*channels)});
    if (rate)
        a.insert(a.end(), {"-ar", Text(*rate)});

    std::string filters;
    // Stereo at most, and a mono input stays mono: the choice of "Stereo"
    // means no more than two channels here.
    if (IsModernMuxer(muxer) && !channels)
        filters = "aformat=channel_layouts=mono|stereo";
    if (m_r.audioSync && *m_r.audioSync > 0)
        filters +=
            (filters.empty() ? "" : ",") + std::string("aresample=async=") + Text(*m_r.audioSync);
    if (m_r.volume && *m_r.volume != 256)
        filters +=
            (filters.empty() ? "" : ",") + std::string("volume=") + VolumeFactor(*m_r.volume);
    if (!filters.empty())
        a.insert(a.end(), {"-af", filters});
}

// "W:H" in whole numbers, nothing for any other form.
std::optional<FrameSize> AspectTerms(std::string_view aspect) {
    const std::size_t colon = aspect.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    FrameSize terms;
    const char* end = aspect.data() + aspect.size();
    const auto [wEnd, wError] = std::from_chars(aspect.data(), aspect.data() + colon, terms.width);
    const auto [hEnd, hError] = std::from_chars(aspect.data() + colon + 1, end, terms.height);
    if (wError != std::errc() || hError != std::errc() || wEnd != aspect.data() + colon ||
        hEnd != end || terms.width <= 0 || terms.height <= 0)
        return std::nullopt;
    return terms;
}

} // namespace

std::string UprightAspect(const std::string& aspect, FrameSize size,
                          const ShownPictureLookup& shown) {
    // The converter fills "Original" in with the source's size and keeps the
    // aspect list's landscape choices beside it; written as asked, a picture
    // that stands upright would be shown squeezed sideways. A size the user
    // picked from the list keeps the aspect asked with it, however odd, and
    // a source whose pixels are wider than tall (a PAL SVCD's 480x576) is
    // shown landscape and keeps it too.
    // Only a frame taller than wide is looked into: reading the source for
    // every landscape one would cost each conversion the probe.
    const std::optional<FrameSize> terms = AspectTerms(aspect);
    if (!terms || terms->width <= terms->height || size.height <= size.width || !shown)
        return aspect;
    const std::optional<ShownPicture> source = shown();
    if (!source || source->size != size || source->aspect >= 1)
        return aspect;
    return Text(terms->height) + ":" + Text(terms->width);
}

std::string ExactFrameRate(const std::string& frameRate) {
    if (frameRate == "23.97" || frameRate == "23.976")
        return "24000/1001";
    if (frameRate == "29.97")
        return "30000/1001";
    return frameRate;
}

FrameSize NearestSize(FrameSize wanted, const std::vector<FrameSize>& allowed) {
    FrameSize best = allowed.front();
    const auto distance = [&](FrameSize s) {
        return std::abs(s.width - wanted.width) + std::abs(s.height - wanted.height);
    };
    for (FrameSize size : allowed) {
        if (distance(size) < distance(best))
            best = size;
    }
    return best;
}

EncoderTuning TuningFor(std::string_view encoder, std::string_view muxer, bool discTarget) {
    EncoderTuning t;
    // Encoders that spread their work over threads: the MPEG video family
    // cuts each picture into slices (MPEG-1/2 slices are rows anyway, so that
    // costs nothing there). ffmpeg runs libxvid, msmpeg4, wmv and flv1 on one
    // thread whatever they are told, and libx264 picks its own.
    t.threads = encoder == "mpeg4" || encoder == "mpeg1video" || encoder == "mpeg2video";
    if (discTarget)
        return t; // players hold discs to the key-frame spacing of their standard
    t.longGop = encoder == "libxvid" || encoder == "mpeg4" || encoder == "msmpeg4" ||
                encoder == "msmpeg4v2" || encoder == "msmpeg4v3" || encoder == "wmv1" ||
                encoder == "wmv2" || encoder == "flv" || encoder == "mpeg1video" ||
                encoder == "mpeg2video";
    // Reordered pictures need a container that stores decoding and display
    // times apart, or one whose decoders put the pictures back in order
    // themselves, as AVI's do with libxvid's packed B-frames. In QuickTime
    // libxvid's pictures would go out in decoding order with no display
    // times beside them (ffmpeg knows nothing of its reordering), so players
    // that go by the container would show them out of place.
    const bool keepsReordered = muxer == "mov" || muxer == "mpeg" || muxer == "vob";
    t.bFrames = (keepsReordered &&
                 (encoder == "mpeg4" || encoder == "mpeg1video" || encoder == "mpeg2video")) ||
                (encoder == "libxvid" && muxer == "avi");
    // libxvid holds up to two pictures back while it weighs B-frames, and
    // ffmpeg never asks for them at the end. Where it holds fewer (a picture
    // it makes no B-frames of), a copy or two of the last picture stays at
    // the end: the last picture is shown a frame or two longer, and none is
    // lost.
    t.heldFrames = encoder == "libxvid" && t.bFrames ? 2 : 0;
    // Trellis quantisation pays for libxvid (about 0.3 dB for an eighth more
    // time); ffmpeg's own MPEG-4 encoder gains less for a third more time,
    // and the Microsoft variants and Sorenson measured no better or worse.
    t.trellis = encoder == "libxvid";
    // On a camera clip, at the family's 320x240 and at 720x528, libxvid with
    // two B-frames needs 1.08 and 1.06 of the bits of its best single-pass
    // settings for the same PSNR (1.18 and 1.41 without) for 2-6 % more CPU
    // time. Four vectors and its most careful search take 320x240 to 1.04
    // for 5 % more (nothing at 720x528), and help QuickTime, which gets no
    // B-frames. Rate-distortion decisions would win the rest but cost 1.6 to
    // 1.8 times the time; quarter-pixel vectors lost bits, and global motion
    // and luminance masking gained nothing.
    t.fourVectors = encoder == "libxvid";
    t.thoroughSearch = encoder == "libxvid";
    return t;
}

int LongGopLength(const std::string& frameRate) {
    // Ten seconds between key frames, so that seeking lands within a few
    // seconds of where it was asked to in any player; scene changes still
    // start new key frames.
    return std::clamp(static_cast<int>(std::lround(RateOrDefault(ExactFrameRate(frameRate)) * 10)),
                      1, kMaxGopFrames);
}

int EncoderThreads() {
    // More slices than this cost bits for little gain.
    return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 8);
}

std::optional<std::string> RecordingTimeTag(std::string_view stated) {
    using namespace std::chrono;
    const char* at = stated.data();
    const char* const end = stated.data() + stated.size();
    // A number of exactly `digits` digits, then `separator` unless it is 0.
    const auto field = [&](int digits, char separator, int& value) {
        if (end - at < digits)
            return false;
        const auto [next, error] = std::from_chars(at, at + digits, value);
        if (error != std::errc() || next != at + digits)
            return false;
        at = next;
        if (separator == 0)
            return true;
        if (at == end || *at != separator)
            return false;
        ++at;
        return true;
    };
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, micro = 0, offsetMinutes = 0;
    if (!field(4, '-', y) || !field(2, '-', mo) || !field(2, 0, d))
        return std::nullopt;
    if (at != end) {
        if (*at != 'T' && *at != ' ')
            return std::nullopt;
        ++at;
        if (!field(2, ':', h) || !field(2, ':', mi) || !field(2, 0, s) || h > 23 || mi > 59 ||
            s > 59)
            return std::nullopt;
        if (at != end && *at == '.') {
            int scale = 100000;
            for (++at; at != end && *at >= '0' && *at <= '9'; ++at, scale /= 10)
                micro += (*at - '0') * scale;
        }
        if (at != end && *at == 'Z') {
            ++at;
        } else if (at != end && (*at == '+' || *at == '-')) {
            const int sign = *at++ == '-' ? -1 : 1;
            int oh = 0, om = 0;
            if (!field(2, 0, oh))
                return std::nullopt;
            if (at != end && *at == ':')
                ++at;
            if (!field(2, 0, om) || oh > 23 || om > 59)
                return std::nullopt;
            offsetMinutes = sign * (oh * 60 + om);
        }
        if (at != end)
            return std::nullopt;
    }
    const year_month_day statedDay{year{y}, month{static_cast<unsigned>(mo)},
                                   day{static_cast<unsigned>(d)}};
    if (!statedDay.ok() || y < 1)
        return std::nullopt;
    const sys_time<microseconds> utc = sys_days{statedDay} + hours{h} +
                                       minutes{mi - offsetMinutes} + seconds{s} +
                                       microseconds{micro};
    const sys_days utcDays = floor<days>(utc);
    const year_month_day utcDay{utcDays};
    const hh_mm_ss<microseconds> clock{utc - utcDays};
    if (static_cast<int>(utcDay.year()) < 1 || static_cast<int>(utcDay.year()) > 9999)
        return std::nullopt;
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02lld:%02lld:%02lld.%06lldZ",
                  static_cast<int>(utcDay.year()), static_cast<unsigned>(utcDay.month()),
                  static_cast<unsigned>(utcDay.day()),
                  static_cast<long long>(clock.hours().count()),
                  static_cast<long long>(clock.minutes().count()),
                  static_cast<long long>(clock.seconds().count()),
                  static_cast<long long>(clock.subseconds().count()));
    return std::string(text);
}

ConversionPlan PlanPieces(const Request& request, const Source& source, double progressPeriod,
                          const ShownPictureLookup& shown, bool inParts) {
    ConversionPlan plan;
    char period[32];
    std::snprintf(period, sizeof period, "%g", progressPeriod);
    plan.head = {"-hide_banner",  "-nostats",  "-loglevel",
                 "error",         "-progress", "pipe:1",
                 "-stats_period", period,      request.overwrite ? "-y" : "-n"};
    // "file:" keeps a name that starts with '-' or holds a ':' a plain file.
    plan.input = {"-i", "file:" + source.mediaPath};

    Planner planner(request, shown, inParts);
    planner.Container(plan.container, source.recorded);
    planner.Video(plan.video, source.timing, source.transfer);
    planner.Audio(plan.audio);
    plan.output = "file:" + request.output;
    planner.Facts(plan);
    return plan;
}

std::vector<std::string> ConversionPlan::Arguments() const {
    std::vector<std::string> a = head;
    for (const auto* piece : {&input, &container, &video, &audio})
        a.insert(a.end(), piece->begin(), piece->end());
    a.push_back(output);
    return a;
}

std::vector<std::string> PlanConversion(const Request& request, const Source& source,
                                        double progressPeriod, const ShownPictureLookup& shown) {
    return PlanPieces(request, source, progressPeriod, shown).Arguments();
}

double FrameRateValue(const std::string& frameRate) {
    return RateValue(ExactFrameRate(frameRate));
}

} // namespace ave
