#include "WindowSuite.h"

#include "FaultyFfmpeg.h"
#include "MediaFiles.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QElapsedTimer>

#include <algorithm>
#include <filesystem>

// Batches of several files through the window, as users run them.
namespace {

namespace ids = ConverterIds;

class BatchWindow : public WindowSuite {
protected:
    static void SetUpTestSuite() {
        const char* avi = "-c:v mpeg4 -c:a mp3";
        MakeMedia({{"a.avi", 2, avi}, {"c.avi", 2, avi}, {"long.avi", 30, avi}});
    }

    // H.264 at 1920 x 1080: slow enough for a file to be caught halfway.
    void ChooseSlowSettings() {
        ChooseMovH264();
        Get<QComboBox>(ids::kFrameSize)->setCurrentIndex(20);
    }
    bool Exists(const TempDir& out, const char* name) {
        return std::filesystem::exists(out.File(name));
    }
    // The number before " %" in the title, the one before the last "%" of
    // the tray tip; -1 when there is none.
    static int Leading(const QString& text) {
        bool ok = false;
        const int value = text.section(' ', 0, 0).toInt(&ok);
        return ok ? value : -1;
    }
    static int Trailing(const QString& text) {
        if (!text.endsWith('%'))
            return -1;
        bool ok = false;
        const int value = text.section(' ', -1).chopped(1).toInt(&ok);
        return ok ? value : -1;
    }
};

} // namespace

TEST_F(BatchWindow, StopDuringTheFirstOfThreeKeepsItsPartAndLeavesTheRest) {
    TempDir out;
    Start();
    UseOutput(out.Path().string());
    ChooseSlowSettings();
    Add({Media("long.avi"), Media("a.avi"), Media("c.avi")});
    Get<QPushButton>(ids::kConvert)->click();
    ASSERT_TRUE(WaitFor([&] { return Percent(0) >= 3; }, 120));
    Get<QPushButton>(ids::kStop)->click();
    ASSERT_TRUE(WaitFor([&] { return !m_dialog->IsBatchRunning(); }, 60));

    // The stopped file plays up to where it got and counts as converted; its
    // bar, the title and the tray tip keep the percentage it reached.
    EXPECT_TRUE(m_dialog->Entry(0).bConverted);
    EXPECT_GE(Percent(0), 3);
    EXPECT_LT(Percent(0), 100);
    EXPECT_LT(Trailing(m_dialog->TrayTip()), 100) << m_dialog->TrayTip().toStdString();
    const MediaFacts facts = ProbeMedia(m_dialog->Entry(0).job.szOutputPath);
    ASSERT_TRUE(facts.opened);
    EXPECT_GT(facts.duration, 0);
    EXPECT_LT(facts.duration, 25);
    // The rows after it are as they were: ready, unconverted, no output.
    for (int row : {1, 2}) {
        EXPECT_EQ(m_dialog->List().GetCellText(row, 3), "Ready") << row;
        EXPECT_EQ(Percent(row), -1) << row;
        EXPECT_FALSE(m_dialog->Entry(row).bConverted) << row;
    }
    EXPECT_FALSE(Exists(out, "a_h264_aac.mov"));
    EXPECT_FALSE(Exists(out, "c_h264_aac.mov"));
    EXPECT_EQ(m_prompts.Messages(), std::vector<QString>{" Media file has been generated."});
    EXPECT_TRUE(Get<QWidget>(ids::kConvert)->isEnabled());

    // The next batch goes on with the rows that were left.
    Get<QComboBox>(ids::kFrameSize)->setCurrentIndex(0);
    Convert();
    EXPECT_TRUE(m_dialog->Entry(1).bConverted);
    EXPECT_TRUE(m_dialog->Entry(2).bConverted);
    EXPECT_TRUE(Exists(out, "a_h264_aac.mov"));
    EXPECT_TRUE(Exists(out, "c_h264_aac.mov"));
}

