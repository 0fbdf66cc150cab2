#pragma once

#include "batch/BatchRunner.h"

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class CMediaFiles;
class CProgressHints;
class CTrayPresence;
class CXListCtrl;
class IAppPrompts;
class QDialog;
class QTimer;

// Shows a running batch: reads the runner's published state on a timer and
// paints the rows, the title, the tray tip and the tips with speed and time
// left; tells the user what the engine reports; and when the batch is over,
// says why or runs the completion actions and gives the window back.
// Interface thread only; the runner never calls in here.
class CBatchPresenter : public QObject {
    Q_OBJECT
public:
    // What the presenter asks of the window.
    struct Window {
        QDialog* dialog;
        CMediaFiles* files;
        CXListCtrl* list;
        CProgressHints* hints;
        CTrayPresence* tray;
        std::function<void(bool)> enableBatchControls;
        std::function<bool()> shutDownWhenDone;
        std::function<bool()> openFolderWhenDone;
    };
    // How often the state is read while a batch runs.
    static constexpr int kPeriodMs = 50;

    // Everything given must outlive the presenter.
    CBatchPresenter(Window window, IAppPrompts& prompts, BatchRunner& runner);

    // Starts a batch with the window's controls already locked.
    void Start(BatchRequest request);
    // From the batch's start until the window has been given back.
    bool IsActive() const { return m_active; }
    // Reads and shows the state now.
    void Refresh();

private:
    void Paint(const BatchState& state);
    void ShowNotices(const BatchState& state);
    void Finish(const BatchState& state);
    void Tell(const BatchReason& reason);
    void Announce(const BatchState& state);

    Window m_window;
    IAppPrompts& m_prompts;
    BatchRunner& m_runner;
    QTimer* m_timer;
    QString m_outputFolder;
    bool m_active = false;
    // A message box is up (it runs its own loop, and the timer with it).
    bool m_busy = false;
    std::uint64_t m_seen = 0;
    std::size_t m_noticesShown = 0;
    // What was last painted of each file.
    std::vector<FileState> m_painted;
};
