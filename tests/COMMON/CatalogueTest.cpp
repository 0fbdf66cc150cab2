/*
 * Tests the format catalogue's codec lists, shared option lists, per-family defaults and presets,
 * and the fixed layout of the ConvertJob record. Codec lists are numbered from 1 to
 * fc::kCodecListCount and are read through the getter pair GetCodecCount and GetCodecName. The
 * tests also check the lookups the panel depends on: each family default must be found in its own
 * list by text, and presets change only the selections they carry. The final test pins field
 * offsets and array sizes with static_asserts and checks that ResetJob and struct copying behave
 * as plain value operations.
 */
#include "ConvertJob.h"
#include "FormatCatalogue.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace fc = FormatCatalogue;

namespace {

// Reads list number `list` through the getter pair, as an outside caller would. A refused count
// gives an empty vector, and any index whose name lookup fails is skipped rather than stored.
std::vector<std::string> NamesOf(int list) {
    std::vector<std::string> names;
    // Starts at -1 so that only the getter sets the loop bound; a refusal returns before the loop
    // runs.
    int count = -1;
    if (!fc::GetCodecCount(list, &count))
        return names;
    for (int i = 0; i < count; ++i) {
        // The extra byte holds the terminator after a name of up to kMaxCodecName characters.
        char buffer[fc::kMaxCodecName + 1];
        if (fc::GetCodecName(list, i, buffer))
            names.emplace_back(buffer);
    }
    return names;
}

} // namespace

TEST(Catalogue, CodecListsReadThroughTheGettersInOrder) {
    using V = std::vector<std::string>;
    const std::vector<V> expected = {
        {"xvid", "divx", "msmpeg4", "h263", "h263p", "mjpeg"},
        {"pal-vcd", "ntsc-vcd", "pal-svcd", "ntsc-svcd", "pal-dvd", "ntsc-dvd", "mpeg1video",
         "mpeg2video"},
        {"wmv2", "wmv1", "msmpeg4", "msmpeg4v2"},
        {"xvid", "h264", "h263", "mpeg4", "svq1"},
        {"swf", "flv"},
        {"mp3", "mp2", "pcm_s16le", "pcm_s16be"},
        {"ac3", "mp2"},
        {"wmav2", "wmav1"},
        {"aac", "pcm_alaw", "pcm_s16le", "pcm_s16be"},
        {"mp3"},
        {"h264", "hevc", "av1", "vp9"},
        {"aac", "opus"},
    };
    // Lists are numbered from 1, so list n is compared with expected[n - 1]. Lists 1–5 hold the
    // video codecs of the five older families, 6–10 their audio codecs, and 11–12 the video and
    // audio codecs of the MP4/WebM family.
    for (int list = 1; list <= fc::kCodecListCount; ++list)
        EXPECT_EQ(NamesOf(list), expected[list - 1]) << "list " << list;
}

TEST(Catalogue, GetCodecCountRefusesUnknownLists) {
    int count = 42;
    EXPECT_EQ(fc::GetCodecCount(1, &count), 1);
    EXPECT_EQ(count, 6);
    // 0 and 13 lie on either side of the valid range 1..12. On refusal the count must be
    // overwritten with 0, not left at 42.
    for (int list : {0, 13, -1}) {
        count = 42;
        EXPECT_EQ(fc::GetCodecCount(list, &count), 0) << list;
        EXPECT_EQ(count, 0) << list;
    }
    // A null out-pointer is refused even for a valid list.
    EXPECT_EQ(fc::GetCodecCount(1, nullptr), 0);
}

TEST(Catalogue, GetCodecNameLeavesTheBufferAloneOnFailure) {
    char buffer[fc::kMaxCodecName + 1];
    ASSERT_EQ(fc::GetCodecName(10, 0, buffer), 1);
    EXPECT_STREQ(buffer, "mp3");

    struct Case {
        int list, index;
    };
    // Each case is either one past the end of a list (list 1 has 6 entries, list 10 has 1, list 12
    // has 2), a negative index, or a list number outside 1..12.
    for (Case c : {Case{1, 6}, Case{10, 1}, Case{0, 0}, Case{13, 0}, Case{1, -1}, Case{5, -1},
                   Case{10, -1}, Case{12, 2}}) {
        // Filling with 'Z' shows any byte the failed call writes, including a lone terminator.
        std::memset(buffer, 'Z', sizeof buffer);
        EXPECT_EQ(fc::GetCodecName(c.list, c.index, buffer), 0) << c.list << "/" << c.index;
        for (char ch : buffer)
            ASSERT_EQ(ch, 'Z') << c.list << "/" << c.index;
    }
    EXPECT_EQ(fc::GetCodecName(1, 0, nullptr), 0);
}

