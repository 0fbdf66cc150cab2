#include "Info.h"

#include "DisplayMatrix.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/log.h>
#include <libavutil/macros.h>
}

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>

namespace ave {
namespace {

// libavformat is loaded only for the probe: linked in, its hundred-odd
// dependencies would be loaded on every conversion too, for nothing, which
// costs more than many short conversions take to set up. The soname's
// version is the one the headers here describe.
constexpr char kLibrary[] = "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);

struct LibraryCloser {
    void operator()(void* handle) const { dlclose(handle); }
};

class AvFormat {
public:
    AvFormat() : m_library(dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL)) {
        if (!m_library)
            return;
        Bind(openInput, "avformat_open_input");
        Bind(findStreamInfo, "avformat_find_stream_info");
        Bind(closeInput, "avformat_close_input");
        Bind(sampleAspect, "av_guess_sample_aspect_ratio");
        Bind(allocContext, "avformat_alloc_context");
        // These are found in libavutil, a dependency.
        Bind(setLogLevel, "av_log_set_level");
        Bind(dictGet, "av_dict_get");
        Bind(rotation, "av_display_rotation_get");
    }
    bool Loaded() const {
        return openInput && findStreamInfo && closeInput && sampleAspect && setLogLevel &&
               dictGet && allocContext && rotation;
    }

    decltype(&avformat_alloc_context) allocContext = nullptr;
    decltype(&avformat_open_input) openInput = nullptr;
    decltype(&avformat_find_stream_info) findStreamInfo = nullptr;
    decltype(&avformat_close_input) closeInput = nullptr;
    decltype(&av_guess_sample_aspect_ratio) sampleAspect = nullptr;
    decltype(&av_log_set_level) setLogLevel = nullptr;
    decltype(&av_dict_get) dictGet = nullptr;
    decltype(&av_display_rotation_get) rotation = nullptr;

private:
    template <typename Function> void Bind(Function& function, const char* name) {
        function = reinterpret_cast<Function>(dlsym(m_library.get(), name));
    }
    std::unique_ptr<void, LibraryCloser> m_library;
};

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

// libavformat asks this between its reads; a conversion must not wait long
// on a header that will not end for a date it can do without.
int PastDeadline(void* opaque) {
    const auto* deadline = static_cast<const std::chrono::steady_clock::time_point*>(opaque);
    return std::chrono::steady_clock::now() > *deadline ? 1 : 0;
}

// Whole seconds (0 for a still image or an unknown length) and the picture
// as shown; nothing when the file holds no picture.
struct Picture {
    long long seconds = 0;
    ShownPicture shown;
};

std::optional<Picture> ProbePicture(const std::string& path) {
    const AvFormat av;
    if (!av.Loaded())
        return std::nullopt;
    // The answer must be the first thing the tool writes.
    av.setLogLevel(AV_LOG_QUIET);
    AVFormatContext* raw = nullptr;
    if (av.openInput(&raw, ("file:" + path).c_str(), nullptr, nullptr) < 0)
        return std::nullopt;
    const auto close = [&av](AVFormatContext* context) { av.closeInput(&context); };
    const std::unique_ptr<AVFormatContext, decltype(close)> input(raw, close);
    // A terminal-art reader takes any text file for a picture.
    if (std::string_view(input->iformat->name) == "tty")
        return std::nullopt;
    // Most containers say everything in their header; reading into the
    // streams is only needed for the rest, and is what makes probing slow.
    if (!Complete(*input) && av.findStreamInfo(input.get(), nullptr) < 0)
        return std::nullopt;
    AVStream* stream = const_cast<AVStream*>(PictureStream(*input));
    if (stream == nullptr || stream->codecpar->width <= 0 || stream->codecpar->height <= 0)
        return std::nullopt;
    Picture picture;
    if (input->duration != AV_NOPTS_VALUE && input->duration > 0)
        picture.seconds = input->duration / AV_TIME_BASE;
    FrameSize& size = picture.shown.size;
    size = {stream->codecpar->width, stream->codecpar->height};
    const AVRational pixel = av.sampleAspect(input.get(), stream, nullptr);
    double aspect = static_cast<double>(size.width) / size.height;
    if (pixel.num > 0 && pixel.den > 0)
        aspect = aspect * pixel.num / pixel.den;
    if (const std::int32_t* matrix = DisplayMatrixOf(*stream);
        matrix != nullptr && IsQuarterTurn(av.rotation(matrix))) {
        size = {size.height, size.width};
        aspect = 1 / aspect;
    }
    picture.shown.aspect = aspect;
    return picture;
}

} // namespace

