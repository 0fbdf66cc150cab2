#pragma once

#include "AppPrompts.h"
#include "BatchRules.h"
#include "MediaEntry.h"
#include "PelcorMediaCntl.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <thread>

enum class ProbeOutcome;

class CBatchView;
class CConversionBatch;
class CProgressHints;
class CDialogLayout;
class CImageButton;
class CXListCtrl;
class CSettingsPanel;
class QCheckBox;
class QLineEdit;
class QMimeData;
class QRadioButton;
class QSystemTrayIcon;
class QTimer;

inline constexpr char kAboutMenuText[] = "Quorvel Video Convert(&A)...";

// The converter's main window: builds the window, keeps the media list and
// hands the settings panel and the conversion batch to objects of their own.
class CConverterDlg : public QDialog {
    Q_OBJECT
public:
    // prompts must outlive the window.
    explicit CConverterDlg(IAppPrompts& prompts, QWidget* parent = nullptr);
    // Stops a running batch, releases the engine and saves the output folder.
    ~CConverterDlg() override;

    // Handlers of the window's buttons and lists.
    void OnAddFiles();
    // Adds files the way Add does once they are chosen: probed one by one,
    // in order, with Add's notices and limits. The file dialog, the command
    // line and files dropped on the list all come through here.
    void AddFiles(const QStringList& files);
    // Adds files given from outside (the command line) as soon as the window
    // has started up and Add is usable.
    void AddFilesWhenReady(const QStringList& files);
    // The local files of a drop, in order; empty when it holds none.
    static QStringList DroppedFiles(const QMimeData* data);
    void OnRemoveFile();
    void OnConvert();
    void OnStop();
    void OnBrowseOutputDir();
    void OnFamilyClicked(int family);
    void OnVideoCodecChange(int index);
    void OnVolumeRelease();
    void OnHelp();
    void OnAbout();

    // The three groups of controls that are switched together, on the
    // interface thread: the settings panel; Add, Remove, Convert and the
    // families with it; Browse and EXIT with all of those.
    void EnableSettingsControls(bool on);
    void EnablePanelControls(bool on);
    void EnableBatchControls(bool on);

    // Runs on the conversion thread.
    void RunConversionBatch();
    int RunBatch();
    // Runs on the panel thread at start-up.
    int PanelInitThreadProc();

    // Ends the window the way EXIT does, also during a batch: for a log-out or
    // a request to end the program. The batch is stopped (its file finished),
    // skips its completion actions, and open message boxes are closed.
    void EndSession();
    // Writes the output folder shown now to the settings file.
    void SaveSettings();

    // Stops a running batch and waits for it (and for the panel thread) with
    // the event loop running, so the worker can finish what it shows.
    void StopAndWaitForWorkers();
    bool IsBatchRunning() const;
    bool IsPanelReady() const { return m_panelReady.load() != 0; }
    // True from the moment files are chosen until the last of them is in the
    // list (or adding stopped).
    bool IsAdding() const { return m_adding; }

    // What tests and the tray need to see.
    CXListCtrl& List() const { return *m_listCtrl; }
    QWidget* Control(int id) const;
    const MediaEntry& Entry(int row) const { return m_entries[row]; }
    int TargetFamily() const { return m_nTargetFamily; }
    QString OutputDir() const { return m_strOutputDir; }
    QString TrayTip() const;
    bool EngineReady() const { return m_engineReady; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The worker threads reach the window's insides through it alone.
    friend class CBatchView;

    void BuildWindow();
    void StartUp();
    void CreateColumns();
    void FitColumns();
    void HideToTray();
    bool CanHide() const;
    void HideInTray();
    void ClearEntries();
    void AddPendingFiles();

    IAppPrompts& m_prompts;
    std::unique_ptr<CBatchView> m_view;
    MediaEntry m_entries[kMaxMediaEntries];
    int m_nTargetFamily = 1;
    QString m_strOutputDir;

    CDialogLayout* m_layout = nullptr;
    CXListCtrl* m_listCtrl = nullptr;
    QWidget* m_listViewport = nullptr; // where drops land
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
    std::unique_ptr<CSettingsPanel> m_panel;
    QCheckBox* m_shutdownBox = nullptr;
    QCheckBox* m_openFolderBox = nullptr;
    QSystemTrayIcon* m_tray = nullptr;
    QTimer* m_trayWatch = nullptr; // runs while the window is hidden in the tray
    QString m_trayTip;
    // Files from the command line that wait for the start-up to end.
    QStringList m_pendingFiles;
    // The files of the drag over the list, as it offered them on entering.
    QStringList m_draggedFiles;

    CPelcorMediaCntl m_mediaCntl;
    bool m_engineReady = false;
    std::atomic<int> m_panelReady{0};
    std::thread m_panelThread;
    std::unique_ptr<CConversionBatch> m_batch;
    // Speed and time left of the running batch, on the list and in the title.
    std::unique_ptr<CProgressHints> m_hints;
    bool m_closing = false;

    // Adding files: each is probed on its own short-lived thread, one after
    // another, and its row is made on the interface thread when the answer
    // comes back.
    void AddNextFile();
    void OnFileProbed(const QString& path, ProbeOutcome outcome, const ConvertJob& job);
    void EndAdding();
    std::thread m_probeThread;
    QStringList m_filesToAdd;
    bool m_adding = false;
    QPointer<QWidget> m_focusBeforeAdding;
    bool m_addWasEnabled = false;
    bool m_removeWasEnabled = false;
    bool m_convertWasEnabled = false;
    bool m_columnsFitted = false;
};
