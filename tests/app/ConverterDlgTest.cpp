#include "AppTestSupport.h"
#include "ConverterApp.h"
#include "ConverterIds.h"
#include "DialogUnits.h"
#include "EncoderProcess.h"
#include "EngineFakes.h"
#include "FormatCatalogue.h"
#include "MediaFiles.h"
#include "ProfileFile.h"
#include "ProgressHints.h"
#include "WindowSuite.h"
#include "XListCtrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTimer>
#include <QToolTip>

#include <QMessageBox>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fc = FormatCatalogue;
namespace ids = ConverterIds;

namespace {

class ConverterWindow : public WindowSuite {
protected:
    static void SetUpTestSuite() {
        const char* avi = "-c:v mpeg4 -c:a mp3";
        MakeMedia({{"a.avi", 2, avi},
                   {"b.mp4", 2, "-c:v mpeg4 -c:a aac"},
                   {"c.avi", 2, avi},
                   {"d.avi", 2, avi},
                   {"e.avi", 2, avi},
                   {"f.avi", 2, avi}});
    }
};

} // namespace

TEST_F(ConverterWindow, StartUpFillsThePanelAndTheFolderSurvivesARestart) {
    m_dialog = std::make_unique<CConverterDlg>(m_prompts);
    // The panel waits for its fill thread, which needs this thread's events.
    EXPECT_FALSE(Get<QWidget>(ids::kAdd)->isEnabled());
    EXPECT_FALSE(Get<QWidget>(ids::kVideoCodec)->isEnabled());
    EXPECT_FALSE(Get<QWidget>(ids::kAvi)->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return m_dialog->IsPanelReady(); }));
    QCoreApplication::processEvents();
    for (int id : {ids::kAdd, ids::kRemove, ids::kConvert, ids::kAvi, ids::kSwfFlv,
                   ids::kVideoCodec, ids::kVolume, ids::kFrameSize})
        EXPECT_TRUE(Get<QWidget>(id)->isEnabled()) << id;
    EXPECT_EQ(m_dialog->windowTitle(), "Quorvel Video Converter");
    EXPECT_TRUE(Get<QRadioButton>(ids::kAvi)->isChecked());
    EXPECT_EQ(Text(ids::kVideoCodec), "xvid");
    EXPECT_EQ(Get<QComboBox>(ids::kVideoCodec)->count(), 6);
    EXPECT_EQ(Text(ids::kAudioCodec), "mp3");
    EXPECT_EQ(Text(ids::kFrameRate), "23.97");
    EXPECT_EQ(Text(ids::kVideoBitrate), "1150");
    EXPECT_EQ(Text(ids::kAudioBitrate), "128");
    EXPECT_EQ(Text(ids::kSampleRate), "44100");
    EXPECT_EQ(Text(ids::kFrameSize), "320 X 240");
    EXPECT_EQ(Text(ids::kChannels), "Stereo");
    EXPECT_EQ(Get<QComboBox>(ids::kChannels)->count(), 2);
    EXPECT_EQ(Text(ids::kAspect), "4:3");
    EXPECT_EQ(Get<QSlider>(ids::kVolume)->value(), 256);
    EXPECT_EQ(Get<QLabel>(ids::kVolumeLabel)->text(), "Vol:100%");
    EXPECT_TRUE(Get<QCheckBox>(ids::kOpenFolder)->isChecked());
    EXPECT_FALSE(Get<QCheckBox>(ids::kShutdown)->isChecked());

    const QString programFolder = QString::fromStdString(GetProgramFolder());
    EXPECT_EQ(Get<QLineEdit>(ids::kOutputDir)->text(), programFolder);
    EXPECT_FALSE(Get<QLineEdit>(ids::kOutputDir)->isEnabled());
    QDir().mkpath(programFolder + "chosen");

    m_prompts.folder = std::nullopt; // cancelled
    Get<QPushButton>(ids::kBrowse)->click();
    EXPECT_EQ(Get<QLineEdit>(ids::kOutputDir)->text(), programFolder);
    UseOutput(GetProgramFolder() + "chosen");
    EXPECT_EQ(Get<QLineEdit>(ids::kOutputDir)->text(), programFolder + "chosen/");
    // Written when the window goes, not before.
    EXPECT_EQ(ProfileFile::ReadString(SettingsFilePath(), "Config", "Output"), std::nullopt);
    m_dialog.reset();
    EXPECT_EQ(ProfileFile::ReadString(SettingsFilePath(), "Config", "Output"),
              GetProgramFolder() + "chosen/");
    Start();
    EXPECT_EQ(Get<QLineEdit>(ids::kOutputDir)->text(), programFolder + "chosen/");

    // A folder longer than the settings' old 127 bytes comes back whole, not
    // as the shorter folder its first 127 bytes would name.
    const QString deep = programFolder + "chosen/" + QString(150, 'd');
    QDir().mkpath(deep);
    UseOutput(deep.toStdString());
    m_dialog.reset();
    Start();
    EXPECT_EQ(Get<QLineEdit>(ids::kOutputDir)->text(), deep + "/");
    QDir(programFolder + "chosen").removeRecursively();
}

TEST_F(ConverterWindow, StartAndStopMarks) {
    RecordingSink sink;
    CConverterApp app;
    app.InitInstance();
    app.ExitInstance();
    EXPECT_EQ(sink.Texts(), (std::vector<std::string>{"Quorvel Video ConverterV3 start",
                                                      "Quorvel Video ConverterV3 stop"}));
    const std::string trace = ReadFile(GetProgramFolder() + "trace");
    EXPECT_TRUE(trace.ends_with("\r\nQuorvel Video ConverterV3 stop\r\n")) << trace;
}

