#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>

// Longest path a job can hold, not counting the terminator.
inline constexpr std::size_t kMaxJobPath = 512;

// Everything one conversion needs: the input as probing found it and the output
// the user chose. A plain value with no pointers, so it is copied by assignment
// and reset by zero-filling; field order and sizes are fixed because other
// modules index and copy it as a whole.
struct ConvertJob {
    int nVideoCodec;      // index into the family's video codec list
    int nVideoBitrate;    // kbit/s
    double dFrameRate;    // frames per second
    int nAspect;          // index into the aspect list
    int nAudioCodec;      // index into the family's audio codec list
    int nAudioBitrate;    // index into the audio bit-rate list
    int nSampleRate;      // index into the sample-rate list
    int nChannels;        // 1 or 2
    int nVolume;          // 0 ... 768, 256 leaves loudness alone
    int nSrcVideoBitrate; // bit/s as inspected, 0 when unknown
    double dSrcFrameRate; // as inspected, 0 when unknown
    double dDuration;     // seconds; progress is measured against it
    int nSrcAudioBitrate; // bit/s as inspected, 0 when unknown
    int nSrcSampleRate;   // Hz as inspected, 0 when unknown
    int nSrcChannels;     // as inspected, 0 when unknown
    char szInputPath[kMaxJobPath + 1];
    // Holds the output stem until the command line is built, then the full
    // name of the file the encoder writes.
    char szOutputPath[kMaxJobPath + 1];
    int nTargetFamily; // 1 ... 5
    int nWidth;
    int nHeight;
    int nSrcWidth;
    int nSrcHeight;
    int bHasVideo;
    int bHasAudio;
    int bUseScript; // feed the input through edit.avs
};

static_assert(std::is_trivially_copyable_v<ConvertJob>);
static_assert(std::is_standard_layout_v<ConvertJob>);
static_assert(sizeof(int) == 4 && sizeof(double) == 8);

// A zero-filled record describes nothing.
inline void ResetJob(ConvertJob& job) {
    std::memset(&job, 0, sizeof job);
}