// At its defaults the MP4 family keeps each input's own size and frame
// rate: nothing of its lists is forced on them.
TEST_F(BatchWindow, TheMp4FamilyAtItsDefaultsKeepsEachInputsSizeAndRate) {
    TempDir out;
    TempDir media;
    // Another size, and a rate no list offers.
    ClipRecipe other;
    other.width = 176;
    other.height = 144;
    other.rate = 50;
    other.options = "-pix_fmt yuv420p -shortest -c:v mpeg4 -c:a mp3";
    ASSERT_TRUE(MakeTestClip(media.File("d.avi"), other));
    Start();
    UseOutput(out.Path().string());
    SelectFamily(ids::kMp4);
    Add({Media("a.avi"), QString::fromStdString(media.File("d.avi"))});
    Convert();

    const struct {
        std::string input;
        const char* output;
        int width;
        int height;
    } expected[] = {{Media("a.avi").toStdString(), "a_h264_aac.mp4", 160, 120},
                    {media.File("d.avi"), "d_h264_aac.mp4", 176, 144}};
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(expected[row].output);
        EXPECT_TRUE(m_dialog->Entry(row).bConverted);
        EXPECT_STREQ(m_dialog->Entry(row).job.szOutputPath, out.File(expected[row].output).c_str());
        const MediaFacts facts =
            Inspect(out.File(expected[row].output), true).value_or(MediaFacts{});
        ASSERT_TRUE(facts.opened);
        EXPECT_NE(facts.container.find("mp4"), std::string::npos) << facts.container;
        EXPECT_EQ(facts.videoCodec, "h264");
        EXPECT_EQ(facts.audioCodec, "aac");
        EXPECT_EQ(facts.width, expected[row].width);
        EXPECT_EQ(facts.height, expected[row].height);
        // The input's own rate keeps every one of its frames.
        const MediaFacts input = Inspect(expected[row].input, true).value_or(MediaFacts{});
        EXPECT_GT(input.decodedFrames, 0);
        EXPECT_EQ(facts.decodedFrames, input.decodedFrames);
        EXPECT_EQ(facts.sampleRate, 48000);
    }
    EXPECT_EQ(m_prompts.Messages(), std::vector<QString>{" Media file has been generated."});
    EXPECT_EQ(m_prompts.Count("problem"), 0);
}

TEST_F(BatchWindow, AFailureInTheMiddleEndsTheBatchThereAndIsCounted) {
    TempDir out;
    TempDir media;
    std::filesystem::copy_file(Media("a.avi").toStdString(), media.File("spoilt.avi"));
    Start();
    UseOutput(out.Path().string());
    Add({Media("a.avi"), QString::fromStdString(media.File("spoilt.avi")), Media("c.avi")});
    // It was a video when added; it is not one any more.
    WriteFile(media.File("spoilt.avi"), std::string(5000, 'x'));
    Convert();

    EXPECT_TRUE(m_dialog->Entry(0).bConverted);
    EXPECT_FALSE(m_dialog->Entry(1).bConverted);
    EXPECT_FALSE(m_dialog->Entry(2).bConverted);
    EXPECT_EQ(m_dialog->List().GetCellText(2, 3), "Ready");
    EXPECT_TRUE(Exists(out, "a_xvid_mp3.avi"));
    EXPECT_FALSE(Exists(out, "spoilt_xvid_mp3.avi"));
    EXPECT_FALSE(Exists(out, "c_xvid_mp3.avi"));
    EXPECT_EQ(m_prompts.Count("problem"), 1);
    EXPECT_TRUE(m_prompts.Messages().empty());
    EXPECT_TRUE(m_desktop.opened.empty());
    // The window was never shown, as when it waits in the tray.
    EXPECT_EQ(m_prompts.Notifications(), std::vector<QString>{"1 file converted, 1 failed."});
    EXPECT_TRUE(Get<QWidget>(ids::kConvert)->isEnabled());
}

TEST_F(BatchWindow, RowsThatShareAStemKeepEveryResult) {
    TempDir out;
    TempDir media;
    std::filesystem::copy_file(Media("c.avi").toStdString(), media.File("a.v2.avi"));
    Start();
    UseOutput(out.Path().string());
    // The same file twice, and another whose name starts the same way.
    Add({Media("a.avi"), Media("a.avi"), QString::fromStdString(media.File("a.v2.avi"))});
    Convert();
    for (int row : {0, 1, 2})
        EXPECT_TRUE(m_dialog->Entry(row).bConverted) << row;
    EXPECT_STREQ(m_dialog->Entry(0).job.szOutputPath, out.File("a_xvid_mp3.avi").c_str());
    EXPECT_STREQ(m_dialog->Entry(1).job.szOutputPath, out.File("a-2_xvid_mp3.avi").c_str());
    EXPECT_STREQ(m_dialog->Entry(2).job.szOutputPath, out.File("a-3_xvid_mp3.avi").c_str());
    for (const char* name : {"a_xvid_mp3.avi", "a-2_xvid_mp3.avi", "a-3_xvid_mp3.avi"})
        EXPECT_TRUE(ProbeMedia(out.File(name)).opened) << name;
    EXPECT_EQ(m_prompts.Messages(), std::vector<QString>{" Media file has been generated."});
}