TEST_F(ConverterWindow, AddingStopsAtAnUnreadableFileAndRemovingKeepsRowsAndEntriesTogether) {
    Start();
    Add({Media("a.avi"), Media("bad.avi"), Media("c.avi")});
    CXListCtrl& list = m_dialog->List();
    ASSERT_EQ(list.GetRowCount(), 1);
    EXPECT_EQ(list.GetCellText(0, 1), " " + Media("a.avi"));
    EXPECT_EQ(list.GetCellText(0, 2), "00:00:03"); // two seconds and the added one
    EXPECT_EQ(list.GetCellText(0, 3), "Ready");
    EXPECT_EQ(list.GetCellCheck(0, 0), 1);
    EXPECT_EQ(m_prompts.Count("codec"), 1);
    EXPECT_STREQ(m_dialog->Entry(0).job.szInputPath, Media("a.avi").toUtf8().constData());
    EXPECT_TRUE(m_prompts.lastFilter.startsWith("All Files (*.*)|*.*|QuickTime"));

    list.clearSelection();
    Get<QPushButton>(ids::kRemove)->click();
    EXPECT_EQ(m_prompts.Messages(), std::vector<QString>{"There is not selected media file "});
    EXPECT_EQ(list.GetRowCount(), 1);

    Add({Media("c.avi"), Media("d.avi"), Media("e.avi"), Media("f.avi")});
    ASSERT_EQ(list.GetRowCount(), 5);
    list.clearSelection();
    list.SelectRow(1);
    Get<QPushButton>(ids::kRemove)->click();
    ASSERT_EQ(list.GetRowCount(), 4);
    const char* remaining[] = {"a.avi", "d.avi", "e.avi", "f.avi"};
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(list.GetCellText(row, 1), " " + Media(remaining[row]));
        EXPECT_STREQ(m_dialog->Entry(row).job.szInputPath,
                     Media(remaining[row]).toUtf8().constData());
    }
}

TEST_F(ConverterWindow, ThirtyFilesAtMost) {
    Start();
    QStringList many;
    for (int i = 0; i < 31; ++i)
        many << Media("a.avi");
    Add(many);
    EXPECT_EQ(m_dialog->List().GetRowCount(), 30);
    ASSERT_EQ(m_prompts.Messages().size(), 1u);
    EXPECT_TRUE(m_prompts.Messages()[0].contains("at most 30"));
}

namespace {
// Nanoseconds the calling thread has spent ready to run but waiting for a
// processor (0 where the kernel does not say).
long long ThreadRunDelayNs() {
    std::ifstream stats("/proc/thread-self/schedstat");
    long long onCpu = 0, runDelay = 0;
    stats >> onCpu >> runDelay;
    return stats ? runDelay : 0;
}
} // namespace

TEST_F(ConverterWindow, AddingStillPicturesLeavesTheWindowFree) {
    // Still pictures have no length for the inspection, so each is probed
    // by starting the encoder tool: the slow kind of file to add.
    TempDir pictures;
    ClipRecipe stillsRecipe;
    stillsRecipe.audio = false;
    stillsRecipe.options = "-frames:v 30";
    ASSERT_TRUE(MakeTestClip(pictures.File("still%02d.jpg"), stillsRecipe));
    QStringList stills;
    for (int i = 1; i <= 30; ++i)
        stills << QString::fromStdString(
            pictures.File(QString::asprintf("still%02d.jpg", i).toStdString()));
    // A 10 ms timer on the interface thread: the longest gap between its
    // ticks is the longest the window was unable to answer. On a busy
    // machine the thread also waits for a processor, which is no fault of
    // the program's; that wait (the kernel's run delay for the thread) is
    // taken out of each gap. Starting a child process briefly stops every
    // thread that touches memory while the kernel copies the address space,
    // which on a machine this busy can take longer than the limit once in a
    // while; a window that probes on its own thread fails every attempt.
    qint64 longestGap = 0;
    qint64 longestWallGap = 0;
    int rowsSeenWhileAdding = 0;
    bool controlsLockedWhileAdding = true;
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_dialog.reset();
        m_prompts.Clear();
        Start();
        CXListCtrl& list = m_dialog->List();
        QEventLoop loop;
        QTimer probe;
        QElapsedTimer sinceTick;
        longestGap = 0;
        longestWallGap = 0;
        rowsSeenWhileAdding = 0;
        long long lastRunDelay = ThreadRunDelayNs();
        QObject::connect(&probe, &QTimer::timeout, &loop, [&] {
            const qint64 wall = sinceTick.restart();
            const long long runDelay = ThreadRunDelayNs();
            longestWallGap = std::max(longestWallGap, wall);
            longestGap = std::max(longestGap, wall - (runDelay - lastRunDelay) / 1000000);
            lastRunDelay = runDelay;
            if (m_dialog->IsAdding()) {
                if (attempt == 0 && rowsSeenWhileAdding < 5 && list.GetRowCount() >= 5)
                    m_dialog->grab().save(QVC_SCREENSHOT_FOLDER "converter-adding.png");
                rowsSeenWhileAdding = std::max(rowsSeenWhileAdding, list.GetRowCount());
                controlsLockedWhileAdding = controlsLockedWhileAdding &&
                                            !Get<QWidget>(ids::kAdd)->isEnabled() &&
                                            !Get<QWidget>(ids::kConvert)->isEnabled() &&
                                            !Get<QWidget>(ids::kRemove)->isEnabled();
            } else {
                loop.quit();
            }
        });
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        m_prompts.files = stills;
        probe.start(10);
        sinceTick.start();
        m_dialog->OnAddFiles();
        // A second Add while the first is under way changes nothing.
        m_dialog->OnAddFiles();
        loop.exec();
        probe.stop();
        if (longestGap <= 50)
            break;
    }
    CXListCtrl& list = m_dialog->List();

    EXPECT_FALSE(m_dialog->IsAdding());
    EXPECT_LE(longestGap, 50) << "the interface thread was held up; longest gap by the clock "
                              << longestWallGap << " ms";
    // Rows appeared one by one, not all at the end.
    EXPECT_GT(rowsSeenWhileAdding, 0);
    EXPECT_LT(rowsSeenWhileAdding, 30);
    EXPECT_TRUE(controlsLockedWhileAdding);
    ASSERT_EQ(list.GetRowCount(), 30);
    for (int row = 0; row < 30; ++row) {
        EXPECT_EQ(list.GetCellText(row, 1), " " + stills[row]);
        EXPECT_EQ(list.GetCellText(row, 2), "00:10:01"); // no length: ten minutes and one second
        EXPECT_EQ(m_dialog->Entry(row).job.nSrcWidth, 160);
        EXPECT_STREQ(m_dialog->Entry(row).job.szInputPath, stills[row].toUtf8().constData());
    }
    EXPECT_TRUE(m_prompts.Messages().empty());
    for (int id : {ids::kAdd, ids::kRemove, ids::kConvert})
        EXPECT_TRUE(Get<QWidget>(id)->isEnabled()) << id;
}

