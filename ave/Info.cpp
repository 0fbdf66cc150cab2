#include "Info.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <cstdio>
#include <memory>

namespace ave {
namespace {

struct InputCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;

// The picture stream: cover art inside an audio file does not count.
const AVStream* PictureStream(const AVFormatContext& input) {
    for (unsigned i = 0; i < input.nb_streams; ++i) {
        const AVStream* stream = input.streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0)
            return stream;
    }
    return nullptr;
}

bool Complete(const AVFormatContext& input) {
    const AVStream* stream = PictureStream(input);
    return stream != nullptr && stream->codecpar->width > 0 && stream->codecpar->height > 0 &&
           input.duration != AV_NOPTS_VALUE;
}

} // namespace

std::optional<std::string> InfoAnswer(const std::string& path) {
    // The answer must be the first thing the tool writes.
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, ("file:" + path).c_str(), nullptr, nullptr) < 0)
        return std::nullopt;
    Input input(raw);
    // A terminal-art reader takes any text file for a picture.
    if (std::string_view(input->iformat->name) == "tty")
        return std::nullopt;
    // Most containers say everything in their header; reading into the
    // streams is only needed for the rest, and is what makes probing slow.
    if (!Complete(*input) && avformat_find_stream_info(input.get(), nullptr) < 0)
        return std::nullopt;
    const AVStream* stream = PictureStream(*input);
    if (stream == nullptr || stream->codecpar->width <= 0 || stream->codecpar->height <= 0)
        return std::nullopt;
    long long seconds = 0;
    if (input->duration != AV_NOPTS_VALUE && input->duration > 0)
        seconds = input->duration / AV_TIME_BASE;
    char answer[96];
    std::snprintf(answer, sizeof answer, "Duration:%lld Width:%d Height:%d\n", seconds,
                  stream->codecpar->width, stream->codecpar->height);
    return std::string(answer);
}

} // namespace ave