std::optional<std::string> InfoAnswer(const std::string& path) {
    const std::optional<Picture> picture = ProbePicture(path);
    if (!picture)
        return std::nullopt;
    char answer[96];
    std::snprintf(answer, sizeof answer, "Duration:%lld Width:%d Height:%d\n", picture->seconds,
                  picture->shown.size.width, picture->shown.size.height);
    return std::string(answer);
}

SourceHeader ReadSourceHeader(const std::string& path) {
    SourceHeader header;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return header;
    const AvFormat av;
    if (!av.Loaded())
        return header;
    // ffmpeg's messages follow on the same stream; this read has none to add.
    av.setLogLevel(AV_LOG_QUIET);
    AVFormatContext* raw = av.allocContext();
    if (raw == nullptr)
        return header;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    raw->interrupt_callback.callback = PastDeadline;
    raw->interrupt_callback.opaque = &deadline;
    // The header holds the tags and the picture's colours; the streams need
    // not be read. On failure the context is freed for us.
    if (av.openInput(&raw, ("file:" + path).c_str(), nullptr, nullptr) < 0)
        return header;
    const auto close = [&av](AVFormatContext* context) { av.closeInput(&context); };
    const std::unique_ptr<AVFormatContext, decltype(close)> input(raw, close);
    for (const char* key : {"creation_time", "date"}) {
        if (const AVDictionaryEntry* tag = av.dictGet(input->metadata, key, nullptr, 0)) {
            header.recorded = std::string(tag->value);
            break;
        }
    }
    // Where the container keeps no colours, the codec's own header has them:
    // read the start of a stream of a codec that carries high dynamic range.
    // Containers without a header (program streams) say their length and
    // streams only from their start, as ffmpeg reads them too.
    const AVStream* stream = PictureStream(*input);
    const bool hdrCodec = stream != nullptr && (stream->codecpar->codec_id == AV_CODEC_ID_HEVC ||
                                                stream->codecpar->codec_id == AV_CODEC_ID_AV1 ||
                                                stream->codecpar->codec_id == AV_CODEC_ID_VP9);
    if (((hdrCodec && stream->codecpar->color_trc == AVCOL_TRC_UNSPECIFIED) ||
         input->duration == AV_NOPTS_VALUE || (input->ctx_flags & AVFMTCTX_NOHEADER) != 0) &&
        av.findStreamInfo(input.get(), nullptr) >= 0)
        stream = PictureStream(*input);
    if (input->duration != AV_NOPTS_VALUE && input->duration > 0)
        header.declaredSeconds = static_cast<double>(input->duration) / AV_TIME_BASE;
    for (unsigned i = 0; i < input->nb_streams; ++i)
        header.audio =
            header.audio || input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
    if (stream != nullptr) {
        if (stream->codecpar->color_trc == AVCOL_TRC_SMPTE2084)
            header.transfer = Transfer::Pq;
        else if (stream->codecpar->color_trc == AVCOL_TRC_ARIB_STD_B67)
            header.transfer = Transfer::Hlg;
    }
    return header;
}

std::optional<std::string> StatedRecordingTime(const std::string& path) {
    return ReadSourceHeader(path).recorded;
}

std::optional<ShownPicture> ShownPictureOf(const std::string& path) {
    const std::optional<Picture> picture = ProbePicture(path);
    if (!picture)
        return std::nullopt;
    return picture->shown;
}

} // namespace ave
