// The aspect written for a picture that stands upright: the converter asks
// for its list's landscape aspects whatever the source; the tool turns one
// that would squeeze an upright source's own size sideways.

#include "Translate.h"
#include "Info.h"
#include "Request.h"

#include "CommandLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

struct AspectCase {
    const char* options; // after "-i in.mp4", in the converter's dialect
    std::optional<ave::ShownPicture> source;
    const char* size;   // written to ffmpeg
    const char* aspect; // written to ffmpeg
    bool looked;        // whether the source had to be read
};

const ave::ShownPicture kUprightPhone{{240, 320}, 0.75};
const ave::ShownPicture kLandscape{{320, 240}, 4.0 / 3};
// A PAL SVCD: stored taller than wide, shown 4:3 with wide pixels.
const ave::ShownPicture kPalSvcd{{480, 576}, 4.0 / 3};

// clang-format off
const AspectCase kCases[] = {
    {"-vcodec mpeg4 -s 240x320 -aspect 4:3 -y o.avi", kUprightPhone, "240x320", "3:4", true},
    {"-vcodec mpeg4 -s 240x320 -aspect 16:9 -y o.avi", kUprightPhone, "240x320", "9:16", true},
    {"-vcodec mpeg4 -s 240x320 -aspect 1:1 -y o.avi", kUprightPhone, "240x320", "1:1", false},
    {"-vcodec mpeg4 -s 240x320 -aspect 3:4 -y o.avi", kUprightPhone, "240x320", "3:4", false},
    // A landscape frame never needs the source read.
    {"-vcodec mpeg4 -s 320x240 -aspect 4:3 -y o.avi", kLandscape, "320x240", "4:3", false},
    {"-vcodec mpeg4 -s 480x576 -aspect 4:3 -y o.avi", kPalSvcd, "480x576", "4:3", true},
    // A size picked from the list is not the source's own.
    {"-vcodec mpeg4 -s 480x576 -aspect 4:3 -y o.avi", kUprightPhone, "480x576", "4:3", true},
    {"-vcodec mpeg4 -s 240x320 -aspect 4:3 -y o.avi", std::nullopt, "240x320", "4:3", true},
    // Sizes the codec or the disc cannot take are changed, and landscape.
    {"-vcodec h263 -s 240x320 -aspect 4:3 -y o.mov", kUprightPhone, "352x288", "4:3", false},
    {"-target pal-dvd -s 240x320 -aspect 4:3 -y o.mpg", kUprightPhone, "352x288", "4:3", false},
};
// clang-format on

std::string ValueOf(const std::vector<std::string>& plan, const std::string& option) {
    for (std::size_t i = 0; i + 1 < plan.size(); ++i) {
        if (plan[i] == option)
            return plan[i + 1];
    }
    return {};
}

TEST(Translate, ALandscapeAspectTurnsWithAnUprightSourcesOwnSize) {
    for (const AspectCase& c : kCases) {
        SCOPED_TRACE(c.options);
        std::string error;
        const std::vector<std::string> arguments =
            SplitCommandLine(std::string("-i in.mp4 ") + c.options);
        const std::optional<ave::Request> request = ave::ParseRequest(arguments, &error);
        ASSERT_TRUE(request) << error;
        int looks = 0;
        const std::vector<std::string> plan =
            ave::PlanConversion(*request, {request->input, ave::SourceTiming::Keep, {}}, 0.25, [&] {
                ++looks;
                return c.source;
            });
        EXPECT_EQ(ValueOf(plan, "-aspect"), c.aspect);
        EXPECT_EQ(looks, c.looked ? 1 : 0);
        EXPECT_EQ(ValueOf(plan, "-s"), c.size);
    }
}

// A high-range picture is brought into standard range in the same single
// filter chain as any other timing change: a second -vf would replace the first.
TEST(Translate, HighDynamicRangeIsMappedInTheOneFilterChain) {
    struct Case {
        ave::Transfer transfer;
        ave::SourceTiming timing;
        std::vector<std::string> filters; // in order, in the one -vf
    };
    const Case cases[] = {
        {ave::Transfer::Standard, ave::SourceTiming::Keep, {}},
        {ave::Transfer::Standard, ave::SourceTiming::ConvertTo23976, {"fps=24000/1001"}},
        {ave::Transfer::Hlg, ave::SourceTiming::Keep, {"zscale=p=bt709:t=bt709", "format=yuv420p"}},
        {ave::Transfer::Pq,
         ave::SourceTiming::ConvertTo23976,
         {"zscale=t=linear", "tonemap=", "format=yuv420p", "fps=24000/1001"}},
    };
    std::string error;
    const auto request =
        ave::ParseRequest(SplitCommandLine("-i in.mp4 -vcodec mpeg4 -y o.avi"), &error);
    ASSERT_TRUE(request) << error;
    for (const Case& c : cases) {
        ave::Source source{"in.mp4", c.timing, {}, c.transfer};
        const std::vector<std::string> plan = ave::PlanConversion(*request, source, 0.25);
        EXPECT_LE(std::count(plan.begin(), plan.end(), "-vf"), 1);
        const std::string chain = ValueOf(plan, "-vf");
        EXPECT_EQ(chain.empty(), c.filters.empty()) << chain;
        std::size_t at = 0;
        for (const std::string& filter : c.filters) {
            at = chain.find(filter, at);
            ASSERT_NE(at, std::string::npos) << filter << " in " << chain;
        }
    }
}

} // namespace
