#pragma once

// Helpers for tests that work on real media and real child processes.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What a clip made from ffmpeg's generated sources holds: its test card
// and a 440 Hz tone, as long and as large as asked.
struct ClipRecipe {
    double seconds = 2;
    int width = 160;
    int height = 120;
    int rate = 25;
    bool video = true;
    bool audio = true;
    int sampleRate = 44100;
    // The tone's own length where it differs from the picture's.
    double audioSeconds = -1;
    // What goes before the output name: codecs, frame counts, the container.
    std::string options;
    // How far a player is to turn the picture, counter-clockwise in degrees,
    // as a phone records it: the picture is stored as made and the turn
    // written beside it. Needs a container that keeps one (MP4, MOV).
    int rotation = 0;
};

namespace mediasupport {

inline std::string Number(double value) {
    std::string text = std::to_string(value);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.')
        text.pop_back();
    return text;
}

inline std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace mediasupport

// The -f lavfi inputs of a recipe as ffmpeg's arguments, for a test that
// runs ffmpeg itself (a live feed into a pipe, say).
inline std::vector<std::string> LavfiInputs(const ClipRecipe& clip) {
    using mediasupport::Number;
    std::vector<std::string> inputs;
    if (clip.video)
        inputs.insert(inputs.end(),
                      {"-f", "lavfi", "-i",
                       "testsrc=size=" + std::to_string(clip.width) + "x" +
                           std::to_string(clip.height) + ":rate=" + std::to_string(clip.rate) +
                           ":duration=" + Number(clip.seconds)});
    if (clip.audio)
        inputs.insert(
            inputs.end(),
            {"-f", "lavfi", "-i",
             "sine=frequency=440:sample_rate=" + std::to_string(clip.sampleRate) +
                 ":duration=" + Number(clip.audioSeconds >= 0 ? clip.audioSeconds : clip.seconds)});
    return inputs;
}

// Runs ffmpeg on the given inputs into path; options goes before the output
// name. Answers whether ffmpeg succeeded. For what a recipe cannot say (a
// clip repeated with -stream_loop, say); every generated clip comes through
// here too.
inline bool MakeClip(const std::string& path, const std::string& inputs,
                     const std::string& options) {
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y " + inputs + " " +
                                options + " " + mediasupport::Quoted("file:" + path) + " 2>&1";
    return std::system(command.c_str()) == 0;
}

// The one way tests make media: a clip from the recipe. Answers whether
// ffmpeg succeeded.
inline bool MakeTestClip(const std::string& path, const ClipRecipe& clip) {
    using mediasupport::Quoted;
    std::string inputs;
    for (const std::string& argument : LavfiInputs(clip))
        inputs += Quoted(argument) + " ";
    if (clip.rotation == 0)
        return MakeClip(path, inputs, clip.options);
    // An encoding ffmpeg drops the turn; a copy of the streams keeps it.
    const std::filesystem::path target(path);
    const std::string unturned =
        (target.parent_path() / ("unturned-" + target.filename().string())).string();
    const bool made =
        MakeClip(unturned, inputs, clip.options) &&
        MakeClip(path, "-i " + Quoted("file:" + unturned),
                 "-map 0 -c copy -metadata:s:v:0 rotate=" + std::to_string(clip.rotation));
    std::error_code ignored;
    std::filesystem::remove(unturned, ignored);
    return made;
}

// A clip as a phone held upright records it: 320x240 pictures with a tone,
// stored landscape in MP4 with a turn of `rotation` degrees for the player,
// which shows it 240x320 at a quarter turn.
inline ClipRecipe PhoneClipRecipe(int rotation = 90) {
    ClipRecipe clip;
    clip.width = 320;
    clip.height = 240;
    clip.options = "-c:v libx264 -pix_fmt yuv420p -c:a aac -shortest -f mp4";
    clip.rotation = rotation;
    return clip;
}

// A clip `seconds` long, with a tone unless `audio` is false. Fails the
// calling test on error.
inline void MakeClip(const std::string& path, int seconds, const std::string& size, int rate = 25,
                     bool audio = true, const std::string& extraOptions = {}) {
    ClipRecipe clip;
    clip.seconds = seconds;
    ASSERT_EQ(std::sscanf(size.c_str(), "%dx%d", &clip.width, &clip.height), 2) << size;
    clip.rate = rate;
    clip.audio = audio;
    clip.options = extraOptions;
    ASSERT_TRUE(MakeTestClip(path, clip)) << path;
}

// A video of the given length and size with a tone of the same length, in
// the 4:2:0 pictures every player takes.
inline bool MakeVideo(const std::string& path, double seconds, int width, int height,
                      const std::string& extra = "") {
    ClipRecipe clip;
    clip.seconds = seconds;
    clip.width = width;
    clip.height = height;
    clip.options = "-pix_fmt yuv420p -shortest " + extra;
    return MakeTestClip(path, clip);
}

// A file cut off half-way, as a broken download or a full card leaves one:
// its header declares `seconds`, it holds about half of them.
inline bool MakeCutClip(const std::string& path, double seconds) {
    ClipRecipe clip;
    clip.seconds = seconds;
    // Matroska writes its length at the front.
    clip.options = "-c:v mpeg4 -c:a mp3 -f matroska";
    if (!MakeTestClip(path, clip))
        return false;
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (!error)
        std::filesystem::resize_file(path, size / 2, error);
    return !error;
}

// What libavformat reads from a finished file.
struct MediaFacts {
    bool opened = false;
    std::string container;
    std::string videoCodec; // empty without video
    std::string audioCodec; // empty without audio
    int width = 0;
    int height = 0;
    int sampleRate = 0;
    double frameRate = 0; // average frames per second
    double duration = 0;  // seconds
    long long decodedFrames = 0;
};

namespace mediasupport {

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

inline long long DecodeVideo(AVFormatContext* input, int streamIndex) {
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

} // namespace mediasupport

// What libavformat reads from path, or nothing where it cannot read it; with
// decode, the pictures are decoded and counted too.
inline std::optional<MediaFacts> Inspect(const std::string& path, bool decode = false) {
    using namespace mediasupport;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, ("file:" + path).c_str(), nullptr, nullptr) < 0)
        return std::nullopt;
    std::unique_ptr<AVFormatContext, InputCloser> input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0)
        return std::nullopt;
    MediaFacts facts;
    facts.opened = true;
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

