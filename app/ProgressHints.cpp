/*
 * Shows the progress of one batch in two places: a tooltip on the current row's progress column
 * and a percent prefix on the window title. The first StartFile of a batch saves the title, Show
 * updates only the current row, EndFile leaves a closing tip on the row, and EndBatch restores the
 * title and resets the state.
 */
#include "ProgressHints.h"

#include "EngineSeams.h"
#include "ProgressEstimate.h"
#include "XListCtrl.h"
#include "batch/ReasonWords.h"

#include <QWidget>

CProgressHints::CProgressHints(QWidget& window, CXListCtrl& list)
    : m_window(window), m_list(list) {}

void CProgressHints::StartFile(int row) {
    if (!m_active) {
        m_active = true;
        // The title is saved once per batch, so the percent prefix never stacks.
        m_title = m_window.windowTitle();
    }
    // When the batch moves to another row, the old row's live tip is cleared.
    if (m_row >= 0 && m_row != row)
        m_list.SetCellToolTip(m_row, kProgressColumn, QString());
    m_row = row;
}

void CProgressHints::Show(int row, const FileState& file, double batchSecondsLeft) {
    // Updates for any row but the current one are dropped.
    if (!m_active || row != m_row)
        return;
    m_list.SetCellToolTip(row, kProgressColumn,
                          TipText(file.percent, file.speed, file.secondsLeft, batchSecondsLeft));
    // A percent of 42 with the title "Converter" gives "42 % — Converter".
    m_window.setWindowTitle(QString("%1 % — %2").arg(file.percent).arg(m_title));
}

void CProgressHints::EndFile(int row, const FileState& file) {
    // An empty ended text clears the row's tip.
    m_list.SetCellToolTip(row, kProgressColumn, EndedText(file));
    if (row == m_row)
        m_row = -1; // EndBatch leaves it
}

QString CProgressHints::EndedText(const FileState& file) {
    if (file.status == FileStatus::Failed && file.reason)
        return "Not converted: " + QString::fromStdString(ReasonSentence(file.reason));
    if (file.status == FileStatus::Converted && file.inputEnded)
        return "Converted; " + QString::fromStdString(InputEndedSentence(file.inputEnded));
    return {};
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

QString CProgressHints::TipText(int percent, double speed, double fileSecondsLeft,
                                double batchSecondsLeft) {
    QString tip = QString("%1 %").arg(percent);
    // Until the encoder has shown its pace, any time would be a guess.
    if (speed <= 0 || fileSecondsLeft < 0)
        return tip;
    // For 42 %, a speed of 1.5, 90 s left on the file and 300 s left on the batch, the tip reads
    // "42 % · 1.5× · … left · batch … left". With 90.5 s left on the batch, the batch part is left
    // out.
    tip += QString(" · %1× · %2 left")
               .arg(speed, 0, 'f', 1)
               .arg(QString::fromStdString(FormatDuration(fileSecondsLeft)));
    // The batch's time only says more than the file's when files follow.
    if (batchSecondsLeft >= fileSecondsLeft + 1)
        tip += QString(" · batch %1 left")
                   .arg(QString::fromStdString(FormatDuration(batchSecondsLeft)));
    return tip;
}