TEST_F(ConverterWindow, ClosingWhileFilesAreProbedEndsTheAdding) {
    Start();
    QStringList many;
    for (int i = 0; i < 20; ++i)
        many << Media(i % 2 == 0 ? "a.avi" : "b.mp4");
    m_prompts.files = many;
    m_dialog->OnAddFiles();
    ASSERT_TRUE(WaitFor([&] { return m_dialog->List().GetRowCount() >= 2; }));
    ASSERT_TRUE(m_dialog->IsAdding());
    // Exit while the selection is half in: the window goes at once, the
    // rest of the selection is dropped and the probe in flight is waited for.
    m_dialog->accept();
    ASSERT_TRUE(WaitFor([&] { return !m_dialog->IsAdding(); }));
    const int rows = m_dialog->List().GetRowCount();
    EXPECT_LT(rows, 20);
    WaitFor([] { return false; }, 1);
    EXPECT_EQ(m_dialog->List().GetRowCount(), rows);
    m_dialog.reset(); // must not run an answer that arrives for a window that is gone
    QCoreApplication::processEvents();
}

TEST_F(ConverterWindow, ConvertsTickedRowsWithTheAviDefaults) {
    TempDir out;
    Start();
    UseOutput(out.Path().string());
    Add({Media("a.avi"), Media("b.mp4"), Media("c.avi")});
    m_dialog->List().SetCellCheck(1, 0, 0);
    Convert();

    for (const char* name : {"a_xvid_mp3.avi", "c_xvid_mp3.avi"}) {
        const MediaFacts facts = ProbeMedia(out.File(name));
        ASSERT_TRUE(facts.opened) << name;
        EXPECT_EQ(facts.width, 320);
        EXPECT_EQ(facts.height, 240);
        EXPECT_EQ(facts.videoCodec, "mpeg4");
        EXPECT_EQ(facts.audioCodec, "mp3");
    }
    EXPECT_FALSE(std::filesystem::exists(out.File("b_xvid_mp3.avi")));
    EXPECT_EQ(m_dialog->List().GetCellText(1, 3), "Ready");
    EXPECT_EQ(Percent(1), -1);
    EXPECT_EQ(Percent(0), 100);
    EXPECT_EQ(Percent(2), 100);
    EXPECT_TRUE(m_dialog->Entry(0).bConverted);
    EXPECT_FALSE(m_dialog->Entry(1).bConverted);
    EXPECT_TRUE(m_dialog->TrayTip().endsWith(" 100%")) << m_dialog->TrayTip().toStdString();
    EXPECT_TRUE(m_dialog->TrayTip().startsWith(Media("c.avi").left(20)));
    EXPECT_EQ(m_prompts.Messages(), std::vector<QString>{" Media file has been generated."});
    ASSERT_EQ(m_desktop.opened.size(), 1u);
    EXPECT_EQ(m_desktop.opened[0].toLocalFile().chopped(0).remove(QRegularExpression("/$")),
              QString::fromStdString(out.Path().string()));
    for (int id : {ids::kAdd, ids::kConvert, ids::kExit, ids::kBrowse, ids::kMpeg})
        EXPECT_TRUE(Get<QWidget>(id)->isEnabled()) << id;

    // A converted row is not converted again. An output carries its input's
    // modification time, so only a new file (written beside it and renamed
    // over it) would tell a second conversion.
    struct stat written {};
    ASSERT_EQ(::stat(out.File("a_xvid_mp3.avi").c_str(), &written), 0);
    Convert();
    struct stat after {};
    ASSERT_EQ(::stat(out.File("a_xvid_mp3.avi").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, written.st_ino);
    EXPECT_EQ(m_prompts.Messages().size(), 2u);
    EXPECT_EQ(m_prompts.Messages().back(), " Media file has been generated.");
}

TEST_F(ConverterWindow, EveryFamilyWithItsDefaults) {
    TempDir out;
    Start();
    UseOutput(out.Path().string());
    struct Case {
        int button;
        const char* suffix;
        const char* container;
    };
    int row = 0;
    for (Case c :
         {Case{ids::kMpeg, "_ntsc-dvd_ac3.mpg", "mpeg"}, Case{ids::kWmv, "_wmv2_wmav2.wmv", "asf"},
          Case{ids::kMov, "_xvid_aac.mov", "mov,mp4,m4a,3gp,3g2,mj2"},
          Case{ids::kSwfFlv, "_swf_mp3.swf", "swf"}, Case{ids::kAvi, "_xvid_mp3.avi", "avi"}}) {
        SCOPED_TRACE(c.suffix);
        SelectFamily(c.button);
        Add({Media("a.avi")});
        Convert();
        EXPECT_TRUE(m_dialog->Entry(row).bConverted);
        const std::string output = out.File(std::string("a") + c.suffix);
        EXPECT_STREQ(m_dialog->Entry(row).job.szOutputPath,
                     (out.Path().string() + "/" + "a" + c.suffix).c_str());
        EXPECT_EQ(ProbeMedia(output).container, c.container);
        ++row;
    }
    EXPECT_EQ(m_prompts.Count("problem"), 0);
}

TEST_F(ConverterWindow, PresetsVolumeAndFamilySwitches) {
    Start();
    SelectFamily(ids::kMpeg);
    EXPECT_EQ(Text(ids::kVideoCodec), "ntsc-dvd");
    EXPECT_EQ(Text(ids::kFrameRate), "29.97");
    EXPECT_EQ(Text(ids::kSampleRate), "48000");
    Get<QComboBox>(ids::kSampleRate)->setCurrentIndex(1);
    auto choose = [&](const char* codec) {
        auto* combo = Get<QComboBox>(ids::kVideoCodec);
        combo->setCurrentIndex(combo->findText(codec));
        emit combo->activated(combo->currentIndex());
    };
    choose("pal-dvd");
    EXPECT_EQ(Text(ids::kFrameSize), "720 X 576");
    choose("mpeg2video");
    EXPECT_EQ(Text(ids::kAudioCodec), "ac3");
    EXPECT_EQ(Text(ids::kSampleRate), "22050");
    EXPECT_EQ(Text(ids::kVideoBitrate), "900");
    EXPECT_EQ(Text(ids::kFrameSize), "320 X 240");
    choose("pal-vcd");
    EXPECT_EQ(Text(ids::kAudioCodec), "mp2");
    EXPECT_EQ(Text(ids::kSampleRate), "44100");

    auto* volume = Get<QSlider>(ids::kVolume);
    volume->setValue(200);
    EXPECT_EQ(Get<QLabel>(ids::kVolumeLabel)->text(), "Vol:78%");
    volume->setSliderDown(true);
    volume->setValue(768);
    volume->setSliderDown(false);
    EXPECT_EQ(Get<QLabel>(ids::kVolumeLabel)->text(), "Vol:300%");

    // Clicking a family again throws every choice away.
    SelectFamily(ids::kMpeg);
    EXPECT_EQ(Text(ids::kVideoCodec), "ntsc-dvd");
    EXPECT_EQ(Text(ids::kFrameSize), "720 X 480");
    EXPECT_EQ(Text(ids::kSampleRate), "48000");
    EXPECT_EQ(volume->value(), 256);
    EXPECT_EQ(Get<QLabel>(ids::kVolumeLabel)->text(), "Vol:100%");
    SelectFamily(ids::kAvi);
    EXPECT_EQ(Text(ids::kFrameRate), "23.97");
    EXPECT_EQ(Text(ids::kSampleRate), "44100");
    EXPECT_EQ(Text(ids::kFrameSize), "320 X 240");
    EXPECT_EQ(m_dialog->TargetFamily(), 1);
    EXPECT_EQ(Get<QComboBox>(ids::kFrameRate)->count(), 8);
}

namespace {

std::vector<std::string> Texts(std::span<const std::string_view> entries) {
    return {entries.begin(), entries.end()};
}

std::vector<std::string> Texts(std::span<const fc::FrameSize> sizes) {
    std::vector<std::string> texts;
    for (const fc::FrameSize& size : sizes)
        texts.emplace_back(size.text);
    return texts;
}

std::vector<std::string> Entries(const QComboBox& combo) {
    std::vector<std::string> entries;
    for (int i = 0; i < combo.count(); ++i)
        entries.push_back(combo.itemText(i).toStdString());
    return entries;
}

constexpr int kPanelLists[] = {ids::kVideoCodec, ids::kFrameRate,    ids::kVideoBitrate,
                               ids::kFrameSize,  ids::kAspect,       ids::kAudioCodec,
                               ids::kChannels,   ids::kAudioBitrate, ids::kSampleRate};

} // namespace

TEST_F(ConverterWindow, TheMp4FamilyShowsItsOwnListsAndAviComesBackAsItWas) {
    Start();
    // Every list's entries and its choice, and the volume.
    const auto panel = [&] {
        std::vector<std::string> view;
        for (int id : kPanelLists) {
            const auto* combo = Get<QComboBox>(id);
            view.push_back(std::to_string(id) + ": " + combo->currentText().toStdString());
            for (const std::string& entry : Entries(*combo))
                view.push_back("  " + entry);
        }
        view.push_back("volume " + std::to_string(Get<QSlider>(ids::kVolume)->value()));
        return view;
    };
    const std::vector<std::string> aviAtStart = panel();

    // The first five families share the rate and size lists: switching
    // among them leaves those lists, and what is chosen in them, alone.
    int refills = 0;
    for (int id : {ids::kFrameRate, ids::kFrameSize})
        QObject::connect(Get<QComboBox>(id)->model(), &QAbstractItemModel::rowsInserted,
                         m_dialog.get(), [&] { ++refills; });
    for (int id : {ids::kMpeg, ids::kWmv, ids::kMov, ids::kSwfFlv, ids::kAvi})
        SelectFamily(id);
    EXPECT_EQ(refills, 0);

    SelectFamily(ids::kMp4);
    EXPECT_GT(refills, 0);
    EXPECT_EQ(m_dialog->TargetFamily(), fc::FamilyMp4);
    EXPECT_TRUE(Get<QRadioButton>(ids::kMp4)->isChecked());
    EXPECT_FALSE(Get<QRadioButton>(ids::kAvi)->isChecked());
    struct Shown {
        int id;
        std::vector<std::string> entries;
        const char* chosen;
    };
    for (const Shown& list : {
             Shown{ids::kVideoCodec, Texts(fc::CodecEntries(fc::ListMp4Video)), "h264"},
             Shown{ids::kAudioCodec, Texts(fc::CodecEntries(fc::ListMp4Audio)), "aac"},
             Shown{ids::kFrameRate, Texts(fc::FrameRatesOf(fc::FamilyMp4)), "Original"},
             Shown{ids::kVideoBitrate, Texts(fc::VideoBitratesOf(fc::FamilyMp4)), "Auto"},
             Shown{ids::kFrameSize, Texts(fc::FrameSizesOf(fc::FamilyMp4)), "Original"},
             Shown{ids::kAspect, Texts(fc::AspectsOf(fc::FamilyMp4)), "Original"},
             Shown{ids::kSampleRate, Texts(fc::SampleRateList), "48000"},
             Shown{ids::kChannels, {"Mono", "Stereo"}, "Stereo"},
             Shown{ids::kAudioBitrate, Texts(fc::AudioBitrateList), "128"},
         }) {
        SCOPED_TRACE(list.id);
        EXPECT_EQ(Entries(*Get<QComboBox>(list.id)), list.entries);
        EXPECT_EQ(Text(list.id).toStdString(), list.chosen);
        EXPECT_TRUE(Get<QWidget>(list.id)->isEnabled());
    }
    // What this family adds to the shared lists, at the ends it belongs.
    EXPECT_EQ(Get<QComboBox>(ids::kFrameRate)->itemText(0), "Original");
    EXPECT_EQ(Get<QComboBox>(ids::kVideoBitrate)->itemText(0), "Auto");
    EXPECT_EQ(Get<QComboBox>(ids::kAspect)->itemText(0), "Original");
    auto* sizes = Get<QComboBox>(ids::kFrameSize);
    EXPECT_EQ(sizes->itemText(sizes->count() - 1), "3840 X 2160");
    EXPECT_EQ(Get<QSlider>(ids::kVolume)->value(), 256);
    EXPECT_EQ(Get<QLabel>(ids::kVolumeLabel)->text(), "Vol:100%");

    // Choices made here (VP9 brings Opus; a 4K size) go with the family.
    auto* codec = Get<QComboBox>(ids::kVideoCodec);
    codec->setCurrentIndex(codec->findText("vp9"));
    emit codec->activated(codec->currentIndex());
    EXPECT_EQ(Text(ids::kAudioCodec), "opus");
    sizes->setCurrentIndex(sizes->count() - 1);

    SelectFamily(ids::kAvi);
    EXPECT_EQ(m_dialog->TargetFamily(), fc::FamilyAvi);
    EXPECT_EQ(panel(), aviAtStart);
    EXPECT_EQ(Entries(*Get<QComboBox>(ids::kFrameRate)), Texts(fc::FrameRatesOf(fc::FamilyAvi)));
    EXPECT_EQ(Entries(*Get<QComboBox>(ids::kFrameSize)), Texts(fc::FrameSizesOf(fc::FamilyAvi)));
}

TEST_F(ConverterWindow, StopMidFileMarksTheRowAndCompletes) {
    TempDir out;
    TempDir media;
    StartSlowConversion(media, out);
    EXPECT_FALSE(Get<QWidget>(ids::kExit)->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return Percent(0) >= 3; }, 120));

    // Neither Enter nor Escape may end the window under a running batch.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(m_dialog.get(), &enter);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(m_dialog.get(), &escape);
    EXPECT_TRUE(m_dialog->IsBatchRunning());

    QPixmap during = m_dialog->grab();
    during.save(QVC_SCREENSHOT_FOLDER "converter-converting.png");

    Get<QPushButton>(ids::kStop)->click();
    ASSERT_TRUE(WaitFor([&] { return !m_dialog->IsBatchRunning(); }, 60));
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_dialog->Entry(0).bConverted);
    const MediaFacts facts = ProbeMedia(m_dialog->Entry(0).job.szOutputPath);
    ASSERT_TRUE(facts.opened);
    EXPECT_LT(facts.duration, 25);
    EXPECT_EQ(m_prompts.Messages(), std::vector<QString>{" Media file has been generated."});
    EXPECT_EQ(m_desktop.opened.size(), 1u);
    EXPECT_EQ(m_prompts.Count("problem"), 0);
    EXPECT_TRUE(Get<QWidget>(ids::kExit)->isEnabled());
}

