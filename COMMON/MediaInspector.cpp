/*
 * Reads what libavformat can learn of an input before conversion: stream lengths, picture size and
 * rate, bitrates and audio format. Inspect first rules out special files and empty or unreadable
 * ones without handing them to libavformat, then opens the file and searches its streams under a
 * deadline that PastDeadline checks through libavformat's interrupt callback. The deadline is one
 * process-wide value, atomic so SetDeadline may be called from any thread; each Inspect call
 * starts its own clock from it.
 */
#include "MediaInspector.h"

#include "DisplayMatrix.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/log.h>
}

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>
#include <utility>

namespace {

// Milliseconds; 5000 until SetDeadline changes it.
std::atomic<long long> g_deadlineMs{5000};

// libavformat asks this between its reads and waits; a non-zero answer ends
// the open or the stream search with AVERROR_EXIT.
int PastDeadline(void* opaque) {
    // opaque is the time point on Inspect's stack; the context is closed before Inspect returns,
    // so the callback is never called after that time point is gone.
    const auto* deadline = static_cast<const std::chrono::steady_clock::time_point*>(opaque);
    return std::chrono::steady_clock::now() > *deadline ? 1 : 0;
}

struct InputCloser {
    // avformat_close_input takes the address of the pointer, so it closes the input and nulls this
    // local copy.
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};

// Seconds a stream lasts: its own length where the container records one,
// else the container's.
double StreamLength(const AVFormatContext& context, const AVStream& stream) {
    // Stream lengths are in the stream's time base, so 900000 at 1/90000 is 10 s; the container's
    // is in AV_TIME_BASE units, microseconds, so 10000000 is also 10 s. Unknown or non-positive
    // lengths give 0.
    if (stream.duration != AV_NOPTS_VALUE && stream.duration > 0)
        return static_cast<double>(stream.duration) * av_q2d(stream.time_base);
    if (context.duration != AV_NOPTS_VALUE && context.duration > 0)
        return static_cast<double>(context.duration) / AV_TIME_BASE;
    return 0;
}

// A picture file is one frame with no timing of its own.
bool IsStillImage(const AVFormatContext& context, const AVStream& stream) {
    // image2 and the demuxers whose names end in _pipe read picture files; an attached picture is
    // cover art inside another file. Either way the stream's length is not counted.
    const std::string_view demuxer = context.iformat->name;
    return demuxer == "image2" || demuxer.ends_with("_pipe") ||
           (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
}

int ClampToInt(std::int64_t value) {
    // bit_rate is 64-bit and 0 when unknown; clamping keeps a negative or oversized value from
    // wrapping when stored as int.
    return static_cast<int>(std::clamp<std::int64_t>(value, 0, INT32_MAX));
}

} // namespace

bool IsSpecialFile(const std::string& path) {
    struct stat info {};
    // stat follows links; a missing path fails stat and so does not count as special.
    return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

void CMediaInspector::SetDeadline(std::chrono::milliseconds deadline) {
    g_deadlineMs.store(deadline.count());
}

std::chrono::milliseconds CMediaInspector::Deadline() {
    return std::chrono::milliseconds(g_deadlineMs.load());
}

std::uint64_t QueryFileSize(const std::string& path) {
    if (IsSpecialFile(path))
        return 0;
    // Opening first makes an unreadable file report 0 even when its size could be read.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return 0;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<std::uint64_t>(size);
}

int CMediaInspector::Inspect(const std::string& path, MediaFileInfo& info) {
    // Cleared first, so every failure path below leaves all fields zero.
    info = MediaFileInfo{};
    // The special-file check comes before any open, since opening a FIFO or device may block.
    if (IsSpecialFile(path))
        return kInspectNotAFile;
    if (QueryFileSize(path) == 0)
        return kInspectFail;

    // Silences libavformat's logging for the whole process, not only for this call.
    av_log_set_level(AV_LOG_QUIET);
    auto deadline = std::chrono::steady_clock::now() + Deadline();
    AVFormatContext* raw = avformat_alloc_context();
    if (raw == nullptr)
        return kInspectFail;
    raw->interrupt_callback.callback = PastDeadline;
    // Points at the local deadline, which outlives the context it is attached to.
    raw->interrupt_callback.opaque = &deadline;
    // On failure the context is freed for us.
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return std::chrono::steady_clock::now() > deadline ? kInspectTimedOut : kInspectCannotOpen;
    std::unique_ptr<AVFormatContext, InputCloser> context(raw);
    // A failure after the deadline has passed counts as a timeout, whatever error libavformat
    // gave.
    if (avformat_find_stream_info(context.get(), nullptr) < 0)
        return std::chrono::steady_clock::now() > deadline ? kInspectTimedOut : kInspectFail;

    double videoLength = 0;
    double audioLength = 0;
    // With several video or audio streams, the last one of each kind sets the fields and the
    // length kept for that kind.
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream& stream = *context->streams[i];
        const AVCodecParameters& codec = *stream.codecpar;
        if (codec.codec_type == AVMEDIA_TYPE_VIDEO) {
            info.hasVideo = 1;
            const AVRational rate =
                stream.avg_frame_rate.num > 0 ? stream.avg_frame_rate : stream.r_frame_rate;
            info.frameRate = rate.den > 0 ? av_q2d(rate) : 0;
            videoLength = IsStillImage(*context, stream) ? 0 : StreamLength(*context, stream);
            info.width = std::max(codec.width, 0);
            // Stored as its absolute value, so the height is never negative.
            info.height = std::abs(codec.height);
            // The size a player shows, which is what the encoder will be given.
            if (const std::int32_t* matrix = DisplayMatrixOf(stream);
                matrix != nullptr && IsQuarterTurn(av_display_rotation_get(matrix)))
                std::swap(info.width, info.height);
            info.videoBitrate = ClampToInt(codec.bit_rate);
        } else if (codec.codec_type == AVMEDIA_TYPE_AUDIO) {
            info.hasAudio = 1;
            audioLength = StreamLength(*context, stream);
            info.audioBitrate = ClampToInt(codec.bit_rate);
            info.sampleRate = std::max(codec.sample_rate, 0);
            info.channels = std::max(codec.ch_layout.nb_channels, 0);
        }
    }
    // Example: a 60 s video with 62 s of audio reports 62; a still image with no audio reports 0.
    info.duration = audioLength > videoLength ? audioLength : videoLength;
    return kInspectOk;
}
