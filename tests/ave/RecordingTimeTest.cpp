// The recording time the tool carries from a source into its output: how a
// stated time is read, where the plan puts it, and what a real file states.

#include "AveTestSupport.h"
#include "Info.h"
#include "Request.h"
#include "Translate.h"

#include "CommandLine.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>

using namespace avetest;

namespace {

// One way a source might state its recording time, paired with the single UTC form, with six
// fraction digits and a trailing Z, that RecordingTimeTag should give for it.
struct StatedCase {
    const char* stated;
    const char* tag; // nullptr: no day is named
};

// Any shape that names a day becomes the same form: a bare day gets midnight and extra fraction
// digits are cut, not rounded (1234567 gives 123456). An offset is subtracted, so 01:20:30+02:00
// becomes 23:20:30 on the day before. Any text that fails to name a real day and time gives no
// tag.
TEST(RecordingTime, StatedTimesBecomeOneUtcForm) {
    const StatedCase cases[] = {
        {"2024-06-01T10:20:30.000000Z", "2024-06-01T10:20:30.000000Z"},
        {"2024-06-01 10:20:30", "2024-06-01T10:20:30.000000Z"},
        {"2024-06-01", "2024-06-01T00:00:00.000000Z"},
        {"2024-06-01T10:20:30.1234567Z", "2024-06-01T10:20:30.123456Z"},
        // An offset is taken off, across a month's and a year's end.
        {"2024-06-01T01:20:30.5+02:00", "2024-05-31T23:20:30.500000Z"},
        {"2024-12-31T23:30:00-0100", "2025-01-01T00:30:00.000000Z"},
        {"2024-02-29T12:00:00Z", "2024-02-29T12:00:00.000000Z"},
        {"", nullptr},
        {"2024", nullptr},
        {"2024-6-1", nullptr},
        {"2024-13-01", nullptr},
        {"2023-02-29", nullptr},
        {"2024-06-01T24:00:00Z", nullptr},
        {"2024-06-01T10:20:30Zjunk", nullptr},
        {"2024-06-01T10:20:30+2", nullptr},
        {"Sat Jun  1 10:20:30 2024", nullptr},
    };
    for (const StatedCase& c : cases) {
        SCOPED_TRACE(c.stated);
        const std::optional<std::string> tag = ave::RecordingTimeTag(c.stated);
        // The streamed value is built only when the expectation fails, which here means the tag is
        // present, so dereferencing it is never done on an empty optional.
        if (c.tag == nullptr)
            EXPECT_FALSE(tag) << *tag;
        else
            EXPECT_EQ(tag.value_or("(none)"), c.tag);
    }
}

// Puts the converter's fixed head in front of the options and plans with the source timing kept
// and the given recorded time. A line that fails to parse records a failure and gives an empty
// plan, which the callers' ASSERT on an empty plan then stops at.
std::vector<std::string> Plan(const std::string& options, const std::string& recorded) {
    std::string error;
    const std::optional<ave::Request> request =
        ave::ParseRequest(SplitCommandLine("-async 24 -vsync 24 -i \"in.mov\" " + options), &error);
    EXPECT_TRUE(request) << options << ": " << error;
    if (!request)
        return {};
    return ave::PlanConversion(*request, {request->input, ave::SourceTiming::Keep, recorded}, 0.25);
}

struct PlacementCase {
    const char* options; // the converter's line after the input
    const char* key;     // the tag that carries the time; nullptr: none is held
};

// AVI carries the time as "date", the other containers listed here as "creation_time", and SWF and
// every MPEG program stream carry none.
TEST(RecordingTime, GoesWhereTheContainerHoldsOne) {
    const std::string recorded = "2024-06-01T10:20:30.000000Z";
    const PlacementCase cases[] = {
        {"-vcodec  libxvid -vtag xvid  -b 1150k -y \"o.avi\"", "date"},
        {"-vcodec wmv2 -b 1150k -y \"o.wmv\"", "creation_time"},
        {"-vcodec msmpeg4v2 -b 1150k -y \"o.asf\"", "creation_time"},
        {"-vcodec  libx264  -b 1150k -y \"o.mov\"", "creation_time"},
        {"-vcodec flv -b 1150k -y \"o.flv\"", "creation_time"},
        {"-g 0  -f swf -b 1150k -y \"o.swf\"", nullptr},
        {"-vcodec mpeg2video -b 900k -y \"o.mpg\"", nullptr},
        {"-target ntsc-dvd -b 6000k -y \"o.mpg\"", nullptr},
        {"-target pal-vcd -b 1150k -y \"o.mpg\"", nullptr},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.options);
        const std::vector<std::string> plan = Plan(c.options, recorded);
        ASSERT_FALSE(plan.empty());
        std::vector<std::string> tags;
        // Stopping one short of the end keeps plan[i + 1] in range when "-metadata" is the last
        // word.
        for (std::size_t i = 0; i + 1 < plan.size(); ++i) {
            if (plan[i] == "-metadata")
                tags.push_back(plan[i + 1]);
        }
        if (c.key == nullptr)
            EXPECT_TRUE(tags.empty());
        else
            EXPECT_EQ(tags, std::vector<std::string>{c.key + ("=" + recorded)});
        // An output option counts only before the output's name.
        EXPECT_TRUE(plan.back().starts_with("file:o.")) << plan.back();
        // A source that states no time adds nothing.
        const std::vector<std::string> undated = Plan(c.options, "");
        // Counted over the whole plan, so an empty recorded time must not add a tag with an empty
        // value either.
        EXPECT_EQ(std::count(undated.begin(), undated.end(), "-metadata"), 0);
    }
}

// A file name in the temporary directory, a step that creates that file, and the time
// StatedRecordingTime should report for it.
struct SourceCase {
    const char* name;
    std::function<void(const std::string&)> make;
    const char* stated; // nullptr: none
};

TEST(RecordingTime, IsReadFromWhatTheSourceStates) {
    TempDir dir;
    // Builds a maker that keeps its own copy of the extra options and writes a one-second clip. A
    // failed ASSERT inside it returns only from the maker, and the lookup that follows still runs.
    const auto clip = [](const std::string& tags) {
        return [tags](const std::string& path) {
            ClipRecipe recipe;
            recipe.seconds = 1;
            recipe.options = "-pix_fmt yuv420p -shortest " + tags;
            ASSERT_TRUE(MakeTestClip(path, recipe)) << path;
        };
    };
    // The expected values are the text as the file states it, not the tag form: the AVI's date
    // stays a bare day.
    const SourceCase cases[] = {
        {"phone.mov", clip("-metadata creation_time=2024-06-01T10:20:30Z"),
         "2024-06-01T10:20:30.000000Z"},
        {"camera.avi", clip("-metadata date=2019-03-04"), "2019-03-04"},
        {"plain.mp4", clip(""), nullptr},
        // A pipe is read once, by ffmpeg; opening it here would take its data.
        {"feed.mov", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
         nullptr},
        {"missing.mov", [](const std::string&) {}, nullptr},
    };
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The missing case's maker does nothing, so that path never exists and the lookup must
        // answer with nothing rather than fail.
        const std::string path = dir.File(c.name);
        c.make(path);
        const std::optional<std::string> stated = ave::StatedRecordingTime(path);
        if (c.stated == nullptr)
            EXPECT_FALSE(stated) << *stated;
        else
            EXPECT_EQ(stated.value_or("(none)"), c.stated);
    }
}

} // namespace