// The tags of the file as a whole (not of its streams), as ffprobe shows
// them; empty where the file cannot be read.
inline std::map<std::string, std::string> ContainerTags(const std::string& path) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, ("file:" + path).c_str(), nullptr, nullptr) < 0)
        return {};
    const std::unique_ptr<AVFormatContext, mediasupport::InputCloser> input(raw);
    // FLV states its tags in its first packet, not in a header.
    if (avformat_find_stream_info(input.get(), nullptr) < 0)
        return {};
    std::map<std::string, std::string> tags;
    for (const AVDictionaryEntry* tag = nullptr;
         (tag = av_dict_get(input->metadata, "", tag, AV_DICT_IGNORE_SUFFIX)) != nullptr;)
        tags[tag->key] = tag->value;
    return tags;
}

// The same facts, with opened false where the file cannot be read.
inline MediaFacts ProbeMedia(const std::string& path) {
    return Inspect(path).value_or(MediaFacts{});
}

// What ffprobe says of a file's first picture stream: the stored size, the
// shape it is shown at and the turn a player gives it.
struct ShownVideo {
    bool read = false;
    int width = 0;
    int height = 0;
    std::string displayAspect; // "4:3"
    double rotation = 0;       // degrees, 0 without a turn
    std::string pixelFormat;   // "yuv420p"
    std::string transfer;      // "bt709", "arib-std-b67" (HLG), "unknown"
};

inline ShownVideo ProbeShownVideo(const std::string& path) {
    const std::string command =
        "ffprobe -v error -select_streams v:0 -show_entries "
        "stream=width,height,display_aspect_ratio,pix_fmt,color_transfer:stream_side_data=rotation "
        "-of default=nw=1 " +
        mediasupport::Quoted("file:" + path) + " 2>/dev/null";
    ShownVideo shown;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return shown;
    char line[256];
    while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        const std::size_t equals = text.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = text.substr(0, equals);
        const std::string value = text.substr(equals + 1);
        if (key == "width")
            shown.width = std::atoi(value.c_str());
        else if (key == "height")
            shown.height = std::atoi(value.c_str());
        else if (key == "display_aspect_ratio")
            shown.displayAspect = value;
        else if (key == "rotation")
            shown.rotation = std::atof(value.c_str());
        else if (key == "pix_fmt")
            shown.pixelFormat = value;
        else if (key == "color_transfer")
            shown.transfer = value;
    }
    shown.read = shown.width > 0 && shown.height > 0;
    return shown;
}