TEST_F(ConverterWindow, StopEndsAHungEncoderAndFreesTheWindow) {
    TempDir out;
    TempDir media;
    const std::string tracePath = GetProgramFolder() + "trace";
    std::error_code ignored;
    std::filesystem::remove(tracePath, ignored);
    StartSlowConversion(media, out);
    ASSERT_TRUE(
        WaitFor([&] { return Percent(0) >= 1 && !DescendantsNamed("ffmpeg").empty(); }, 60));
    const std::vector<int> ffmpeg = DescendantsNamed("ffmpeg");
    ASSERT_EQ(ffmpeg.size(), 1u);
    // As a stuck network mount or driver leaves it: it reads no quit key.
    ASSERT_EQ(kill(ffmpeg[0], SIGSTOP), 0);

    const auto stopAt = std::chrono::steady_clock::now();
    Get<QPushButton>(ids::kStop)->click();
    const bool ended = WaitFor([&] { return !m_dialog->IsBatchRunning(); }, 9);
    const auto took = std::chrono::steady_clock::now() - stopAt;
    if (!ended)
        kill(ffmpeg[0], SIGKILL); // let the test end at all
    ASSERT_TRUE(ended);
    QCoreApplication::processEvents();
    EXPECT_LT(took, std::chrono::seconds(8));

    // The window is usable again, and nothing of the encoder is left.
    EXPECT_TRUE(Get<QWidget>(ids::kConvert)->isEnabled());
    EXPECT_TRUE(Get<QWidget>(ids::kExit)->isEnabled());
    EXPECT_TRUE(DescendantProcesses().empty());
    EXPECT_TRUE(WaitFor([&] { return ProcessEnded(ffmpeg[0]); }, 2));
    // A file cut off by a kill is no finished file, and a stopped batch
    // reports nothing.
    EXPECT_FALSE(m_dialog->Entry(0).bConverted);
    EXPECT_EQ(m_prompts.Count("problem"), 0);
    EXPECT_TRUE(m_prompts.Messages().empty());
    EXPECT_NE(ReadFile(tracePath).find(EncoderProcess::kTerminatedTrace), std::string::npos);
}

