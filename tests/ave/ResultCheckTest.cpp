// Reading ffmpeg's messages about a finished output.

#include "ResultCheck.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The opening dump of a DVD program stream and the start of its decoding run,
// as ffmpeg 5.1 writes them at "level+info".
const std::string kDvdDecode =
    "[mpeg @ 0x56517fee28c0] [warning] start time for stream 0 is not set\n"
    "[info] Input #0, mpeg, from '/tmp/out/clip_ntsc-dvd_ac3.mpg':\n"
    "[info]   Duration: 00:01:00.07, start: 0.528033, bitrate: 4704 kb/s\n"
    "[info]   Stream #0:0[0x1bf]: Data: dvd_nav_packet\n"
    "[info]   Stream #0:1[0x1e0]: Video: mpeg2video (Main), yuv420p(tv, progressive), 720x480 "
    "[SAR 8:9 DAR 4:3], 29.97 fps, 29.97 tbr, 90k tbn\n"
    "[info]   Stream #0:2[0x80]: Audio: ac3, 48000 Hz, stereo, fltp, 128 kb/s\n"
    "[info] Stream mapping:\n"
    "[info]   Stream #0:1 -> #0:0 (mpeg2video (native) -> wrapped_avframe (native))\n"
    "[info] Output #0, null, to 'pipe:':\n"
    "[info]   Stream #0:1: Audio: pcm_s16le, 48000 Hz, stereo, s16, 1536 kb/s\n";

// The messages handed to ReadMediaDump, the first error it should report (empty when none counts),
// and the seconds the decoding reached (-1 when no progress line is given).
struct DumpCase {
    const char* what;
    std::string messages;
    std::string firstError;
    double decodedSeconds;
};

// The stream facts, the declared 00:01:00.07 (60.07 s) and 29.97 fps come from the Input section
// and stay the same in every case. An error from a decoder counts and is reported as its component
// name without the address, and a fatal line counts too. The null muxer's timestamp complaint does
// not count.
TEST(MediaDumpReading, OnlyTheFilesOwnFaultsCount) {
    // The line ends in a carriage return as ffmpeg's status line does, and time=00:00:59.99 gives
    // the 59.99 seconds decoded.
    const std::string progress =
        "[info] frame= 1800 fps=590 q=-0.0 Lsize=N/A time=00:00:59.99 bitrate=N/A speed=19.7x\r";
    const DumpCase cases[] = {
        {"a clean decode", kDvdDecode + progress, "", 59.99},
        // The null muxer's view of repeated audio timestamps is not the file's.
        {"the null muxer's complaint",
         kDvdDecode +
             "[null @ 0x56518003b300] [error] Application provided invalid, non monotonically "
             "increasing dts to muxer in stream 1: 938496 >= 938496\n" +
             progress,
         "", 59.99},
        {"a damaged picture",
         kDvdDecode + "[mpeg2video @ 0x5651] [error] ac-tex damaged at 3 4\n" + progress,
         "mpeg2video: ac-tex damaged at 3 4", 59.99},
        {"a fault of the run itself", kDvdDecode + "[fatal] Conversion failed!\n",
         "Conversion failed!", -1},
    };
    for (const DumpCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ave::MediaDump dump = ave::ReadMediaDump(c.messages);
        // Video and audio are found even though the first stream listed is a data stream.
        EXPECT_TRUE(dump.video);
        EXPECT_TRUE(dump.audio);
        EXPECT_NEAR(dump.declaredSeconds, 60.07, 1e-9);
        EXPECT_NEAR(dump.frameRate, 29.97, 1e-9);
        EXPECT_EQ(dump.firstError, c.firstError);
        EXPECT_NEAR(dump.decodedSeconds, c.decodedSeconds, 1e-9);
    }
}

// The input holds only sound and the Output section lists a video stream, so a video stream found
// after "Output #0" must not count as the source's.
TEST(MediaDumpReading, TheOutputsStreamsAreNotTheInputs) {
    const ave::MediaDump dump = ave::ReadMediaDump(
        "[info] Input #0, wav, from 'tone.wav':\n"
        "[info]   Duration: 00:00:02.00, bitrate: 1411 kb/s\n"
        "[info]   Stream #0:0: Audio: pcm_s16le, 44100 Hz, stereo, s16, 1411 kb/s\n"
        "[info] Output #0, null, to 'pipe:':\n"
        "[info]   Stream #0:0: Video: wrapped_avframe, yuv420p, 320x240, 25 fps\n");
    EXPECT_FALSE(dump.video);
    EXPECT_TRUE(dump.audio);
    EXPECT_NEAR(dump.declaredSeconds, 2.0, 1e-9);
}

} // namespace
