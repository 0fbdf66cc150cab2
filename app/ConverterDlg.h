#pragma once

#include "AppPrompts.h"
#include "FormatCatalogue.h"
#include "MediaEntry.h"
#include "PelcorMediaCntl.h"
#include "batch/BatchRunner.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <thread>

class CBatchPresenter;
class CDialogLayout;
class CFileAdder;
class CImageButton;
class CMediaFiles;
class CProgressHints;
class CSettingsPanel;
class CTrayPresence;
class CXListCtrl;
class QCheckBox;
class QLineEdit;
class QRadioButton;

inline constexpr char kAboutMenuText[] = "Quorvel Video Convert(&A)...";

// The converter's main window: builds and wires the controls, and hands the
// listed files, adding, the settings panel, the tray and the running batch to
// objects of their own.
class CConverterDlg : public QDialog {
    Q_OBJECT
public:
    // prompts must outlive the window.
    explicit CConverterDlg(IAppPrompts& prompts, QWidget* parent = nullptr);
    // Stops a running batch, releases the engine and saves the output folder.
    ~CConverterDlg() override;

    // Handlers of the window's buttons and lists.
    void OnAddFiles();
    // Adds files given from outside (the command line) as soon as the window
    // has started up and Add is usable.
    void AddFilesWhenReady(const QStringList& files);
    void OnRemoveFile();
    void OnConvert();
    void OnStop();
    void OnBrowseOutputDir();
    void OnFamilyClicked(int family);
    void OnVideoCodecChange(int index);
    void OnVolumeRelease();
    void OnHelp();
    void OnAbout();

    // The three groups of controls that are switched together: the settings
    // panel; Add, Remove, Convert and the families with it; Browse and EXIT
    // with all of those.
    void EnableSettingsControls(bool on);
    void EnablePanelControls(bool on);
    void EnableBatchControls(bool on);

    // Runs on the panel thread at start-up.
    int PanelInitThreadProc();

    // Ends the window the way EXIT does, also during a batch: for a log-out or
    // a request to end the program. The batch is stopped (its file finished),
    // skips its completion actions, and open message boxes are closed.
    void EndSession();
    // Writes the output folder shown now to the settings file.
    void SaveSettings();

    // From Convert until the window has been given back.
    bool IsBatchRunning() const;
    bool IsPanelReady() const { return m_panelReady.load() != 0; }
    // True from the moment files are chosen until the last of them is in the
    // list (or adding stopped).
    bool IsAdding() const;

    // What tests and the tray need to see.
    CXListCtrl& List() const { return *m_listCtrl; }
    CMediaFiles& Files() const { return *m_files; }
    QWidget* Control(int id) const;
    const MediaEntry& Entry(int row) const;
    int TargetFamily() const { return m_nTargetFamily; }
    QString OutputDir() const { return m_strOutputDir; }
    QString TrayTip() const;
    BatchState BatchStatus() const { return m_runner.Snapshot(); }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void done(int result) override;

private:
    void BuildWindow();
    void Wire();
    void StartUp();
    void AddPendingFiles();
    void StopAndWaitForWorkers();

    IAppPrompts& m_prompts;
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
    // Button i chooses family kFirstFamily + i.
    QRadioButton*
        m_familyButtons[FormatCatalogue::kLastFamily - FormatCatalogue::kFirstFamily + 1] = {};
    QCheckBox* m_shutdownBox = nullptr;
    QCheckBox* m_openFolderBox = nullptr;

    // Declared before the parts that use them, so they go last.
    CPelcorMediaCntl m_mediaCntl;
    BatchRunner m_runner;
    std::unique_ptr<CMediaFiles> m_files;
    std::unique_ptr<CSettingsPanel> m_panel;
    std::unique_ptr<CProgressHints> m_hints;
    CTrayPresence* m_tray = nullptr;
    CFileAdder* m_adder = nullptr;
    CBatchPresenter* m_presenter = nullptr;

    // Files from the command line that wait for the start-up to end.
    QStringList m_pendingFiles;
    bool m_engineReady = false;
    std::atomic<int> m_panelReady{0};
    std::thread m_panelThread;
    bool m_closing = false;
    bool m_columnsFitted = false;
};