TEST_F(ConverterWindow, RelativeOutputFolderBelongsToTheProgramFolder) {
    const std::string folder = GetProgramFolder();
    const std::string relative = "relative-out";
    std::error_code ignored;
    std::filesystem::remove_all(folder + relative, ignored);
    std::filesystem::create_directory(folder + relative);
    WriteFile(folder + "config.ini", "[Config]\nOutput=" + relative + "\n");
    // Started from somewhere else, the folder must not move with it.
    TempDir elsewhere;
    const auto startedIn = std::filesystem::current_path();
    std::filesystem::current_path(elsewhere.Path());
    Start();
    EXPECT_EQ(m_dialog->OutputDir().toStdString(), folder + relative);
    Add({Media("a.avi")});
    Convert();
    std::filesystem::current_path(startedIn);

    EXPECT_TRUE(m_dialog->Entry(0).bConverted);
    EXPECT_EQ(std::string(m_dialog->Entry(0).job.szOutputPath).rfind(folder + relative + "/", 0),
              0u);
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.Path()));
    ASSERT_EQ(m_desktop.opened.size(), 1u);
    EXPECT_EQ(m_desktop.opened[0].scheme(), "file");
    EXPECT_EQ(QDir::cleanPath(m_desktop.opened[0].toLocalFile()).toStdString(), folder + relative);
    m_dialog.reset();
    std::filesystem::remove_all(folder + relative, ignored);
}