TEST(Catalogue, SharedListsAndFrameSizes) {
    EXPECT_EQ(fc::VideoBitrateList.front(), "128");
    EXPECT_EQ(fc::VideoBitrateList.back(), "9000");
    EXPECT_EQ(fc::AudioBitrateList[7], "128");
    EXPECT_EQ(fc::AudioBitrateList.back(), "576");
    EXPECT_EQ(fc::SampleRateList[1], "22050");
    EXPECT_EQ(fc::AspectList[2], "16:9");
    EXPECT_EQ(fc::ChannelList[1], "Stereo");
    EXPECT_EQ(fc::ChannelList[2], fc::kChannelListEnd);
    EXPECT_EQ(fc::FrameRateList[3], "23.97");

    EXPECT_EQ(fc::FrameSizeList[0].text, "Original");
    EXPECT_EQ(fc::FrameSizeList[1].text, " 80 X 60");
    EXPECT_EQ(fc::FrameSizeList[2].text, " 96 X 72");
    // Every other text is the numbers it stands for.
    for (std::size_t i = 1; i < fc::FrameSizeList.size(); ++i) {
        const auto& size = fc::FrameSizeList[i];
        std::string text = std::to_string(size.width) + " X " + std::to_string(size.height);
        if (text.size() < 8)
            text.insert(0, " ");
        EXPECT_EQ(size.text, text) << i;
    }
    EXPECT_EQ(fc::FrameSizeList.back().width, 1920);
    // Lookup matches the exact text, so the same size without spaces is not found.
    EXPECT_EQ(fc::FrameSizeIndexOf("352 X 288"), 12);
    EXPECT_EQ(fc::FrameSizeIndexOf("352X288"), -1);
}

TEST(Catalogue, VolumeLabel) {
    struct Case {
        int volume;
        const char* label;
    };
    // The label is volume * 100 / 256 with the fraction dropped. 256 gives 100%, 768 gives 300%,
    // 200 gives 78.125 and so 78%, and 1 gives 0.39 and so 0%.
    for (Case c : {Case{256, "Vol:100%"}, Case{768, "Vol:300%"}, Case{200, "Vol:78%"},
                   Case{1, "Vol:0%"}, Case{0, "Vol:0%"}})
        EXPECT_EQ(fc::FormatVolumeLabel(c.volume), c.label) << c.volume;
}

