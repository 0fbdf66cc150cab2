/*
 * Carries the batch's calls from worker threads to the interface thread. Nearly every method wraps
 * its work in OnGuiThread, which hands the lambda to the GuiCallQueue and returns its result once
 * it has run, so lambdas may capture locals by reference. EngineShell forwards the engine's
 * messages and tray tip the same way, and the progress calls through the private IProgressList
 * base also update the hints. PostPanelReady and PostFileProbed only queue a call and return at
 * once, so their lambdas copy what they need.
 */
#include "BatchView.h"

#include "AppPrompts.h"
#include "ConverterDlg.h"
#include "Diagnostics.h"
#include "FormatCatalogue.h"
#include "SettingsPanel.h"

#include "OpenAddress.h"
#include "ProgressHints.h"
#include "XListCtrl.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSystemTrayIcon>

// The engine's view of the window: its message boxes and the tray tip, from
// whichever thread the engine runs on.
class CBatchView::EngineShell : public IShell {
public:
    // Holds a reference to the view that owns it through m_shell.
    explicit EngineShell(CBatchView& view) : m_view(view) {}
    void ShowMessage(const std::string& text, const std::string& caption,
                     MessageIcon icon) override {
        m_view.ShowMessage(QString::fromStdString(text), QString::fromStdString(caption), icon);
    }
    void SetTrayTip(const std::string& text) override {
        const QString tip = QString::fromStdString(text);
        CConverterDlg& dialog = m_view.m_dialog;
        // Capturing by reference holds because OnGuiThread returns only after the lambda ran; the
        // tip is kept in the dialog even while there is no tray icon.
        m_view.OnGuiThread([&] {
            dialog.m_trayTip = tip;
            if (dialog.m_tray != nullptr)
                dialog.m_tray->setToolTip(tip);
        });
    }

private:
    CBatchView& m_view;
};

CBatchView::CBatchView(CConverterDlg& dialog)
    : m_dialog(dialog), m_guiCalls(new GuiCallQueue(&dialog)),
      m_shell(std::make_unique<EngineShell>(*this)) {}

CBatchView::~CBatchView() = default;

IShell& CBatchView::Shell() {
    return *m_shell;
}

QString CBatchView::OutputFolder() const {
    return OnGuiThread([this] { return m_dialog.m_outputEdit->text(); });
}

int CBatchView::RowCount() const {
    return OnGuiThread([this] { return m_dialog.m_listCtrl->GetRowCount(); });
}

bool CBatchView::IsRowChecked(int row) const {
    return OnGuiThread([&] { return m_dialog.m_listCtrl->GetCellCheck(row, 0) != 0; });
}

void CBatchView::SelectRow(int row) {
    OnGuiThread([&] { m_dialog.m_listCtrl->SelectRow(row); });
}

void CBatchView::StartRowProgress(int row) {
    OnGuiThread([&] {
        CXListCtrl& list = *m_dialog.m_listCtrl;
        list.ShowCellProgress(row, kProgressColumn, true, {});
        list.SetCellProgress(row, kProgressColumn, 0);
        // The batch waits here, so the entries hold still while they are read.
        double after = 0;
        // Sums the durations of ticked, not yet converted rows after this one, up to
        // kMaxMediaEntries: rows of 60 s and 90 s after row 2 give 150.
        for (int next = row + 1; next < list.GetRowCount() && next < kMaxMediaEntries; ++next) {
            const MediaEntry& entry = m_dialog.m_entries[next];
            if (list.GetCellCheck(next, 0) != 0 && entry.bConverted == 0)
                after += entry.job.dDuration;
        }
        // The hints get the row's own duration and what remains after it.
        m_dialog.m_hints->StartFile(row, m_dialog.m_entries[row].job.dDuration, after);
    });
}

void CBatchView::MarkRowConverted(int row) {
    // Kept so that the row's record carries the ticked picture's index for a
    // list with row images; this list has none, so the row looks the same.
    OnGuiThread([&] { m_dialog.m_listCtrl->SetCellImage(row, 0, 2); });
}