TEST_F(ConverterWindow, BatchFailures) {
    RecordingSink sink;
    TempDir out;
    TempDir media;
    Start();
    UseOutput(out.File("gone"));
    std::filesystem::create_directory(out.File("gone"));
    UseOutput(out.File("gone"));
    std::filesystem::remove(out.File("gone"));
    Add({Media("a.avi")});
    Convert();
    EXPECT_EQ(m_prompts.Shown().back().text, "Destination Folder not exist!!!");
    EXPECT_EQ(m_prompts.Shown().back().caption, "Quorvel Video Converter");
    for (int id : {ids::kAdd, ids::kRemove, ids::kConvert, ids::kExit, ids::kBrowse, ids::kAvi,
                   ids::kVideoCodec, ids::kVolume})
        EXPECT_TRUE(Get<QWidget>(id)->isEnabled()) << id;

    // An input that vanished after it was added.
    UseOutput(out.Path().string());
    std::filesystem::copy_file(Media("a.avi").toStdString(), media.File("vanishing.avi"));
    m_dialog->Files().Clear();
    Add({QString::fromStdString(media.File("vanishing.avi"))});
    std::filesystem::remove(media.File("vanishing.avi"));
    m_prompts.Clear();
    Convert();
    EXPECT_EQ(m_prompts.Messages(),
              std::vector<QString>{
                  " There is a internal error !Please restart the apllication to try again! "});
    EXPECT_EQ(sink.Texts().back(),
              "Module ID:16711681 Can not find file :" + media.File("vanishing.avi"));

    // An input that turned into garbage: the encoder fails.
    m_dialog->Files().Clear();
    std::filesystem::copy_file(Media("a.avi").toStdString(), media.File("spoilt.avi"));
    Add({QString::fromStdString(media.File("spoilt.avi"))});
    WriteFile(media.File("spoilt.avi"), std::string(5000, 'x'));
    m_prompts.Clear();
    Convert();
    EXPECT_EQ(m_prompts.Count("problem"), 1);
    EXPECT_EQ(m_prompts.Count("message"), 0);
    EXPECT_FALSE(m_dialog->Entry(0).bConverted);
    EXPECT_EQ(sink.Texts().back(),
              "Module ID:ff0001 123Can not convert file :" + out.File("spoilt_xvid_mp3.avi"));
}

TEST_F(ConverterWindow, ScreenshotAfterStartUp) {
    Start();
    Add({Media("a.avi"), Media("b.mp4")});
    const QPixmap shot = m_dialog->grab();
    EXPECT_TRUE(shot.save(QVC_SCREENSHOT_FOLDER "converter-startup.png"));
    // The picture is the whole window: its 389 x 284 dialog units.
    const QSize expected = DialogUnits(m_dialog->font()).ToPixels(389, 284);
    EXPECT_NEAR(shot.width(), expected.width(), 3);
    EXPECT_NEAR(shot.height(), expected.height(), 3);
}

TEST_F(ConverterWindow, HelpAboutAndHiding) {
    Start();
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QCoreApplication::sendEvent(m_dialog.get(), &f1);
    Get<QPushButton>(ids::kHelp)->click();
    ASSERT_EQ(m_desktop.opened.size(), 2u);
    EXPECT_EQ(m_desktop.opened[0], m_desktop.opened[1]);
    EXPECT_EQ(m_desktop.opened[0].toLocalFile(),
              QString::fromStdString(GetProgramFolder()) + "quorvelvidoeconverter.html");

    Get<QPushButton>(ids::kAbout)->click();
    EXPECT_EQ(m_prompts.Count("about"), 1);

    // Closing from the title bar keeps the program: hidden in the tray, or
    // minimised where the desktop has no tray to come back from.
    m_dialog->show();
    m_dialog->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_dialog->isHidden() || m_dialog->isMinimized());
    EXPECT_EQ(m_dialog->result(), 0);
}

TEST_F(ConverterWindow, ShutdownInsteadOfTheCompletionMessage) {
    TempDir out;
    Start();
    UseOutput(out.Path().string());
    Get<QCheckBox>(ids::kShutdown)->setChecked(true);

    // A refused power-off leaves the window usable.
    m_prompts.powerOffAccepted = false;
    Add({Media("a.avi")});
    Convert();
    EXPECT_EQ(m_prompts.powerOffs, 1);
    EXPECT_TRUE(Get<QWidget>(ids::kConvert)->isEnabled());

    // An accepted one ends the batch without a message, the folder or the
    // controls coming back: the machine is going down.
    m_prompts.powerOffAccepted = true;
    Add({Media("c.avi")});
    Convert();
    EXPECT_EQ(m_prompts.powerOffs, 2);
    EXPECT_TRUE(m_prompts.Messages().empty());
    EXPECT_TRUE(m_desktop.opened.empty());
    EXPECT_TRUE(m_dialog->Entry(1).bConverted);
    EXPECT_FALSE(Get<QWidget>(ids::kConvert)->isEnabled());
}

TEST_F(ConverterWindow, ClosingDuringABatchLeavesNoEncoderBehind) {
    TempDir out;
    TempDir media;
    StartSlowConversion(media, out);
    ASSERT_TRUE(WaitFor([&] { return Percent(0) >= 1 && !DescendantProcesses().empty(); }, 60));
    m_dialog.reset(); // the way a log-out ends the program
    EXPECT_TRUE(DescendantProcesses().empty());
}

