#pragma once

#include "BatchRules.h"
#include "ConvertJob.h"
#include "EngineSeams.h"
#include "GuiCallQueue.h"

#include <QString>

#include <memory>
#include <type_traits>
#include <utility>

class CConverterDlg;

// How probing a file to be added ended.
enum class ProbeOutcome { Probed, Failed, Raised };

// The main window as the conversion batch sees it. The batch runs on a thread
// of its own and reaches the window only through this view; each call returns
// once it has run on the interface thread.
class IBatchView {
public:
    virtual ~IBatchView() = default;

    virtual QString OutputFolder() const = 0;
    virtual int RowCount() const = 0;
    virtual bool IsRowChecked(int row) const = 0;
    virtual void SelectRow(int row) = 0;
    // Shows the row's progress cell, at 0%.
    virtual void StartRowProgress(int row) = 0;
    virtual void MarkRowConverted(int row) = 0;
    // The progress cells, as the engine writes them while it converts.
    virtual IProgressList& Progress() = 0;
    virtual PanelSelection ReadPanel() const = 0;
    virtual int TargetFamily() const = 0;
    virtual bool ShutDownWhenDone() const = 0;
    virtual bool OpenFolderWhenDone() const = 0;
    virtual void OpenOutputFolder(const QString& folder) = 0;
    virtual void ShowMessage(const QString& text, const QString& caption, MessageIcon icon) = 0;
    virtual void ShowProblemReport() = 0;
    virtual void EnableBatchControls(bool on) = 0;
    // The batch is over, with this many files converted and failed; announce
    // is false while the program is ending.
    virtual void BatchEnded(int converted, int failed, bool announce) = 0;
};

// The window's side of the view, and the one place where the window's worker
// threads (the batch, the engine under it, the panel's start-up and the file
// probes) hand work to the interface thread.
class CBatchView final : public IBatchView, private IProgressList {
public:
    // Made on the interface thread; the dialog must outlive the view.
    explicit CBatchView(CConverterDlg& dialog);
    ~CBatchView() override;

    QString OutputFolder() const override;
    int RowCount() const override;
    bool IsRowChecked(int row) const override;
    void SelectRow(int row) override;
    void StartRowProgress(int row) override;
    void MarkRowConverted(int row) override;
    IProgressList& Progress() override { return *this; }
    PanelSelection ReadPanel() const override;
    int TargetFamily() const override;
    bool ShutDownWhenDone() const override;
    bool OpenFolderWhenDone() const override;
    void OpenOutputFolder(const QString& folder) override;
    void ShowMessage(const QString& text, const QString& caption, MessageIcon icon) override;
    void ShowProblemReport() override;
    void EnableBatchControls(bool on) override;
    void BatchEnded(int converted, int failed, bool announce) override;

    // The window's message boxes and tray tip as the engine sees them.
    IShell& Shell();

    // From the panel thread: fills the panel for the first family and makes
    // the window usable.
    void StartPanel();
    // From the panel thread, once it is done: adds the files that waited.
    void PostPanelReady();
    // From a probe thread: hands its answer to the adding under way.
    void PostFileProbed(const QString& path, ProbeOutcome outcome, const ConvertJob& job);

private:
    class EngineShell;

    int SetCellProgress(int row, int column, int percent) override;

    // Runs work on the interface thread and answers its result; on that
    // thread it runs at once.
    template <class Work> auto OnGuiThread(Work&& work) const -> std::invoke_result_t<Work&> {
        return m_guiCalls->Call(std::forward<Work>(work));
    }

    CConverterDlg& m_dialog;
    GuiCallQueue* m_guiCalls;
    std::unique_ptr<EngineShell> m_shell;
};