TEST(Catalogue, FamilyDefaultsNameEntriesOfTheirLists) {
    const char* videos[] = {"xvid", "ntsc-dvd", "wmv2", "xvid", "swf"};
    const char* audios[] = {"mp3", "ac3", "wmav2", "aac", "mp3"};
    const char* frameRates[] = {"23.97", "29.97", "29.97", "29.97", "23.97"};
    const char* videoRates[] = {"1150", "6000", "1150", "1150", "1150"};
    const char* sampleRates[] = {"44100", "48000", "48000", "22050", "22050"};
    const char* sizes[] = {"320 X 240", "720 X 480", "320 X 240", "320 X 240", "320 X 240"};
    // Families 1 to 5 share the audio bitrate, channel, aspect and volume defaults checked below;
    // the arrays above hold the values that differ.
    for (int family = 1; family <= 5; ++family) {
        SCOPED_TRACE(family);
        const auto d = fc::DefaultsFor(family);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->videoCodec, videos[family - 1]);
        EXPECT_EQ(d->audioCodec, audios[family - 1]);
        EXPECT_EQ(d->frameRate, frameRates[family - 1]);
        EXPECT_EQ(d->videoBitrate, videoRates[family - 1]);
        EXPECT_EQ(d->sampleRate, sampleRates[family - 1]);
        EXPECT_EQ(d->frameSize, sizes[family - 1]);
        EXPECT_EQ(d->audioBitrate, "128");
        EXPECT_EQ(d->channels, "Stereo");
        EXPECT_EQ(d->aspect, "4:3");
        EXPECT_EQ(d->volume, 256);
        // The panel selects by text, so every default must be findable.
        EXPECT_GE(fc::IndexOf(fc::CodecEntries(fc::VideoListOf(family)), d->videoCodec), 0);
        EXPECT_GE(fc::IndexOf(fc::CodecEntries(fc::AudioListOf(family)), d->audioCodec), 0);
        EXPECT_GE(fc::IndexOf(fc::FrameRateList, d->frameRate), 0);
        EXPECT_GE(fc::IndexOf(fc::VideoBitrateList, d->videoBitrate), 0);
        EXPECT_GE(fc::IndexOf(fc::SampleRateList, d->sampleRate), 0);
        EXPECT_GE(fc::FrameSizeIndexOf(d->frameSize), 0);
    }
    // Numbers outside the family range give no defaults.
    EXPECT_FALSE(fc::DefaultsFor(0));
    EXPECT_FALSE(fc::DefaultsFor(7));
    EXPECT_EQ(fc::FamilyButtonText(2), "To MPEG/VCD/DVD");
    EXPECT_EQ(fc::FamilyButtonText(5), "To SWF/FLV");
    EXPECT_EQ(fc::FamilyButtonText(6), "To MP4/WEBM");
}

// The MP4/WebM family keeps what the input has by default; the five older
// families' lists stay as they were.
TEST(Catalogue, TheMp4FamilyStartsFromTheInputsOwn) {
    const auto d = fc::DefaultsFor(fc::FamilyMp4);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->videoCodec, "h264");
    EXPECT_EQ(d->audioCodec, "aac");
    EXPECT_EQ(d->sampleRate, "48000");
    // Each MP4 default sits at index 0 of that family's own list, which is the entry that keeps
    // the input's value.
    for (auto [list, text] : {std::pair{fc::FrameRatesOf(fc::FamilyMp4), d->frameRate},
                              std::pair{fc::VideoBitratesOf(fc::FamilyMp4), d->videoBitrate},
                              std::pair{fc::AspectsOf(fc::FamilyMp4), d->aspect}})
        EXPECT_EQ(fc::IndexOf(list, text), 0) << text;
    // With a family argument, lookup uses that family's size list, where the default text maps to
    // kOriginalFrameSize.
    EXPECT_EQ(fc::FrameSizeIndexOf(d->frameSize, fc::FamilyMp4), fc::kOriginalFrameSize);
    EXPECT_EQ(fc::FrameSizesOf(fc::FamilyMp4).back().text, "3840 X 2160");
    // "3840 X 2160" appears only in the MP4 list, so the shared list does not find it. Sizes
    // common to both lists keep the same index, for example 12 for "352 X 288".
    EXPECT_EQ(fc::FrameSizeIndexOf("3840 X 2160"), -1);
    EXPECT_EQ(fc::FrameSizeIndexOf("352 X 288", fc::FamilyMp4), 12);
    // Every older family returns lists as long as the shared ones.
    for (int family = fc::FamilyAvi; family <= fc::FamilySwfFlv; ++family) {
        EXPECT_EQ(fc::FrameRatesOf(family).size(), fc::FrameRateList.size());
        EXPECT_EQ(fc::VideoBitratesOf(family).size(), fc::VideoBitrateList.size());
        EXPECT_EQ(fc::AspectsOf(family).size(), fc::AspectList.size());
        EXPECT_EQ(fc::FrameSizesOf(family).size(), fc::FrameSizeList.size());
    }
    // WebM takes Opus only; coming back to H.264 brings AAC back.
    EXPECT_EQ(fc::PresetFor(fc::FamilyMp4, "vp9").audioCodec, "opus");
    EXPECT_EQ(fc::PresetFor(fc::FamilyMp4, "h264").audioCodec, "aac");
}

