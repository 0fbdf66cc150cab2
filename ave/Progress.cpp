/*
 * Turns ffmpeg's -progress stream into report lines. Feed gathers bytes until whole lines arrive
 * and collects each line's key and value into the current block. On a "progress" key it hands the
 * block to Report, which updates the running figures the getters read and formats one line through
 * ProgressLine. Bytes of an unfinished line wait in m_pending for the next Feed, so a block may
 * arrive split over any number of calls.
 */
#include "Progress.h"

#include <charconv>
#include <optional>

namespace ave {
namespace {

// One word of the report: no blanks inside, never empty.
std::string Word(std::string_view value) {
    std::string word;
    for (char c : value) {
        // Blanks and carriage returns are dropped, not replaced, so each field stays a single word
        // and "time=" stays the ninth word; an empty or missing field becomes "N/A".
        if (c != ' ' && c != '\t' && c != '\r')
            word += c;
    }
    return word.empty() ? "N/A" : word;
}

// After leading spaces the whole text must be an integer: "N/A", "" or "12.5" give nothing, while
// "-5" parses.
std::optional<long long> Number(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    long long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// "29.97", "1.5x": the number at the start; nothing for "N/A".
std::optional<double> Decimal(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end == text.data())
        return std::nullopt;
    return value;
}

} // namespace

std::vector<std::string> ProgressReader::Feed(std::string_view bytes) {
    std::vector<std::string> reports;
    m_pending.append(bytes);
    std::size_t start = 0;
    while (true) {
        const std::size_t end = m_pending.find('\n', start);
        if (end == std::string::npos)
            break;
        std::string_view line(m_pending.data() + start, end - start);
        start = end + 1;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view key = line.substr(0, equals);
        const std::string_view value = line.substr(equals + 1);
        // The progress line closes the block. A key repeated within one block keeps its last
        // value, and clearing the block keeps a key missing from the next block from being taken
        // from this one.
        if (key == "progress") {
            reports.push_back(Report());
            m_block.clear();
        } else {
            m_block[std::string(key)] = std::string(value);
        }
    }
    m_pending.erase(0, start);
    return reports;
}

std::string ProgressReader::Report() {
    const auto field = [this](std::string_view key) -> std::string_view {
        const auto found = m_block.find(key);
        return found == m_block.end() ? std::string_view{} : std::string_view(found->second);
    };
    // out_time_us is the time written so far; it starts out negative or
    // "N/A" before the first frame.
    if (const auto micro = Number(field("out_time_us")); micro && *micro > m_micros) {
        m_micros = *micro;
        // Whole seconds, truncated: 3456789 microseconds give time=3.
        m_seconds = *micro / 1000000;
    }
    std::string_view quality;
    for (const auto& [key, value] : m_block) {
        // The map is sorted, so with several streams the first in key order is used, e.g.
        // stream_0_0_q before stream_1_0_q.
        if (key.starts_with("stream_") && key.ends_with("_q")) {
            quality = value;
            break;
        }
    }
    const std::optional<long long> bytes = Number(field("total_size"));
    m_frames = Number(field("frame")).value_or(m_frames);
    m_bytes = bytes && *bytes > 0 ? *bytes : m_bytes;
    m_fps = Decimal(field("fps")).value_or(0);
    m_speed = Decimal(field("speed")).value_or(0);
    // The size shown is this block's own, 0 when absent, while Bytes() keeps the last positive
    // one.
    return ProgressLine(field("frame"), field("fps"), quality, bytes.value_or(0), m_seconds,
                        field("bitrate"), field("speed"));
}

std::string ProgressLine(std::string_view frames, std::string_view fps, std::string_view quality,
                         long long bytes, long long seconds, std::string_view bitrate,
                         std::string_view speed) {
    std::string line = "frame= " + Word(frames);
    line += " fps= " + Word(fps);
    line += " q= " + Word(quality);
    // Whole kibibytes: 262144 bytes show as 256kB.
    line += " size= " + std::to_string(bytes > 0 ? bytes / 1024 : 0) + "kB";
    line += " time=" + std::to_string(seconds);
    line += " bitrate= " + Word(bitrate);
    line += " speed= " + Word(speed);
    line += '\n';
    return line;
}

} // namespace ave
