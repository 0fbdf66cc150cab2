#include "ProgressHints.h"

#include "EngineSeams.h"
#include "XListCtrl.h"

#include <QWidget>

CProgressHints::CProgressHints(QWidget& window, CXListCtrl& list)
    : m_window(window), m_list(list) {}

double CProgressHints::Now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_epoch).count();
}

void CProgressHints::StartFile(int row, double duration, double remainingAfter) {
    if (!m_active) {
        m_active = true;
        m_title = m_window.windowTitle();
    }
    if (m_row >= 0 && m_row != row)
        m_list.SetCellToolTip(m_row, kProgressColumn, QString());
    m_row = row;
    m_duration = duration;
    m_estimate.StartFile(Now(), duration, remainingAfter);
}

void CProgressHints::ShowProgress(int row, int percent) {
    if (!m_active || row != m_row)
        return;
    if (percent >= 100)
        m_estimate.FinishFile();
    else
        m_estimate.Update(Now(), m_duration * percent / 100.0);
    m_list.SetCellToolTip(row, kProgressColumn, TipText(percent, m_estimate));
    m_window.setWindowTitle(QString("%1 % — %2").arg(percent).arg(m_title));
}

void CProgressHints::EndBatch() {
    if (!m_active)
        return;
    if (m_row >= 0)
        m_list.SetCellToolTip(m_row, kProgressColumn, QString());
    m_window.setWindowTitle(m_title);
    m_active = false;
    m_row = -1;
}

QString CProgressHints::TipText(int percent, const ProgressEstimate& estimate) {
    QString tip = QString("%1 %").arg(percent);
    // Until the encoder has shown its pace, any time would be a guess.
    if (!estimate.Known())
        return tip;
    tip += QString(" · %1× · %2 left")
               .arg(estimate.Speed(), 0, 'f', 1)
               .arg(QString::fromStdString(FormatDuration(estimate.FileSecondsLeft())));
    // The batch's time only says more than the file's when files follow.
    if (estimate.BatchSecondsLeft() >= estimate.FileSecondsLeft() + 1)
        tip += QString(" · batch %1 left")
                   .arg(QString::fromStdString(FormatDuration(estimate.BatchSecondsLeft())));
    return tip;
}
