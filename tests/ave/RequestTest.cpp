// Reading the converter's option dialect.

#include "Request.h"

#include <gtest/gtest.h>

namespace {

using Arguments = std::vector<std::string>;

// Covers every option of the dialect at once. Bit rates are read without their k suffix, -async
// becomes the audio sync value, and "-scodec copy" becomes a flag. An input with a blank and an
// output whose name holds a dash are kept whole.
TEST(RequestReader, ReadsTheConvertersOptions) {
    std::string error;
    const std::optional<ave::Request> r = ave::ParseRequest(
        {"-async",  "24",    "-vsync",  "24",         "-i",      "/in/a b.wmv", "-vcodec",
         "libxvid", "-vtag", "xvid",    "-b",         "1150k",   "-s",          "320x240",
         "-r",      "23.97", "-aspect", "4:3",        "-acodec", "libmp3lame",  "-ab",
         "128k",    "-ac",   "2",       "-ar",        "44100",   "-vol",        "512",
         "-scodec", "copy",  "-y",      "/out/-x.avi"},
        &error);
    ASSERT_TRUE(r) << error;
    EXPECT_EQ(r->input, "/in/a b.wmv");
    EXPECT_EQ(r->output, "/out/-x.avi");
    EXPECT_TRUE(r->overwrite);
    EXPECT_EQ(r->videoCodec, "libxvid");
    EXPECT_EQ(r->videoTag, "xvid");
    EXPECT_EQ(r->videoBitrate, 1150);
    // The parentheses keep the comma in the braces from splitting the macro's arguments.
    EXPECT_EQ(r->size, (ave::FrameSize{320, 240}));
    EXPECT_EQ(r->frameRate, "23.97");
    EXPECT_EQ(r->aspect, "4:3");
    EXPECT_EQ(r->audioCodec, "libmp3lame");
    EXPECT_EQ(r->audioBitrate, 128);
    EXPECT_EQ(r->channels, 2);
    EXPECT_EQ(r->sampleRate, 44100);
    EXPECT_EQ(r->volume, 512);
    EXPECT_EQ(r->audioSync, 24);
    EXPECT_TRUE(r->subtitleCopy);
}

// Beyond missing or extra names and foreign options, each later case has one bad value: a word for
// a bit rate, a size not split by x, a zero rate, a negative sample rate or volume, a subtitle
// codec other than copy, and an empty input name.
TEST(RequestReader, RefusesWhatItCannotRead) {
    const Arguments cases[] = {
        {},
        {"-i", "in.avi"},                                   // no output
        {"out.avi"},                                        // no input
        {"-i", "in.avi", "a.avi", "b.avi"},                 // two outputs
        {"-i", "in.avi", "-threads", "2", "-y", "out.avi"}, // not our dialect
        {"-i", "in.avi", "-y", "out.avi", "-b"},            // value missing
        {"-i", "in.avi", "-b", "fast", "-y", "out.avi"},
        {"-i", "in.avi", "-s", "320*240", "-y", "out.avi"},
        {"-i", "in.avi", "-r", "0", "-y", "out.avi"},
        {"-i", "in.avi", "-ar", "-44100", "-y", "out.avi"},
        {"-i", "in.avi", "-vol", "-1", "-y", "out.avi"},
        {"-i", "in.avi", "-scodec", "mov_text", "-y", "out.avi"},
        {"-i", "", "-y", "out.avi"},
    };
    for (const Arguments& arguments : cases) {
        std::string error;
        EXPECT_FALSE(ave::ParseRequest(arguments, &error)) << testing::PrintToString(arguments);
        // A refusal must always come with a message saying why.
        EXPECT_FALSE(error.empty());
    }
}

} // namespace
