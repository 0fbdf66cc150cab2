/*
 * Holds the fixed tables of conversion targets and answers lookups on them: codec lists numbered 1
 * to 12, one button text, one default row and a set of presets per family, and the bitrate, rate,
 * aspect, channel and frame size choices. Lookups by family or list number check the range and
 * then subtract one, since both numberings start at 1. The MP4/WebM family gets its own copies of
 * the rate, aspect and size lists, built at start-up from the shared ones, and the ...Of functions
 * pick between the two by family. Every table is const, so the lookups keep no state.
 */
#include "FormatCatalogue.h"

#include <cstring>

namespace FormatCatalogue {
namespace {

using namespace std::string_view_literals;

// The first five video lists line up with families 1 to 5 in kCodecLists below; a codec may sit in
// more than one list, as msmpeg4 does in the AVI and WMV ones.
constexpr std::array kAviVideo = {"xvid"sv, "divx"sv, "msmpeg4"sv, "h263"sv, "h263p"sv, "mjpeg"sv};
constexpr std::array kMpegVideo = {"pal-vcd"sv, "ntsc-vcd"sv, "pal-svcd"sv,   "ntsc-svcd"sv,
                                   "pal-dvd"sv, "ntsc-dvd"sv, "mpeg1video"sv, "mpeg2video"sv};
constexpr std::array kWmvVideo = {"wmv2"sv, "wmv1"sv, "msmpeg4"sv, "msmpeg4v2"sv};
constexpr std::array kMovVideo = {"xvid"sv, "h264"sv, "h263"sv, "mpeg4"sv, "svq1"sv};
constexpr std::array kSwfFlvVideo = {"swf"sv, "flv"sv};
// Audio lists come five places after their family's video list, which AudioListOf relies on:
// family 4 (MOV) gets list 9.
constexpr std::array kAviAudio = {"mp3"sv, "mp2"sv, "pcm_s16le"sv, "pcm_s16be"sv};
constexpr std::array kMpegAudio = {"ac3"sv, "mp2"sv};
constexpr std::array kWmvAudio = {"wmav2"sv, "wmav1"sv};
constexpr std::array kMovAudio = {"aac"sv, "pcm_alaw"sv, "pcm_s16le"sv, "pcm_s16be"sv};
constexpr std::array kSwfFlvAudio = {"mp3"sv};
// The MP4/WebM lists sit at 11 and 12, outside the family-plus-five rule, so VideoListOf and
// AudioListOf treat FamilyMp4 apart.
constexpr std::array kMp4Video = {"h264"sv, "hevc"sv, "av1"sv, "vp9"sv};
constexpr std::array kMp4Audio = {"aac"sv, "opus"sv};

// Order here is the CodecList numbering minus one; each span refers to one of the arrays above,
// whose lengths differ, so counts are read from the span's size.
const std::array<std::span<const std::string_view>, kCodecListCount> kCodecLists = {
    kAviVideo,  kMpegVideo, kWmvVideo, kMovVideo,    kSwfFlvVideo, kAviAudio,
    kMpegAudio, kWmvAudio,  kMovAudio, kSwfFlvAudio, kMp4Video,    kMp4Audio,
};

// Indexed by family minus one, so the order must follow TargetFamily.
constexpr std::array kFamilyButtons = {"To AVI/DIVX/XVID"sv, "To MPEG/VCD/DVD"sv, "To WMV/ASF"sv,
                                       "To MOV/QT"sv,        "To SWF/FLV"sv,      "To MP4/WEBM"sv};

// One row per family in TargetFamily order, read by DefaultsFor as family minus one; the MP4 row
// uses Auto and Original, which exist only in the MP4 lists built below.
constexpr std::array<FamilyDefaults, 6> kFamilyDefaults = {{
    {"xvid", "mp3", "23.97", "1150", "128", "44100", "320 X 240", "Stereo", "4:3", 256},
    {"ntsc-dvd", "ac3", "29.97", "6000", "128", "48000", "720 X 480", "Stereo", "4:3", 256},
    {"wmv2", "wmav2", "29.97", "1150", "128", "48000", "320 X 240", "Stereo", "4:3", 256},
    {"xvid", "aac", "29.97", "1150", "128", "22050", "320 X 240", "Stereo", "4:3", 256},
    {"swf", "mp3", "23.97", "1150", "128", "22050", "320 X 240", "Stereo", "4:3", 256},
    // The input's own size, rate and shape at constant quality; stereo means
    // at most two channels here, so a mono input stays mono.
    {"h264", "aac", kOriginal, kAutoBitrate, "128", "48000", kOriginal, "Stereo", kOriginal, 256},
}};

// Keys a preset by family as well as codec, so a codec found in two families, like h263 in AVI and
// MOV, can carry a different preset in each.
struct PresetRow {
    int family;
    std::string_view codec;
    CodecPreset preset;
};

// PresetFor takes the first row matching both keys; a codec with no row, such as mjpeg, gets an
// all-empty preset and changes nothing. Empty braces leave that field unset.
const PresetRow kPresets[] = {
    {FamilyAvi, "xvid", {{}, "320 X 240", {}, {}}},
    {FamilyAvi, "divx", {{}, "352 X 288", {}, {}}},
    {FamilyAvi, "h263", {{}, "352 X 288", {}, {}}},
    {FamilyMov, "h263", {{}, "352 X 288", {}, {}}},
    {FamilyMpeg, "pal-vcd", {"1150", "352 X 288", "mp2", "44100"}},
    {FamilyMpeg, "ntsc-vcd", {"1150", "352 X 240", "mp2", "44100"}},
    {FamilyMpeg, "pal-svcd", {"1500", "480 X 576", "mp2", "44100"}},
    {FamilyMpeg, "ntsc-svcd", {"1500", "480 X 480", "mp2", "44100"}},
    {FamilyMpeg, "pal-dvd", {"6000", "720 X 576", "ac3", {}}},
    {FamilyMpeg, "ntsc-dvd", {"6000", "720 X 480", "ac3", {}}},
    {FamilyMpeg, "mpeg1video", {"900", "320 X 240", "mp2", "48000"}},
    {FamilyMpeg, "mpeg2video", {"900", "320 X 240", {}, {}}},
    // WebM holds Opus, not AAC; MP4 players expect AAC.
    {FamilyMp4, "h264", {{}, {}, "aac", {}}},
    {FamilyMp4, "hevc", {{}, {}, "aac", {}}},
    {FamilyMp4, "vp9", {{}, {}, "opus", "48000"}},
};

} // namespace

// The shared choice lists, offered as they are by the first five families and copied behind a
// leading Auto or Original entry for the MP4 family.
const std::array<std::string_view, 14> VideoBitrateList = {"128",  "192",  "256",  "384",  "512",
                                                           "640",  "768",  "900",  "1150", "1500",
                                                           "2040", "2500", "6000", "9000"};
const std::array<std::string_view, 15> AudioBitrateList = {"32",  "48",  "56",  "64",  "80",
                                                           "96",  "112", "128", "160", "192",
                                                           "224", "256", "320", "384", "576"};
const std::array<std::string_view, 5> SampleRateList = {"11025", "22050", "24000", "44100",
                                                        "48000"};
const std::array<std::string_view, 3> AspectList = {"4:3", "1:1", "16:9"};
const std::array<std::string_view, 3> ChannelList = {"Mono", "Stereo", kChannelListEnd};
const std::array<std::string_view, 8> FrameRateList = {"10.00", "15.00", "20.00", "23.97",
                                                       "24.00", "25.00", "29.97", "30.00"};
// Entry 0 is Original with no size, matching kOriginalFrameSize; texts are compared exactly, so
// the leading space of " 80 X 60" is part of the key FrameSizeIndexOf looks for.
const std::array<FrameSize, 21> FrameSizeList = {{
    {"Original", 0, 0},      {" 80 X 60", 80, 60},      {" 96 X 72", 96, 72},
    {"128 X 96", 128, 96},   {"160 X 120", 160, 120},   {"176 X 120", 176, 120},
    {"176 X 144", 176, 144}, {"192 X 144", 192, 144},   {"240 X 180", 240, 180},
    {"320 X 200", 320, 200}, {"320 X 240", 320, 240},   {"352 X 240", 352, 240},
    {"352 X 288", 352, 288}, {"480 X 480", 480, 480},   {"480 X 576", 480, 576},
    {"512 X 384", 512, 384}, {"640 X 480", 640, 480},   {"720 X 480", 720, 480},
    {"720 X 576", 720, 576}, {"1280 X 720", 1280, 720}, {"1920 X 1080", 1920, 1080},
}};

namespace {

// The MP4/WebM family's lists: the shared ones with its own entries.
template <std::size_t N>
constexpr std::array<std::string_view, N + 1>
Prefixed(std::string_view first, const std::array<std::string_view, N>& rest) {
    // Puts first at index 0 and every entry of rest after it, so each shared entry lands one index
    // later than in its own list: 128 is index 0 of VideoBitrateList and index 1 of
    // kMp4VideoBitrates.
    std::array<std::string_view, N + 1> list{};
    list[0] = first;
    for (std::size_t i = 0; i < N; ++i)
        list[i + 1] = rest[i];
    return list;
}

// Built during start-up from lists defined earlier in this file, so the shared lists are filled
// before these copies are made.
const auto kMp4VideoBitrates = Prefixed(kAutoBitrate, VideoBitrateList);
const auto kMp4FrameRates = Prefixed(kOriginal, FrameRateList);
const auto kMp4Aspects = Prefixed(kOriginal, AspectList);
// The shared sizes keep their indexes; 4K comes after them.
const std::array<FrameSize, 22> kMp4FrameSizes = [] {
    // Copies all 21 shared sizes to the same indexes and puts 3840 X 2160 into the one slot left,
    // index 21.
    std::array<FrameSize, 22> sizes{};
    for (std::size_t i = 0; i < FrameSizeList.size(); ++i)
        sizes[i] = FrameSizeList[i];
    sizes.back() = {"3840 X 2160", 3840, 2160};
    return sizes;
}();

} // namespace

// Any family other than FamilyMp4, valid or not, gets the shared list; the same holds for the
// three functions below.
std::span<const std::string_view> VideoBitratesOf(int family) {
    return family == FamilyMp4 ? std::span<const std::string_view>(kMp4VideoBitrates)
                               : std::span<const std::string_view>(VideoBitrateList);
}
std::span<const std::string_view> FrameRatesOf(int family) {
    return family == FamilyMp4 ? std::span<const std::string_view>(kMp4FrameRates)
                               : std::span<const std::string_view>(FrameRateList);
}
std::span<const std::string_view> AspectsOf(int family) {
    return family == FamilyMp4 ? std::span<const std::string_view>(kMp4Aspects)
                               : std::span<const std::string_view>(AspectList);
}
std::span<const FrameSize> FrameSizesOf(int family) {
    return family == FamilyMp4 ? std::span<const FrameSize>(kMp4FrameSizes)
                               : std::span<const FrameSize>(FrameSizeList);
}

// Valid families are 1 to 6.
bool IsValidFamily(int family) {
    return family >= kFirstFamily && family <= kLastFamily;
}
// A number outside the families passes through unchecked; check it with IsValidFamily when a real
// list is needed.
int VideoListOf(int family) {
    return family == FamilyMp4 ? ListMp4Video : family;
}
int AudioListOf(int family) {
    // Example: FamilyWmv (3) gives 8, ListWmvAudio; FamilyMp4 gives 12, not 11.
    return family == FamilyMp4 ? ListMp4Audio : family + 5;
}

// An empty view for a number outside 1 to 6 keeps the index inside the six buttons.
std::string_view FamilyButtonText(int family) {
    return IsValidFamily(family) ? kFamilyButtons[family - 1] : std::string_view{};
}

std::span<const std::string_view> CodecEntries(int list) {
    if (list < 1 || list > kCodecListCount)
        return {};
    return kCodecLists[list - 1];
}

int GetCodecCount(int list, int* count) {
    // Without a place to write nothing is touched; with an unknown list the count is still set to
    // 0, so the caller's variable is not left as it was.
    if (count == nullptr)
        return 0;
    if (list < 1 || list > kCodecListCount) {
        *count = 0;
        return 0;
    }
    *count = static_cast<int>(kCodecLists[list - 1].size());
    return 1;
}

int GetCodecName(int list, int index, char* buffer) {
    // A negative index is refused before the size_t conversion below, where it would turn into a
    // huge value.
    if (index < 0 || buffer == nullptr)
        return 0;
    const auto entries = CodecEntries(list);
    if (static_cast<std::size_t>(index) >= entries.size())
        return 0;
    const std::string_view name = entries[index];
    // The buffer is taken to hold kMaxCodecName plus one bytes; every name here is far shorter, so
    // this only bounds the copy.
    if (name.size() > kMaxCodecName)
        return 0;
    // Copies the name's characters and then terminates, since string_view data carries no
    // terminator of its own.
    std::memcpy(buffer, name.data(), name.size());
    buffer[name.size()] = '\0';
    return 1;
}

std::string FormatVolumeLabel(int volume) {
    // Integer division truncates: 256 gives Vol:100%, 768 gives Vol:300%, and 100 gives Vol:39%
    // (10000 / 256 is 39.06).
    return "Vol:" + std::to_string(volume * 100 / kVolumeUnchanged) + "%";
}

std::optional<FamilyDefaults> DefaultsFor(int family) {
    if (!IsValidFamily(family))
        return std::nullopt;
    // Hands back a copy of the row; an out-of-range family got nullopt above instead of an index
    // outside the six rows.
    return kFamilyDefaults[family - 1];
}

CodecPreset PresetFor(int family, std::string_view videoCodec) {
    // Linear search over the short table; the first row matching both family and codec wins.
    for (const PresetRow& row : kPresets) {
        if (row.family == family && row.codec == videoCodec)
            return row.preset;
    }
    return {};
}

// First match wins; comparison is exact and case-sensitive, so "stereo" is not found in
// ChannelList.
int IndexOf(std::span<const std::string_view> list, std::string_view text) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == text)
            return static_cast<int>(i);
    }
    return -1;
}

// The family decides the table: 3840 X 2160 gives 21 for FamilyMp4 and -1 for any other, while a
// shared size such as 320 X 240 gives 10 in both.
int FrameSizeIndexOf(std::string_view text, int family) {
    const std::span<const FrameSize> sizes = FrameSizesOf(family);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (sizes[i].text == text)
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace FormatCatalogue
