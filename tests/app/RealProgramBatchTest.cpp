// Batches through the built converter on a real desktop: the outputs' names
// and what a stopped row shows, seen from outside as a user sees them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Xlib comes with it, whose macros clash with other names, so it comes last.
#include "RealConverter.h"
#include "platform/MachineShare.h"

namespace {

std::set<std::string> NamesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// The family's default codecs, as long as the input: the encoder pads the
// end a little (about 0.16 s, 3 frames).
void ExpectAviOfLength(const std::string& path, double seconds) {
    SCOPED_TRACE(path);
    const MediaFacts facts = ProbeMedia(path);
    ASSERT_TRUE(facts.opened);
    EXPECT_EQ(facts.container, "avi");
    EXPECT_EQ(facts.videoCodec, "mpeg4");
    EXPECT_EQ(facts.audioCodec, "mp3");
    EXPECT_GE(facts.duration, seconds - 0.05);
    EXPECT_LE(facts.duration, seconds + 0.25);
}

// A program folder of its own whose settings name out as the output folder,
// and the converter started from it with files on its command line.
class Session {
public:
    explicit Session(RealDesktop& desktop) : m_converter(desktop, m_program.Path().string()) {
        RealConverter::MakeProgramFolder(m_program.Path().string());
        WriteFile(m_program.File("config.ini"), "[Config]\nOutput=" + m_out.Folder() + "\n");
    }
    const TempDir& Out() const { return m_out; }
    RealConverter& Converter() { return m_converter; }
    std::string Trace() const { return ReadFile(m_program.File("trace")); }

private:
    TempDir m_program;
    TempDir m_out;
    RealConverter m_converter;
};

constexpr const char* kProductTitle = "Quorvel Video Converter";
constexpr std::uint32_t kBlack = 0xff000000u;
// The inside of a progress frame that the bar has not covered yet.
constexpr std::uint32_t kTrack = 0xffe0e0e0u;

// The percentage at the head of the window's title while a file converts
// ("37 % — Quorvel Video Converter"); -1 when the title shows none.
int TitlePercent(const std::string& title) {
    const std::string tail = std::string(" % — ") + kProductTitle;
    if (title.size() <= tail.size() ||
        title.compare(title.size() - tail.size(), tail.size(), tail) != 0)
        return -1;
    const std::string digits = title.substr(0, title.size() - tail.size());
    if (digits.empty() || digits.size() > 3 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    return std::stoi(digits);
}

// Where a row's progress bar lies on the screen: the first pixel inside its
// sunken frame, on its bottom line, which the percentage text never reaches.
struct BarSpot {
    int x = 0;
    int y = 0;
    int width = 0;          // the pixels a full bar covers
    std::uint32_t fill = 0; // the bar's colour
};

std::uint32_t Pixel(const ScreenImage& image, int x, int y) {
    return image.pixels[static_cast<std::size_t>(y) * image.width + x];
}

// A bar partly filled, inside the upper part of the window where the list
// is: the frame's black inner edge, a run of the bar's colour, then the
// grey track up to the frame's right side.
std::optional<BarSpot> FindBar(const ScreenImage& image, const ScreenRect& frame) {
    const int top = std::max(frame.y, 0);
    const int bottom = std::min(frame.y + frame.height * 2 / 5, image.height);
    const int left = std::max(frame.x, 1);
    const int right = std::min(frame.x + frame.width, image.width);
    for (int y = bottom - 1; y >= top; --y) {
        for (int x = left; x < right; ++x) {
            const std::uint32_t fill = Pixel(image, x, y);
            if (Pixel(image, x - 1, y) != kBlack || fill == kBlack || fill == kTrack)
                continue;
            int end = x;
            while (end < right && Pixel(image, end, y) == fill)
                ++end;
            int track = end;
            while (track < right && Pixel(image, track, y) == kTrack)
                ++track;
            if (track > end && track - x >= 40)
                return BarSpot{x, y, track - x, fill};
        }
    }
    return std::nullopt;
}

// The pixels of the bar at spot that its colour covers; -1 when the bar is
// not on the screen there.
int BarPixels(const ScreenImage& image, const BarSpot& spot) {
    if (spot.x + spot.width > image.width || spot.y >= image.height ||
        Pixel(image, spot.x - 1, spot.y) != kBlack)
        return -1;
    int filled = 0;
    while (filled < spot.width && Pixel(image, spot.x + filled, spot.y) == spot.fill)
        ++filled;
    for (int x = spot.x + filled; x < spot.x + spot.width; ++x)
        if (Pixel(image, x, spot.y) != kTrack)
            return -1;
    return filled;
}

// The bar the list draws for percent: whole pixels, rounded down.
int PixelsFor(const BarSpot& spot, int percent) {
    return spot.width * std::min(percent, 100) / 100;
}

} // namespace

// The same file twice and another with the same stem: each row's output is a
// file of its own, none written over by the next.
TEST(RealProgramBatch, RowsThatShareAStemKeepEveryResult) {
    RealDesktop desktop;
    ASSERT_TRUE(desktop.Started()) << desktop.Error();
    TempDir media;
    ASSERT_TRUE(MakeVideo(media.File("clip.avi"), 1.2, 96, 64, "-c:v mpeg4 -c:a mp3"));
    ASSERT_TRUE(MakeVideo(media.File("clip.v2.avi"), 2, 96, 64, "-c:v mpeg4 -c:a mp3"));
    Session session(desktop);
    RealConverter& converter = session.Converter();
    ASSERT_TRUE(converter.Start(
        media.Path().string(), {},
        {media.File("clip.avi"), media.File("clip.avi"), media.File("clip.v2.avi")}));
    ASSERT_TRUE(converter.Convert());
    ASSERT_TRUE(converter.WaitForWindow("^Info$", 60)) << "no completion message";

    // In row order: the first keeps the plain name, the others are numbered.
    const std::map<std::string, double> expected = {
        {"clip_xvid_mp3.avi", 1.2}, {"clip-2_xvid_mp3.avi", 1.2}, {"clip-3_xvid_mp3.avi", 2}};
    std::set<std::string> names;
    for (const auto& [name, seconds] : expected) {
        names.insert(name);
        ExpectAviOfLength(session.Out().File(name), seconds);
    }
    EXPECT_EQ(NamesIn(session.Out().Path()), names);
}

// An input lying in the output folder under the name another row's output
// would take: it is read, not written over, and both rows get their output.
TEST(RealProgramBatch, AnOutputNeverReplacesAnotherInput) {
    RealDesktop desktop;
    ASSERT_TRUE(desktop.Started()) << desktop.Error();
    TempDir media;
    std::filesystem::create_directory(media.Path() / "x");
    const std::string first = media.File("x/a.avi");
    ASSERT_TRUE(MakeVideo(first, 4, 96, 64, "-c:v mpeg4 -c:a mp3"));
    Session session(desktop);
    const std::string second = session.Out().File("a_xvid_mp3.avi");
    ASSERT_TRUE(MakeVideo(second, 9, 96, 64, "-c:v mpeg4 -c:a mp3"));
    const std::string secondBytes = ReadFile(second);
    RealConverter& converter = session.Converter();
    ASSERT_TRUE(converter.Start(media.Path().string(), {}, {first, second}));
    ASSERT_TRUE(converter.Convert());
    ASSERT_TRUE(converter.WaitForWindow("^Info$", 60)) << "no completion message";

    EXPECT_TRUE(ReadFile(second) == secondBytes) << "the second input was written over";
    ExpectAviOfLength(second, 9);
    // Two outputs beside it, each named from its own input's stem, told
    // apart by their lengths.
    std::map<double, std::string> outputs;
    for (const std::string& name : NamesIn(session.Out().Path())) {
        if (name == "a_xvid_mp3.avi")
            continue;
        EXPECT_TRUE(name.starts_with("a") && name.ends_with("_xvid_mp3.avi")) << name;
        outputs[ProbeMedia(session.Out().File(name)).duration] = name;
    }
    ASSERT_EQ(outputs.size(), 2u) << session.Trace();
    ExpectAviOfLength(session.Out().File(outputs.begin()->second), 4);
    ExpectAviOfLength(session.Out().File(outputs.rbegin()->second), 9);
}

// Stopped half-way, a row keeps the percentage it reached: its bar does not
// jump to full, the batch ends the normal way and the part made stays.
TEST(RealProgramBatch, AStoppedConversionKeepsItsPercentage) {
    RealDesktop desktop;
    ASSERT_TRUE(desktop.Started()) << desktop.Error();
    // Large pictures in motion are slow to convert (each is decoded and
    // scaled down); one second made and then repeated without encoding is
    // quick to make. 24 s are converted in parts at once on a machine of two
    // cores or more: the window shows one conversion all the same.
    TempDir media;
    ClipRecipe second;
    second.seconds = 1;
    second.width = 3840;
    second.height = 2160;
    second.rate = 24;
    second.options = "-pix_fmt yuv420p -c:v mpeg4 -q:v 10 -c:a mp3 -shortest";
    ASSERT_TRUE(MakeTestClip(media.File("second.avi"), second));
    const std::string slow = media.File("slow.avi");
    ASSERT_TRUE(MakeClip(
        slow, "-stream_loop 23 -i " + mediasupport::Quoted(media.File("second.avi")), "-c copy"));
    Session session(desktop);
    RealConverter& converter = session.Converter();
    ASSERT_TRUE(converter.Start(media.Path().string(), {}, {slow}));
    ASSERT_TRUE(converter.Convert());

    // Under way: the title shows a percentage, and the row's bar shows the
    // same once the list has painted it.
    int shown = -1;
    ASSERT_TRUE(PollUntil(
        [&] {
            shown = TitlePercent(converter.Title());
            return shown >= 3;
        },
        60));
    ASSERT_LT(shown, 100);
    std::optional<BarSpot> spot;
    ASSERT_TRUE(PollUntil(
        [&] {
            const int before = TitlePercent(converter.Title());
            const ScreenImage screen = desktop.Screenshot();
            spot = FindBar(screen, converter.Frame());
            if (!spot || before != TitlePercent(converter.Title()) ||
                BarPixels(screen, *spot) != PixelsFor(*spot, before))
                return false;
            shown = before;
            return true;
        },
        20))
        << "the row's bar never showed the title's percentage";
    ASSERT_TRUE(converter.Stop());
    // The stop takes effect at the encoder's next line; the title may move
    // on until then.
    int reached = shown;
    ASSERT_TRUE(PollUntil(
        [&] {
            reached = std::max(reached, TitlePercent(converter.Title()));
            return converter.OtherWindow().has_value();
        },
        30));
    EXPECT_LT(reached, 100);
    ASSERT_TRUE(converter.WaitForWindow("^Info$", 5)) << "no completion message";

    // The bar holds what the encoder reached, short of full.
    int filled = -1;
    EXPECT_TRUE(PollUntil(
        [&] {
            filled = BarPixels(desktop.Screenshot(), *spot);
            return filled >= 0;
        },
        10))
        << "the row's bar is not on the screen";
    EXPECT_GE(filled, PixelsFor(*spot, reached));
    EXPECT_LT(filled, spot->width);
    // The window's title has come back.
    EXPECT_EQ(converter.Title(), kProductTitle);
    // The part converted stays under the output's own name.
    const std::set<std::string> outputs = NamesIn(session.Out().Path());
    ASSERT_EQ(outputs, std::set<std::string>{"slow_xvid_mp3.avi"});
    const MediaFacts facts = ProbeMedia(session.Out().File("slow_xvid_mp3.avi"));
    EXPECT_TRUE(facts.opened);
    EXPECT_EQ(facts.videoCodec, "mpeg4");
    EXPECT_GT(facts.duration, 0);
    EXPECT_LT(facts.duration, 6);
    if (platform::UsableCores() > 1) {
        EXPECT_NE(session.Trace().find("parts at once"), std::string::npos) << session.Trace();
    }
}