TEST_F(ConverterWindow, AnEarlyStopEndsTheFileAtOnce) {
    TempDir media;
    ASSERT_TRUE(MakeVideo(media.File("long.avi"), 60, 320, 240, "-c:v mpeg4 -c:a mp3"));
    struct Case {
        const char* name;
        bool waitForEncoder; // click once ave runs, else in the same moment as Convert
        int clicks;
    };
    const Case cases[] = {
        {"with Convert", false, 1},
        {"with Convert, clicked three times", false, 3},
        {"while the encoder starts", true, 1},
        {"while the encoder starts, clicked three times", true, 3},
    };
    Start();
    ChooseMovH264();
    Get<QComboBox>(ids::kFrameSize)->setCurrentIndex(20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir out;
        UseOutput(out.Path().string());
        m_dialog->Files().Clear();
        Add({QString::fromStdString(media.File("long.avi"))});
        m_prompts.Clear();
        Get<QPushButton>(ids::kConvert)->click();
        if (c.waitForEncoder) {
            ASSERT_TRUE(WaitFor([] { return !DescendantProcesses().empty(); }, 30));
            EXPECT_LT(Percent(0), 1); // no progress yet: the encoder is only starting
        }
        const auto stopped = std::chrono::steady_clock::now();
        for (int i = 0; i < c.clicks; ++i)
            Get<QPushButton>(ids::kStop)->click();
        ASSERT_TRUE(WaitFor([&] { return !m_dialog->IsBatchRunning(); }, 120));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count();
        std::printf("[ measured ] %s: batch over %.2f s after Stop\n", c.name, seconds);
        // The whole minute takes far longer than this to encode.
        EXPECT_LT(seconds, 10);
        const std::string output = m_dialog->Entry(0).job.szOutputPath;
        const MediaFacts facts = ProbeMedia(output);
        if (facts.opened) {
            EXPECT_LT(facts.duration, 5) << output;
        }
        EXPECT_EQ(m_prompts.Count("problem"), 0);
        EXPECT_TRUE(DescendantProcesses().empty());
        EXPECT_TRUE(Get<QWidget>(ids::kConvert)->isEnabled());
    }
}

TEST_F(ConverterWindow, AFifoOrAFolderGetsANoticeAndTheWindowKeepsWorking) {
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.File("pipe.avi").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.File("folder.mp4"));
    // Should the window block on the FIFO after all, a writer comes along
    // later so the test ends (and fails) instead of hanging.
    struct Rescuer {
        std::atomic<bool> done{false};
        std::thread thread;
        ~Rescuer() {
            done.store(true);
            thread.join();
        }
    } rescuer;
    rescuer.thread = std::thread([&] {
        for (int i = 0; !rescuer.done.load(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (i < 120)
                continue;
            const int fd = ::open(dir.File("pipe.avi").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        }
    });
    Start();
    struct Case {
        const char* name;
        const char* file;
    };
    for (Case c : {Case{"a FIFO", "pipe.avi"}, Case{"a folder", "folder.mp4"}}) {
        SCOPED_TRACE(c.name);
        m_prompts.Clear();
        // The interface thread's timer must never stand still for long.
        QTimer ticker;
        auto last = std::chrono::steady_clock::now();
        double longestGap = 0;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const auto now = std::chrono::steady_clock::now();
            longestGap = std::max(longestGap, std::chrono::duration<double>(now - last).count());
            last = now;
        });
        ticker.start(10);
        QTimer::singleShot(0, m_dialog.get(), [&] {
            Add({QString::fromStdString(dir.File(c.file)), Media("a.avi")});
        });
        ASSERT_TRUE(WaitFor([&] { return !m_prompts.Shown().empty(); }, 30));
        WaitFor([] { return false; }, 1); // the timer runs on for a moment
        std::printf("[ measured ] %s: the interface thread stood still %.3f s at most\n", c.name,
                    longestGap);
        EXPECT_LT(longestGap, 1.0);
        const auto messages = m_prompts.Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].startsWith("Only regular files can be converted"))
            << messages[0].toStdString();
        EXPECT_TRUE(messages[0].endsWith(c.file));
        // The box the user sees, as the program's prompts build it.
        QMessageBox box(QMessageBox::Information, "Info", messages[0], QMessageBox::Ok);
        box.grab().save(QVC_SCREENSHOT_FOLDER + QString("special-file-notice-%1.png").arg(c.file));
        EXPECT_EQ(m_prompts.Count("codec"), 0);
        // The next file of the same selection is still added.
        EXPECT_EQ(m_dialog->List().GetCellText(m_dialog->List().GetRowCount() - 1, 1),
                  " " + Media("a.avi"));
    }
}

namespace {
int OpenDescriptors() {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}
} // namespace

TEST_F(ConverterWindow, OpeningTheOutputFolderWithoutADesktopOpenerLeaksNothing) {
    struct Case {
        const char* name;
        const char* xdgMime; // a stand-in script on PATH, or none
    };
    const Case cases[] = {
        {"no desktop tools at all", nullptr},
        {"xdg-mime that knows no browser", "#!/bin/sh\nexit 0\n"},
        {"xdg-mime that fails", "#!/bin/sh\nexit 3\n"},
    };
    ScopedDesktopOpener real(RealDesktopOpener());
    Start();
    const std::string saved = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
#if defined(__SANITIZE_THREAD__)
        // ThreadSanitizer ends a program whose threads outlive a fork, and
        // QProcess forks from the window's thread pool.
        if (c.xdgMime != nullptr) {
            std::printf("[ skipped  ] %s: QProcess under ThreadSanitizer\n", c.name);
            continue;
        }
#endif
        // A PATH with ffmpeg and at most xdg-mime: no xdg-open, no browser.
        TempDir bin;
        std::filesystem::create_symlink("/usr/bin/ffmpeg", bin.File("ffmpeg"));
        if (c.xdgMime != nullptr) {
            WriteFile(bin.File("xdg-mime"), c.xdgMime);
            std::filesystem::permissions(bin.File("xdg-mime"), std::filesystem::perms::owner_all);
        }
        setenv("PATH", bin.Path().c_str(), 1);
        TempDir out;
        UseOutput(out.Path().string());
        ASSERT_TRUE(Get<QCheckBox>(ids::kOpenFolder)->isChecked());
        m_prompts.Clear();
        std::vector<int> counts;
        for (int batch = 0; batch < 6; ++batch) {
            m_dialog->Files().Clear();
            Add({Media("a.avi")});
            Convert();
            QCoreApplication::processEvents();
            counts.push_back(OpenDescriptors());
        }
        setenv("PATH", saved.c_str(), 1);
        EXPECT_EQ(m_prompts.Count("problem"), 0);
        EXPECT_EQ(m_prompts.Count("message"), 6);
        // The first batch may open what lives for the program's life; the
        // next five open nothing that stays.
        for (std::size_t i = 1; i < counts.size(); ++i)
            EXPECT_EQ(counts[i], counts[0]) << "after batch " << i + 1;
        EXPECT_TRUE(ChildProcesses().empty());
    }
}

