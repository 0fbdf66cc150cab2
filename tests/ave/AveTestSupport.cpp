#include "AveTestSupport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

#ifndef QVC_PROGRAM_FOLDER
#error "QVC_PROGRAM_FOLDER must name the folder that holds ave"
#endif

namespace avetest {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ave-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string AvePath() {
    return std::string(QVC_PROGRAM_FOLDER) + "ave";
}

RunResult RunProgram(const std::vector<std::string>& argv, const std::string& input) {
    platform::SpawnOptions options;
    options.argv = argv;
    options.input = platform::ChildStream::Pipe;
    options.output = platform::ChildStream::Pipe;
    options.error = platform::ChildStream::ToStdout;
    options.dieWithParent = true;
    platform::Process process;
    RunResult result;
    if (const std::error_code ec = process.Start(options)) {
        result.status.code = 127;
        result.output = ec.message();
        return result;
    }
    if (!input.empty())
        process.WriteInput(input);
    process.CloseInput();
    char buffer[4096];
    ssize_t n;
    while ((n = process.ReadOutput(buffer)) > 0)
        result.output.append(buffer, static_cast<std::size_t>(n));
    result.status = process.Wait();
    return result;
}

void MakeClip(const std::string& path, int seconds, const std::string& size, int rate, bool audio,
              const std::string& extraOptions) {
    std::vector<std::string> argv = {
        "ffmpeg",
        "-v",
        "error",
        "-y",
        "-f",
        "lavfi",
        "-i",
        "testsrc=d=" + std::to_string(seconds) + ":s=" + size + ":r=" + std::to_string(rate)};
    if (audio) {
        argv.insert(argv.end(), {"-f", "lavfi", "-i",
                                 "sine=f=440:sample_rate=44100:d=" + std::to_string(seconds)});
    }
    std::istringstream extra(extraOptions);
    for (std::string word; extra >> word;)
        argv.push_back(word);
    argv.push_back("file:" + path);
    const RunResult made = RunProgram(argv);
    ASSERT_TRUE(made.status.Success()) << made.output;
}

namespace {

struct InputCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecFreer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};

long long DecodeVideo(AVFormatContext* input, int streamIndex) {
    const AVStream* stream = input->streams[streamIndex];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr)
        return 0;
    std::unique_ptr<AVCodecContext, CodecFreer> context(avcodec_alloc_context3(codec));
    if (avcodec_parameters_to_context(context.get(), stream->codecpar) < 0 ||
        avcodec_open2(context.get(), codec, nullptr) < 0)
        return 0;
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    long long frames = 0;
    const auto drain = [&] {
        while (avcodec_receive_frame(context.get(), frame.get()) == 0)
            ++frames;
    };
    while (av_read_frame(input, packet.get()) >= 0) {
        if (packet->stream_index == streamIndex &&
            avcodec_send_packet(context.get(), packet.get()) >= 0)
            drain();
        av_packet_unref(packet.get());
    }
    avcodec_send_packet(context.get(), nullptr);
    drain();
    return frames;
}

} // namespace

std::optional<MediaFacts> Inspect(const std::string& path, bool decode) {
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, ("file:" + path).c_str(), nullptr, nullptr) < 0)
        return std::nullopt;
    std::unique_ptr<AVFormatContext, InputCloser> input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0)
        return std::nullopt;
    MediaFacts facts;
    facts.container = input->iformat->name;
    if (input->duration != AV_NOPTS_VALUE)
        facts.duration = static_cast<double>(input->duration) / AV_TIME_BASE;
    const int video = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audio = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (video >= 0) {
        const AVStream* s = input->streams[video];
        facts.videoCodec = avcodec_get_name(s->codecpar->codec_id);
        facts.width = s->codecpar->width;
        facts.height = s->codecpar->height;
        facts.frameRate = s->avg_frame_rate.den != 0 ? av_q2d(s->avg_frame_rate) : 0;
    }
    if (audio >= 0) {
        facts.audioCodec = avcodec_get_name(input->streams[audio]->codecpar->codec_id);
        facts.sampleRate = input->streams[audio]->codecpar->sample_rate;
    }
    if (decode && video >= 0) {
        facts.decodedFrames = DecodeVideo(input.get(), video);
        // Some containers (SWF) keep no length; the pictures tell it.
        if (facts.duration <= 0 && facts.frameRate > 0)
            facts.duration = static_cast<double>(facts.decodedFrames) / facts.frameRate;
    }
    return facts;
}

bool AllProgressLines(const std::string& output, std::vector<int>* times) {
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        int seconds = -1;
        if (std::sscanf(line.c_str(), "%*s %*s %*s %*s %*s %*s %*s %*s time=%d", &seconds) != 1)
            return false;
        times->push_back(seconds);
    }
    return output.empty() || output.back() == '\n';
}

} // namespace avetest