// How alike a converted file's pictures are to its source's as a player
// shows them (turned where the source says so): ffmpeg's mean PSNR in dB,
// -1 where they cannot be compared (sizes differ, either unreadable). The
// same picture converted scores over 30; one turned or squeezed, under 15.
inline double PictureLikeness(const std::string& made, const std::string& source) {
    using mediasupport::Quoted;
    const std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel info -i " + Quoted("file:" + made) + " -i " +
        Quoted("file:" + source) +
        " -lavfi '[0:v][1:v]psnr' -f null - 2>&1 | grep -o 'average:[0-9.inf]*' | tail -n 1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    char line[64] = {};
    if (!pipe || std::fgets(line, sizeof line, pipe.get()) == nullptr)
        return -1;
    const std::string text(line);
    if (text.find("inf") != std::string::npos)
        return 100; // the very same pictures
    return std::atof(text.c_str() + std::string("average:").size());
}

// Whether output is the phone clip of PhoneClipRecipe(90) as a player shows
// it: stored upright at 240x320, shown 3:4, no turn left, and the source's
// pictures, neither turned back nor squeezed.
inline testing::AssertionResult IsUprightPhoneClip(const std::string& output,
                                                   const std::string& source) {
    const ShownVideo shown = ProbeShownVideo(output);
    if (!shown.read)
        return testing::AssertionFailure() << "cannot read " << output;
    if (shown.width != 240 || shown.height != 320 || shown.displayAspect != "3:4" ||
        shown.rotation != 0)
        return testing::AssertionFailure()
               << output << " is " << shown.width << "x" << shown.height << ", shown "
               << shown.displayAspect << ", turned " << shown.rotation;
    const double likeness = PictureLikeness(output, source);
    if (likeness <= 30)
        return testing::AssertionFailure() << output << " is " << likeness << " dB from its source";
    return testing::AssertionSuccess();
}

// Every process on the machine with its parent's id.
inline std::vector<std::pair<int, int>> ProcessTable() {
    std::vector<std::pair<int, int>> table;
    DIR* proc = opendir("/proc");
    if (proc == nullptr)
        return table;
    while (dirent* entry = readdir(proc)) {
        const int pid = std::atoi(entry->d_name);
        if (pid <= 0)
            continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        // The parent id follows the command name, which is in parentheses.
        const std::size_t close = line.rfind(')');
        char state = 0;
        int parent = 0;
        if (close != std::string::npos &&
            std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2)
            table.emplace_back(pid, parent);
    }
    closedir(proc);
    return table;
}

// Process ids whose parent is this process.
inline std::vector<int> ChildProcesses() {
    std::vector<int> children;
    const int self = getpid();
    for (auto [pid, parent] : ProcessTable())
        if (parent == self)
            children.push_back(pid);
    return children;
}

// Every process below this one (or below root): children, their children and so on.
inline std::vector<int> DescendantProcesses(int root = getpid()) {
    const auto table = ProcessTable();
    std::vector<int> found;
    std::vector<int> parents = {root};
    while (!parents.empty()) {
        const int parent = parents.back();
        parents.pop_back();
        for (auto [pid, ppid] : table) {
            if (ppid == parent) {
                found.push_back(pid);
                parents.push_back(pid);
            }
        }
    }
    return found;
}

// The processes below this one (or below root) whose command name is name.
inline std::vector<int> DescendantsNamed(const std::string& name, int root = getpid()) {
    std::vector<int> named;
    for (int pid : DescendantProcesses(root)) {
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string command;
        std::getline(comm, command);
        if (command == name)
            named.push_back(pid);
    }
    return named;
}

// Whether a process has ended: gone, or a zombie waiting for whoever reaps it.
inline bool ProcessEnded(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}
