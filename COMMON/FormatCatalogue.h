#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The fixed vocabulary of conversion targets. Identifiers are the encoder's own
// names and are shown to the user exactly as stored.
namespace FormatCatalogue {

enum TargetFamily : int {
    FamilyAvi = 1,
    FamilyMpeg = 2,
    FamilyWmv = 3,
    FamilyMov = 4,
    FamilySwfFlv = 5,
    FamilyMp4 = 6, // MP4 and WebM for today's devices, at constant quality by default
};
inline constexpr int kFirstFamily = FamilyAvi;
inline constexpr int kLastFamily = FamilyMp4;

enum CodecList : int {
    ListAviVideo = 1,
    ListMpegVideo = 2,
    ListWmvVideo = 3,
    ListMovVideo = 4,
    ListSwfFlvVideo = 5,
    ListAviAudio = 6,
    ListMpegAudio = 7,
    ListWmvAudio = 8,
    ListMovAudio = 9,
    ListSwfFlvAudio = 10,
    ListMp4Video = 11,
    ListMp4Audio = 12,
};
inline constexpr int kCodecListCount = 12;

// Longest text GetCodecName hands out; callers' buffers hold this plus a terminator.
inline constexpr std::size_t kMaxCodecName = 512;

bool IsValidFamily(int family);
int VideoListOf(int family); // family, ListMp4Video for FamilyMp4
int AudioListOf(int family); // family + 5, ListMp4Audio for FamilyMp4
std::string_view FamilyButtonText(int family);

// The entries of a codec list, empty for a number outside 1 ... kCodecListCount.
std::span<const std::string_view> CodecEntries(int list);

// Writes the entry count of `list` into *count and answers 1; for an unknown
// list writes 0 and answers 0; without a place to write answers 0.
int GetCodecCount(int list, int* count);
// Copies the entry with its terminator into buffer (kMaxCodecName + 1 bytes
// suffice) and answers 1; answers 0 and leaves buffer alone on any bad argument.
int GetCodecName(int list, int index, char* buffer);

struct FrameSize {
    std::string_view text;
    int width; // 0 for "Original": the input's own size
    int height;
};

extern const std::array<std::string_view, 14> VideoBitrateList;
extern const std::array<std::string_view, 15> AudioBitrateList;
extern const std::array<std::string_view, 5> SampleRateList;
extern const std::array<std::string_view, 3> AspectList;
// Ends with the marker "UnDef", which readers stop at and never show.
extern const std::array<std::string_view, 3> ChannelList;
inline constexpr std::string_view kChannelListEnd = "UnDef";
extern const std::array<std::string_view, 8> FrameRateList;
extern const std::array<FrameSize, 21> FrameSizeList;
inline constexpr int kOriginalFrameSize = 0;

// The lists a family's panel offers. The first five families share the lists
// above; the MP4/WebM family keeps what the input has unless told otherwise,
// so its lists start with "Auto" (constant quality) or "Original", and its
// sizes go up to 4K. Entries the families share keep their indexes.
inline constexpr std::string_view kAutoBitrate = "Auto";
inline constexpr std::string_view kOriginal = "Original";
std::span<const std::string_view> VideoBitratesOf(int family);
std::span<const std::string_view> FrameRatesOf(int family);
std::span<const std::string_view> AspectsOf(int family);
std::span<const FrameSize> FrameSizesOf(int family);

inline constexpr int kVolumeMin = 0;
inline constexpr int kVolumeMax = 768;
inline constexpr int kVolumeUnchanged = 256;
// "Vol:%d%%" of value * 100 / 256 in integer arithmetic.
std::string FormatVolumeLabel(int volume);

// The selections a family ends up with once its panel has been filled.
struct FamilyDefaults {
    std::string_view videoCodec;
    std::string_view audioCodec;
    std::string_view frameRate;
    std::string_view videoBitrate;
    std::string_view audioBitrate;
    std::string_view sampleRate;
    std::string_view frameSize;
    std::string_view channels;
    std::string_view aspect;
    int volume;
};
// Empty for a number outside the families.
std::optional<FamilyDefaults> DefaultsFor(int family);

// Selections that follow a change of the video codec; an empty field is left
// as the user had it. A family switch does not apply presets.
struct CodecPreset {
    std::optional<std::string_view> videoBitrate;
    std::optional<std::string_view> frameSize;
    std::optional<std::string_view> audioCodec;
    std::optional<std::string_view> sampleRate;
};
CodecPreset PresetFor(int family, std::string_view videoCodec);

// Index of text in a list, -1 when absent.
int IndexOf(std::span<const std::string_view> list, std::string_view text);
// Index of a size's text in the family's size list, -1 when absent.
int FrameSizeIndexOf(std::string_view text, int family = FamilyAvi);

} // namespace FormatCatalogue
