#pragma once

// A suite of window tests that drive the converter's window as a user does:
// start it, pick the output folder, add files, choose a family, convert.

#include "ConverterDlg.h"
#include "ConverterIds.h"
#include "MediaSuite.h"
#include "XListCtrl.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QRadioButton>

#include <memory>

class WindowSuite : public MediaSuite {
protected:
    void TearDown() override {
        m_dialog.reset();
        EXPECT_TRUE(ChildProcesses().empty());
    }

    void Start() {
        m_dialog = std::make_unique<CConverterDlg>(m_prompts);
        ASSERT_TRUE(WaitFor([&] { return m_dialog->IsPanelReady(); }));
        QCoreApplication::processEvents();
    }
    template <class T> T* Get(int id) { return qobject_cast<T*>(m_dialog->Control(id)); }
    QString Text(int id) { return Get<QComboBox>(id)->currentText(); }
    // Files are probed off the interface thread; this waits until the last
    // of them is in the list.
    void Add(const QStringList& files) {
        m_prompts.files = files;
        m_dialog->OnAddFiles();
        ASSERT_TRUE(WaitFor([&] { return !m_dialog->IsAdding(); }));
        QCoreApplication::processEvents();
    }
    void UseOutput(const std::string& folder) {
        m_prompts.folder = QString::fromStdString(folder);
        Get<QPushButton>(ConverterIds::kBrowse)->click();
    }
    void Convert() {
        Get<QPushButton>(ConverterIds::kConvert)->click();
        ASSERT_TRUE(WaitFor([&] { return !m_dialog->IsBatchRunning(); }, 240));
        QCoreApplication::processEvents();
    }
    int Percent(int row) {
        const auto data = m_dialog->List().GetCellData(row, 3);
        return data && data->showProgress ? data->percent : -1;
    }
    void SelectFamily(int id) { Get<QRadioButton>(id)->click(); }
    // The MOV family with H.264, chosen as a user does.
    void ChooseMovH264() {
        SelectFamily(ConverterIds::kMov);
        auto* codec = Get<QComboBox>(ConverterIds::kVideoCodec);
        codec->setCurrentIndex(codec->findText("h264"));
        emit codec->activated(codec->currentIndex());
    }
    // A 30-second clip to H.264 at 1920 x 1080: slow enough to be stopped or
    // interrupted halfway.
    void StartSlowConversion(const TempDir& media, const TempDir& out) {
        ASSERT_TRUE(MakeVideo(media.File("long.avi"), 30, 320, 240, "-c:v mpeg4 -c:a mp3"));
        Start();
        UseOutput(out.Path().string());
        ChooseMovH264();
        Get<QComboBox>(ConverterIds::kFrameSize)->setCurrentIndex(20);
        Add({QString::fromStdString(media.File("long.avi"))});
        Get<QPushButton>(ConverterIds::kConvert)->click();
    }

    RecordingPrompts m_prompts;
    RecordingDesktop m_desktop;
    std::unique_ptr<CConverterDlg> m_dialog;
};
