#pragma once

// Helpers for tests that work on real media and real child processes.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

// Makes a clip with ffmpeg's generated sources; extra goes before the output
// name (codecs, container options). Answers whether ffmpeg succeeded.
inline bool MakeClip(const std::string& path, const std::string& inputs, const std::string& extra) {
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y " + inputs + " " +
                                extra + " '" + path + "' 2>&1";
    return std::system(command.c_str()) == 0;
}

// A video of the given length and size with a sine tone of the same length.
inline bool MakeVideo(const std::string& path, double seconds, int width, int height,
                      const std::string& extra = "") {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string length = std::to_string(seconds);
    return MakeClip(path,
                    "-f lavfi -i testsrc=size=" + size + ":rate=25:duration=" + length +
                        " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=" + length,
                    "-pix_fmt yuv420p -shortest " + extra);
}

struct MediaFacts {
    bool opened = false;
    std::string container;
    std::string videoCodec;
    std::string audioCodec;
    int width = 0;
    int height = 0;
    double duration = 0;
};

inline MediaFacts ProbeMedia(const std::string& path) {
    MediaFacts facts;
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0)
        return facts;
    if (avformat_find_stream_info(context, nullptr) >= 0) {
        facts.opened = true;
        facts.container = context->iformat->name;
        if (context->duration != AV_NOPTS_VALUE)
            facts.duration = static_cast<double>(context->duration) / AV_TIME_BASE;
        for (unsigned i = 0; i < context->nb_streams; ++i) {
            const AVCodecParameters* codec = context->streams[i]->codecpar;
            if (codec->codec_type == AVMEDIA_TYPE_VIDEO && facts.videoCodec.empty()) {
                facts.videoCodec = avcodec_get_name(codec->codec_id);
                facts.width = codec->width;
                facts.height = codec->height;
            } else if (codec->codec_type == AVMEDIA_TYPE_AUDIO && facts.audioCodec.empty()) {
                facts.audioCodec = avcodec_get_name(codec->codec_id);
            }
        }
    }
    avformat_close_input(&context);
    return facts;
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
