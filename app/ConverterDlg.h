#pragma once

#include "AppPrompts.h"
#include "BatchRules.h"
#include "GuiCallQueue.h"
#include "MediaEntry.h"
#include "PelcorMediaCntl.h"

#include <QDialog>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>

class CDialogLayout;
class CImageButton;
class CXListCtrl;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;
class QSystemTrayIcon;

inline constexpr char kAboutMenuText[] = "Quorvel Video Convert(&A)...";

// The converter's main window: the media list, the output settings panel and
// the conversion batch.
class CConverterDlg : public QDialog, public IConversionBatch {
    Q_OBJECT
public:
    // prompts must outlive the window.
    explicit CConverterDlg(IAppPrompts& prompts, QWidget* parent = nullptr);
    // Stops a running batch, releases the engine and saves the output folder.
    ~CConverterDlg() override;

    // Handlers of the window's buttons and lists.
    void OnAddFiles();
    void OnRemoveFile();
    void OnConvert();
    void OnStop();
    void OnBrowseOutputDir();
    void OnFamilyClicked(int family);
    void OnVideoCodecChange(int index);
    void OnVolumeRelease();
    void OnHelp();
    void OnAbout();

    // The three groups of controls that are switched together.
    void EnableSettingsControls(bool on);
    void EnablePanelControls(bool on);
    void EnableBatchControls(bool on);

    // Runs on the conversion thread.
    void RunConversionBatch() override;
    int RunBatch();
    // Runs on the panel thread at start-up.
    int PanelInitThreadProc();

    // Stops a running batch and waits for it (and for the panel thread) with
    // the event loop running, so the worker can finish what it shows.
    void StopAndWaitForWorkers();
    bool IsBatchRunning() const;
    bool IsPanelReady() const { return m_panelReady.load() != 0; }

    // What tests and the tray need to see.
    CXListCtrl& List() const { return *m_listCtrl; }
    QWidget* Control(int id) const;
    const MediaEntry& Entry(int row) const { return m_entries[row]; }
    int TargetFamily() const { return m_nTargetFamily; }
    QString OutputDir() const { return m_strOutputDir; }
    QString TrayTip() const;
    bool EngineReady() const { return m_engineReady; }

    // Runs work on the window's thread for the batch and panel threads.
    template <class Work> auto OnGui(Work&& work) {
        return m_guiCalls->Call(std::forward<Work>(work));
    }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void done(int result) override;

private:
    class EngineShell;

    void BuildWindow();
    void StartUp();
    void CreateColumns();
    void FitColumns();
    void FillPanel(int family);
    void ApplyFamilyDefaults(int family);
    void SetVolumeLabel(int position);
    PanelSelection ReadPanel() const;
    void EndBatch();
    int FailBatch(const QString& text, const QString& caption);
    void ShowMessageFromAnyThread(const QString& text, const QString& caption, MessageIcon icon);
    void ShowProblemReportFromAnyThread();
    void HideToTray();
    bool CanHide() const;
    void ClearEntries();

    IAppPrompts& m_prompts;
    GuiCallQueue* m_guiCalls;
    std::unique_ptr<EngineShell> m_shell;

    // Written by Stop on the interface thread, read by the batch.
    std::atomic<int> m_bStopRequested{0};
    std::atomic<int> m_bConverting{0};
    MediaEntry m_entries[kMaxMediaEntries];
    int m_nTargetFamily = 1;
    QString m_strOutputDir;

    CDialogLayout* m_layout = nullptr;
    CXListCtrl* m_listCtrl = nullptr;
    CImageButton* m_add = nullptr;
    CImageButton* m_remove = nullptr;
    CImageButton* m_convert = nullptr;
    CImageButton* m_stop = nullptr;
    CImageButton* m_browse = nullptr;
    CImageButton* m_help = nullptr;
    CImageButton* m_aboutButton = nullptr;
    CImageButton* m_exit = nullptr;
    QLineEdit* m_outputEdit = nullptr;
    QRadioButton* m_familyButtons[5] = {};
    QComboBox* m_videoCodec = nullptr;
    QComboBox* m_frameRate = nullptr;
    QComboBox* m_videoBitrate = nullptr;
    QComboBox* m_frameSize = nullptr;
    QComboBox* m_aspect = nullptr;
    QComboBox* m_audioCodec = nullptr;
    QComboBox* m_channels = nullptr;
    QComboBox* m_audioBitrate = nullptr;
    QComboBox* m_sampleRate = nullptr;
    QLabel* m_volumeLabel = nullptr;
    QSlider* m_volume = nullptr;
    QCheckBox* m_shutdownBox = nullptr;
    QCheckBox* m_openFolderBox = nullptr;
    QSystemTrayIcon* m_tray = nullptr;
    QString m_trayTip;

    CPelcorMediaCntl m_mediaCntl;
    bool m_engineReady = false;
    std::atomic<int> m_panelReady{0};
    std::thread m_panelThread;
    std::atomic<bool> m_batchRunning{false};
    std::thread m_batchThread;
    bool m_closing = false;
    bool m_columnsFitted = false;
};