TEST(Catalogue, PresetsFollowTheVideoCodec) {
    // Applying presets one after another the way the panel does.
    struct Selection {
        // The starting values differ from what the presets set, so each Apply shows which fields a
        // preset sets and which it leaves alone.
        std::string videoRate = "6000", size = "720 X 480", audio = "ac3", sampleRate = "22050";
        void Apply(const fc::CodecPreset& p) {
            if (p.videoBitrate)
                videoRate = *p.videoBitrate;
            if (p.frameSize)
                size = *p.frameSize;
            if (p.audioCodec)
                audio = *p.audioCodec;
            if (p.sampleRate)
                sampleRate = *p.sampleRate;
        }
    } s;
    s.Apply(fc::PresetFor(fc::FamilyMpeg, "pal-dvd"));
    // After both presets, the video bitrate and size come from mpeg2video (900, 320 X 240), while
    // the audio and sample rate still hold the starting ac3 and 22050.
    s.Apply(fc::PresetFor(fc::FamilyMpeg, "mpeg2video"));
    EXPECT_EQ(s.audio, "ac3");
    EXPECT_EQ(s.sampleRate, "22050");
    EXPECT_EQ(s.videoRate, "900");
    EXPECT_EQ(s.size, "320 X 240");

    // ntsc-svcd sets all four fields, replacing the audio and sample rate left over from before.
    s.Apply(fc::PresetFor(fc::FamilyMpeg, "ntsc-svcd"));
    EXPECT_EQ(s.audio, "mp2");
    EXPECT_EQ(s.sampleRate, "44100");
    EXPECT_EQ(s.videoRate, "1500");
    EXPECT_EQ(s.size, "480 X 480");

    EXPECT_EQ(fc::PresetFor(fc::FamilyAvi, "divx").frameSize, "352 X 288");
    EXPECT_EQ(fc::PresetFor(fc::FamilyAvi, "xvid").frameSize, "320 X 240");
    EXPECT_EQ(fc::PresetFor(fc::FamilyMov, "h263").frameSize, "352 X 288");
    // Codecs without presets, and families without any, change nothing.
    for (auto [family, codec] :
         {std::pair{fc::FamilyAvi, "mjpeg"}, std::pair{fc::FamilyMov, "xvid"},
          std::pair{fc::FamilyWmv, "wmv2"}, std::pair{fc::FamilySwfFlv, "flv"}}) {
        // An empty preset has none of its four optional fields set.
        const auto p = fc::PresetFor(family, codec);
        EXPECT_FALSE(p.videoBitrate || p.frameSize || p.audioCodec || p.sampleRate) << codec;
    }
}

TEST(ConvertJobRecord, FieldOrderSizesAndValueSemantics) {
    // These asserts pin the record's field order and the two 513-byte path arrays, so reordering
    // or resizing a field fails at compile time.
    static_assert(offsetof(ConvertJob, nVideoCodec) == 0);
    static_assert(offsetof(ConvertJob, dFrameRate) < offsetof(ConvertJob, nAspect));
    static_assert(offsetof(ConvertJob, nSrcChannels) < offsetof(ConvertJob, szInputPath));
    static_assert(offsetof(ConvertJob, szOutputPath) == offsetof(ConvertJob, szInputPath) + 513);
    static_assert(offsetof(ConvertJob, nTargetFamily) >= offsetof(ConvertJob, szOutputPath) + 513);
    static_assert(offsetof(ConvertJob, bUseScript) + sizeof(int) <= sizeof(ConvertJob));
    static_assert(sizeof(ConvertJob::szInputPath) == 513 &&
                  sizeof(ConvertJob::szOutputPath) == 513);

    ConvertJob job;
    // Filling with 0x5A before ResetJob means each field checked below must be written by ResetJob
    // itself, not left as zero by chance.
    std::memset(&job, 0x5A, sizeof job);
    ResetJob(job);
    EXPECT_EQ(job.nTargetFamily, 0);
    EXPECT_EQ(job.dDuration, 0.0);
    EXPECT_STREQ(job.szOutputPath, "");

    std::strcpy(job.szOutputPath, "/out/party");
    job.nTargetFamily = 2;
    // Struct copy duplicates the char arrays, so appending to the original's path must not change
    // the copy.
    ConvertJob copy = job;
    std::strcat(job.szOutputPath, "_xvid_mp3.avi");
    EXPECT_STREQ(copy.szOutputPath, "/out/party");
    EXPECT_EQ(copy.nTargetFamily, 2);
}
