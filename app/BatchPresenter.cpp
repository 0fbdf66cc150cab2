/*
 * Shows a batch from the interface thread. Start resets the per-batch bookkeeping, hands the
 * request to the BatchRunner and starts a 50 ms timer whose Refresh reads the runner's snapshot.
 * Refresh copies the list's ticks back to the runner; Paint then compares each file with what was
 * last painted and touches only the cells, hints and tray tip that changed, and ShowNotices tells
 * each engine notice once. Finish runs after the batch has ended and the runner stopped. m_busy
 * makes timer ticks that arrive while a modal box is up return at once.
 */
#include "BatchPresenter.h"

#include "AppPrompts.h"
#include "Diagnostics.h"
#include "MediaFiles.h"
#include "ProgressHints.h"
#include "ReasonTexts.h"
#include "TrayPresence.h"

#include "OpenAddress.h"
#include "XListCtrl.h"

#include <QDialog>
#include <QTimer>

#include <utility>

CBatchPresenter::CBatchPresenter(Window window, IAppPrompts& prompts, BatchRunner& runner)
    : QObject(window.dialog), m_window(std::move(window)), m_prompts(prompts), m_runner(runner),
      m_timer(new QTimer(this)) {
    m_timer->setInterval(kPeriodMs);
    connect(m_timer, &QTimer::timeout, this, &CBatchPresenter::Refresh);
}

void CBatchPresenter::Start(BatchRequest request) {
    m_outputFolder = QString::fromStdString(request.outputFolder);
    // One remembered state per file; Paint ignores files beyond this count.
    m_painted.assign(request.files.size(), FileState{});
    m_noticesShown = 0;
    m_seen = 0;
    m_active = true;
    m_runner.Start(std::move(request));
    m_timer->start();
}

void CBatchPresenter::Refresh() {
    if (!m_active || m_busy)
        return;
    const BatchState state = m_runner.Snapshot();
    // An unchanged snapshot is skipped only while running, so a stopped runner is still handled
    // and Finish can run.
    if (state.revision == m_seen && state.Running())
        return;
    m_seen = state.revision;
    // A row unticked while the batch runs is skipped when the batch gets there.
    for (int row = 0; row < m_window.files->Count(); ++row)
        m_runner.SetTicked(row, m_window.files->IsTicked(row));
    Paint(state);
    ShowNotices(state);
    // The state may read Ended before the runner has stopped; a later tick then finishes.
    if (state.phase == BatchPhase::Ended && !m_runner.Running())
        Finish(state);
}

void CBatchPresenter::Paint(const BatchState& state) {
    CXListCtrl& list = *m_window.list;
    for (std::size_t i = 0; i < state.files.size() && i < m_painted.size(); ++i) {
        const FileState& now = state.files[i];
        FileState& was = m_painted[i];
        const int row = static_cast<int>(i);
        // The first tick with progress selects the row, shows its cell at 0 and starts its hints.
        if (now.progressShown && !was.progressShown) {
            list.SelectRow(row);
            list.ShowCellProgress(row, kProgressColumn, true, {});
            list.SetCellProgress(row, kProgressColumn, 0);
            m_window.hints->StartFile(row);
        }
        if (now.progressShown && now.percent != was.percent) {
            list.SetCellProgress(row, kProgressColumn, now.percent);
            // At 0% the tray tip keeps what it had.
            if (now.percent > 0)
                m_window.tray->SetTip(QString::fromStdString(TrayTipText(now.input, now.percent)));
        }
        if (now.status == FileStatus::Running)
            m_window.hints->Show(row, now, state.batchSecondsLeft);
        // The entry keeps the settings its file was converted with.
        if (now.progressShown && now.output != was.output)
            m_window.files->SetJob(row, now.job);
        if (now.status == FileStatus::Converted && was.status != FileStatus::Converted)
            m_window.files->MarkConverted(row);
        const bool ended = now.status == FileStatus::Converted ||
                           now.status == FileStatus::Failed || now.status == FileStatus::Stopped;
        if (ended && now.status != was.status)
            m_window.hints->EndFile(row, now);
        // Keeping the whole state makes each change act only once.
        was = now;
    }
}

// m_noticesShown counts notices already told, so each shows once across ticks; while quitting they
// are neither shown nor counted.
void CBatchPresenter::ShowNotices(const BatchState& state) {
    // Quitting: nobody is there to read them.
    while (m_noticesShown < state.notices.size() && !state.quitting)
        Tell(state.notices[m_noticesShown++]);
}

void CBatchPresenter::Tell(const BatchReason& reason) {
    const ReasonPrompt prompt = PromptFor(reason);
    if (prompt.kind == ReasonPrompt::Nothing)
        return;
    // Raised around the modal box so that ticks arriving inside its loop return at once.
    m_busy = true;
    if (prompt.kind == ReasonPrompt::Message)
        m_prompts.ShowMessage(m_window.dialog, prompt.text, prompt.caption, prompt.icon);
    else
        m_prompts.ShowProblemReport(m_window.dialog);
    m_busy = false;
}

void CBatchPresenter::Finish(const BatchState& state) {
    m_timer->stop();
    // The timer is stopped and m_busy held so no Refresh enters during the final boxes.
    m_busy = true;
    m_window.hints->EndBatch();
    bool giveBack = true;
    if (!state.quitting) {
        if (state.reason) {
            m_busy = false;
            Tell(state.reason);
            // Tell leaves m_busy false, so it is raised again until Finish ends.
            m_busy = true;
        } else if (state.completionDue && m_window.shutDownWhenDone()) {
            // The machine is going down: the controls stay locked. When the
            // system refuses, the window is left usable rather than locked.
            giveBack = !m_prompts.PowerOff();
        } else if (state.completionDue) {
            // A completed batch opens the output folder when asked, then says so.
            if (m_window.openFolderWhenDone())
                OpenFolder(m_outputFolder, kShowNormal);
            m_prompts.ShowMessage(m_window.dialog, " Media file has been generated.", "Info",
                                  MessageIcon::Information);
        }
        Announce(state);
    }
    if (giveBack)
        m_window.enableBatchControls(true);
    m_busy = false;
    // Lowered last, so IsActive stays true through every box above.
    m_active = false;
}

void CBatchPresenter::Announce(const BatchState& state) {
    // Nothing converted or failed: no notification.
    if (state.converted + state.failed == 0)
        return;
    // Only a user who is looking elsewhere needs telling.
    QDialog& dialog = *m_window.dialog;
    if (dialog.isVisible() && !dialog.isMinimized() && dialog.isActiveWindow())
        return;
    // E.g. 3 converted and 1 failed give "3 files converted, 1 failed."; 0 converted gives "0
    // files converted".
    QString text = state.converted == 1 ? QString("1 file converted")
                                        : QString("%1 files converted").arg(state.converted);
    if (state.failed > 0)
        text += QString(", %1 failed").arg(state.failed);
    m_prompts.NotifyDesktop(m_window.tray->Icon(), kProductTitle, text + ".");
}