TEST_F(ConverterWindow, LinksPlantedInTheProgramFolderAreNotFollowed) {
    using std::filesystem::perms;
    TempDir users;
    const std::string folder = GetProgramFolder();
    struct Case {
        const char* link;
        bool replaced; // the program's own file takes the name; else the link stays
    };
    const Case cases[] = {
        {"trace", true}, {"config.ini", true}, {"config.ini.new", false}, {"edit.avs", false}};
    TraceClose();
    for (const Case& c : cases) {
        WriteFile(users.File(c.link), "the user's own text");
        std::filesystem::remove(folder + c.link);
        std::filesystem::create_symlink(users.File(c.link), folder + c.link);
    }
    TempDir out;
    Start();
    UseOutput(out.Path().string());
    Add({Media("b.mp4")}); // fed through the script
    Convert();
    EXPECT_TRUE(m_dialog->Entry(0).bConverted);
    m_dialog.reset(); // writes the settings
    TraceClose();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        const std::string path = folder + c.link;
        EXPECT_EQ(ReadFile(users.File(c.link)), "the user's own text");
        EXPECT_EQ(std::filesystem::is_symlink(path), !c.replaced);
        if (c.replaced) {
            EXPECT_EQ(std::filesystem::status(path).permissions(),
                      perms::owner_read | perms::owner_write);
        }
        // The program's own texts went to its own files.
        if (std::string(c.link) == "trace") {
            EXPECT_NE(ReadFile(path).find(" -i "), std::string::npos);
        }
        if (std::string(c.link) == "config.ini") {
            EXPECT_NE(ReadFile(path).find("Output=" + out.Path().string()), std::string::npos);
        }
        std::filesystem::remove(path);
    }
    std::filesystem::remove(folder + "config.ini");
}

// While a batch runs, the Status cell's tip tells speed and time left, the
// window's title the percentage; both go once the batch is over, and a user
// who is not looking at the window is told how the batch ended.
TEST_F(ConverterWindow, ABatchShowsSpeedAndTimeLeftAndTellsAnAbsentUser) {
    TempDir media;
    TempDir out;
    ASSERT_TRUE(MakeVideo(media.File("first.avi"), 12, 320, 240, "-c:v mpeg4 -c:a mp3"));
    ASSERT_TRUE(MakeVideo(media.File("second.avi"), 40, 320, 240, "-c:v mpeg4 -c:a mp3"));
    Start();
    UseOutput(out.Path().string());
    ChooseMovH264();
    Add({QString::fromStdString(media.File("first.avi")),
         QString::fromStdString(media.File("second.avi"))});
    Get<QPushButton>(ids::kConvert)->click();

    const QRegularExpression title("^\\d+ % — Quorvel Video Converter$");
    const QRegularExpression full(
        "^\\d+ % · \\d+\\.\\d× · \\d+:\\d\\d left( · batch \\d+:\\d\\d left)?$");
    bool titleSeen = false;
    bool firstRowToldBatch = false;
    QString firstRowTip;
    QString lastRowTip;
    ASSERT_TRUE(WaitFor(
        [&] {
            titleSeen = titleSeen || title.match(m_dialog->windowTitle()).hasMatch();
            for (int row : {0, 1}) {
                const auto cell = m_dialog->List().GetCellData(row, 3);
                const QString tip = cell ? cell->toolTip : QString();
                EXPECT_TRUE(tip.isEmpty() || tip.contains(QRegularExpression("^\\d+ %")))
                    << tip.toStdString();
                QString& kept = row == 0 ? firstRowTip : lastRowTip;
                if (full.match(tip).hasMatch())
                    kept = tip;
                firstRowToldBatch = firstRowToldBatch || (row == 0 && full.match(tip).hasMatch() &&
                                                          tip.contains(" · batch "));
            }
            if (!lastRowTip.isEmpty() && !m_dialog->IsBatchRunning())
                return true;
            if (firstRowTip.contains(" · batch ") &&
                m_dialog->List().GetCellData(0, 3)->toolTip == firstRowTip) {
                // A picture of the tip as the user sees it over the cell.
                QToolTip::showText(QPoint(200, 60), firstRowTip);
                QCoreApplication::processEvents();
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->inherits("QTipLabel") && w->isVisible()) {
                        QPixmap shot = m_dialog->grab();
                        QPainter painter(&shot);
                        const QRect cellRect =
                            m_dialog->List().visualRect(m_dialog->List().model()->index(0, 3));
                        const QPoint at = m_dialog->List().viewport()->mapTo(
                            m_dialog.get(), cellRect.bottomLeft() + QPoint(10, 4));
                        const QPixmap tipShot = w->grab();
                        painter.drawPixmap(
                            QPoint(std::min(at.x(), shot.width() - tipShot.width() - 4), at.y()),
                            tipShot);
                        painter.end();
                        shot.save(QVC_SCREENSHOT_FOLDER "converter-status-tip.png");
                    }
                QToolTip::hideText();
            }
            return !m_dialog->IsBatchRunning();
        },
        240));
    QCoreApplication::processEvents();

    EXPECT_TRUE(titleSeen);
    // The first file was followed by another, so its tip also told the batch's time.
    EXPECT_TRUE(firstRowToldBatch) << firstRowTip.toStdString();
    EXPECT_FALSE(lastRowTip.contains("batch")) << lastRowTip.toStdString();
    EXPECT_EQ(m_dialog->windowTitle(), "Quorvel Video Converter");
    for (int row : {0, 1})
        EXPECT_TRUE(m_dialog->List().GetCellData(row, 3)->toolTip.isEmpty()) << row;
    EXPECT_EQ(Percent(1), 100);
    // The window was never shown, as when it waits in the tray.
    EXPECT_EQ(m_prompts.Notifications(), std::vector<QString>{"2 files converted."});
}

TEST(ProgressHints, TheTipSaysOnlyWhatIsKnown) {
    EXPECT_EQ(CProgressHints::TipText(0, 0, -1, -1), "0 %");
    EXPECT_EQ(CProgressHints::TipText(10, 2, 45, 70), "10 % · 2.0× · 0:45 left · batch 1:10 left");
    // The last file: the batch's time would say nothing more.
    EXPECT_EQ(CProgressHints::TipText(10, 2, 45, 45.5), "10 % · 2.0× · 0:45 left");
    EXPECT_EQ(CProgressHints::TipText(100, 2, 0, 0), "100 % · 2.0× · 0:00 left");
}
