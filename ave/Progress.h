#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ave {

// Turns ffmpeg's -progress output (blocks of key=value lines, each closed by
// "progress=continue" or "progress=end") into the report lines the converter
// reads: one per block, ending in "\n", whose ninth blank-separated word is
// "time=" with the whole seconds of output written, as in
//   frame= 95 fps= 30.0 q= 2.0 size= 256kB time=3 bitrate= 663.2kbits/s speed= 1.2x
class ProgressReader {
public:
    std::vector<std::string> Feed(std::string_view bytes);
    // The furthest time written so far, in seconds, to the microsecond.
    double WrittenSeconds() const { return static_cast<double>(m_micros) / 1e6; }
    // As the last block said: frames and bytes written, frames and media
    // seconds per second of the clock (0 where it said nothing).
    long long Frames() const { return m_frames; }
    long long Bytes() const { return m_bytes; }
    double Fps() const { return m_fps; }
    double Speed() const { return m_speed; }

private:
    std::string Report();

    std::string m_pending;
    std::map<std::string, std::string, std::less<>> m_block;
    long long m_seconds = 0; // never goes back, also when a block lacks the time
    long long m_micros = 0;
    long long m_frames = 0;
    long long m_bytes = 0;
    double m_fps = 0;
    double m_speed = 0;
};

// A report line as above, from its figures; the words the line carries as
// ffmpeg gave them (quality, bit rate) are passed as text.
std::string ProgressLine(std::string_view frames, std::string_view fps, std::string_view quality,
                         long long bytes, long long seconds, std::string_view bitrate,
                         std::string_view speed);

} // namespace ave