// A cut input converts as far as it goes and its row says so; an output that
// fails its check is no converted file, and its row says why.
TEST_F(BatchWindow, RowsTellOfACutInputAndOfAResultThatFailedItsCheck) {
    TempDir out;
    TempDir media;
    ASSERT_TRUE(MakeCutClip(media.File("cut.mkv"), 8.0));
    const auto tip = [&](int row) {
        const auto cell = m_dialog->List().GetCellData(row, kProgressColumn);
        return cell ? cell->toolTip : QString();
    };
    Start();
    UseOutput(out.Path().string());
    Add({QString::fromStdString(media.File("cut.mkv"))});
    Convert();
    EXPECT_TRUE(m_dialog->Entry(0).bConverted);
    EXPECT_TRUE(tip(0).contains("the input ended early")) << tip(0).toStdString();
    EXPECT_NE(ReadFile(GetProgramFolder() + "trace").find("the input ended early"),
              std::string::npos);
    EXPECT_EQ(m_prompts.Messages(), std::vector<QString>{" Media file has been generated."});

    Add({Media("a.avi")});
    {
        const FaultyFfmpeg faulty(FaultyFfmpeg::Fault::DropsSound);
        Convert();
    }
    EXPECT_FALSE(m_dialog->Entry(1).bConverted);
    EXPECT_TRUE(tip(1).contains("failed its check")) << tip(1).toStdString();
    EXPECT_EQ(m_prompts.Count("problem"), 1);
    EXPECT_FALSE(Exists(out, "a_xvid_mp3.avi"));
    // The row converted before keeps what it said.
    EXPECT_TRUE(tip(0).contains("the input ended early")) << tip(0).toStdString();
}

// A phone's clip, stored landscape with a quarter turn for the player, is
// listed at the size the player shows, which "Original" then asks for: the
// output stands upright in the source's shape.
TEST_F(BatchWindow, APhoneClipIsListedAndConvertedAsAPlayerShowsIt) {
    TempDir out;
    TempDir media;
    const std::string phone = media.File("phone.mp4");
    ASSERT_TRUE(MakeTestClip(phone, PhoneClipRecipe(90)));
    Start();
    UseOutput(out.Path().string());
    Add({QString::fromStdString(phone)});
    ASSERT_EQ(m_dialog->List().GetRowCount(), 1);
    EXPECT_EQ(m_dialog->Entry(0).job.nSrcWidth, 240);
    EXPECT_EQ(m_dialog->Entry(0).job.nSrcHeight, 320);

    auto* size = Get<QComboBox>(ids::kFrameSize);
    size->setCurrentIndex(size->findText("Original"));
    ASSERT_EQ(Text(ids::kAspect), "4:3");
    Convert();
    ASSERT_TRUE(m_dialog->Entry(0).bConverted);
    const std::string output = m_dialog->Entry(0).job.szOutputPath;
    EXPECT_TRUE(IsUprightPhoneClip(output, phone));
}

TEST_F(BatchWindow, ConvertWithNothingToConvert) {
    TempDir out;
    Start();
    UseOutput(out.Path().string());
    Convert();
    EXPECT_EQ(m_prompts.Messages(), std::vector<QString>{"Please add media file ...."});
    EXPECT_TRUE(m_desktop.opened.empty());

    // Every row unticked: the batch ends at once, as done.
    Add({Media("a.avi"), Media("c.avi")});
    m_dialog->List().SetCellCheck(0, 0, 0);
    m_dialog->List().SetCellCheck(1, 0, 0);
    m_prompts.Clear();
    Convert();
    EXPECT_EQ(m_prompts.Messages(), std::vector<QString>{" Media file has been generated."});
    EXPECT_EQ(m_desktop.opened.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_empty(out.Path()));
    EXPECT_TRUE(m_prompts.Notifications().empty());
}

TEST_F(BatchWindow, RowTitleAndTrayTipFollowThePublishedState) {
    // How long the window may lag behind the runner's state. The sanitizer
    // builds run everything several times slower.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr qint64 kLagMs = 1000;
#else
    constexpr qint64 kLagMs = 200;
#endif
    TempDir out;
    Start();
    UseOutput(out.Path().string());
    ChooseSlowSettings();
    Add({Media("long.avi")});
    Get<QPushButton>(ids::kConvert)->click();

    // Each new percentage the runner publishes must reach the row, the
    // title and the tray tip within the lag.
    int samples = 0;
    qint64 worst = 0;
    int last = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            const BatchState state = m_dialog->BatchStatus();
            const int published = state.files.empty() ? 0 : state.files[0].percent;
            if (published <= last || published >= 100)
                return samples >= 5 || !m_dialog->IsBatchRunning();
            last = published;
            QElapsedTimer lag;
            lag.start();
            const bool shown = WaitFor(
                [&] {
                    return Percent(0) >= published &&
                           Leading(m_dialog->windowTitle()) >= published &&
                           Trailing(m_dialog->TrayTip()) >= published;
                },
                10);
            EXPECT_TRUE(shown) << published << "% never reached the window";
            worst = std::max(worst, lag.elapsed());
            ++samples;
            return samples >= 5;
        },
        180));
    EXPECT_GE(samples, 5);
    EXPECT_LE(worst, kLagMs);
    Get<QPushButton>(ids::kStop)->click();
    ASSERT_TRUE(WaitFor([&] { return !m_dialog->IsBatchRunning(); }, 60));
}