int CBatchView::SetCellProgress(int row, int column, int percent) {
    return OnGuiThread([&] {
        const int set = m_dialog.m_listCtrl->SetCellProgress(row, column, percent);
        // Only a set that answers 1 on the progress column updates the hints; any other answer is
        // passed back unchanged.
        if (set == 1 && column == kProgressColumn)
            m_dialog.m_hints->ShowProgress(row, percent);
        return set;
    });
}

PanelSelection CBatchView::ReadPanel() const {
    return OnGuiThread([this] { return m_dialog.m_panel->Read(); });
}

int CBatchView::TargetFamily() const {
    return OnGuiThread([this] { return m_dialog.m_nTargetFamily; });
}

bool CBatchView::ShutDownWhenDone() const {
    return OnGuiThread([this] { return m_dialog.m_shutdownBox->isChecked(); });
}

bool CBatchView::OpenFolderWhenDone() const {
    return OnGuiThread([this] { return m_dialog.m_openFolderBox->isChecked(); });
}

void CBatchView::OpenOutputFolder(const QString& folder) {
    OnGuiThread([&] { OpenFolder(folder, kShowNormal); });
}

void CBatchView::ShowMessage(const QString& text, const QString& caption, MessageIcon icon) {
    OnGuiThread([&] { m_dialog.m_prompts.ShowMessage(&m_dialog, text, caption, icon); });
}

void CBatchView::ShowProblemReport() {
    OnGuiThread([this] { m_dialog.m_prompts.ShowProblemReport(&m_dialog); });
}

void CBatchView::EnableBatchControls(bool on) {
    OnGuiThread([&] { m_dialog.EnableBatchControls(on); });
}

void CBatchView::BatchEnded(int converted, int failed, bool announce) {
    OnGuiThread([&] {
        m_dialog.m_hints->EndBatch();
        // While quitting, or with nothing done, only the hints are ended.
        if (!announce || converted + failed == 0)
            return;
        // Only a user who is looking elsewhere needs telling.
        if (m_dialog.isVisible() && !m_dialog.isMinimized() && m_dialog.isActiveWindow())
            return;
        // E.g. 1 converted and 2 failed give "1 file converted, 2 failed."
        QString text = converted == 1 ? QString("1 file converted")
                                      : QString("%1 files converted").arg(converted);
        if (failed > 0)
            text += QString(", %1 failed").arg(failed);
        m_dialog.m_prompts.NotifyDesktop(m_dialog.m_tray, kProductTitle, text + ".");
    });
}

// Four separate trips to the interface thread, each waited for: the title, the panel filled for
// FamilyAvi, then the settings and panel controls enabled.
void CBatchView::StartPanel() {
    OnGuiThread([this] { m_dialog.setWindowTitle(kProductTitle); });
    OnGuiThread([this] { m_dialog.m_panel->Fill(FormatCatalogue::FamilyAvi); });
    OnGuiThread([this] { m_dialog.EnableSettingsControls(true); });
    OnGuiThread([this] { m_dialog.EnablePanelControls(true); });
}

void CBatchView::PostPanelReady() {
    CConverterDlg* dialog = &m_dialog;
    // Queued and not waited for: the panel thread goes on, and AddPendingFiles runs later from the
    // dialog's event loop.
    QMetaObject::invokeMethod(
        dialog, [dialog] { dialog->AddPendingFiles(); }, Qt::QueuedConnection);
}

void CBatchView::PostFileProbed(const QString& path, ProbeOutcome outcome, const ConvertJob& job) {
    CConverterDlg* dialog = &m_dialog;
    // path, outcome and job are copied into the lambda, since it runs after this call has
    // returned.
    QMetaObject::invokeMethod(
        dialog, [dialog, path, outcome, job] { dialog->OnFileProbed(path, outcome, job); },
        Qt::QueuedConnection);
}
