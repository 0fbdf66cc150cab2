#pragma once

#include "batch/BatchState.h"

#include <QString>

class CXListCtrl;
class QWidget;

// What a running batch shows beyond its progress bars: the speed and the time
// left in the Status cell's tool tip ("37 % · 2.4× · 0:41 left · batch 3:10
// left") and the percentage in the window's title, as the runner publishes
// them. Interface thread only.
class CProgressHints {
public:
    // Both must outlive the hints.
    CProgressHints(QWidget& window, CXListCtrl& list);

    // The batch has reached the file of row.
    void StartFile(int row);
    // The file of row as the runner last published it.
    void Show(int row, const FileState& file, double batchSecondsLeft);
    // The file of row has ended. A failed file's tip says why, and a file
    // whose input ended early says how much of it there was; both stay after
    // the batch. Other files' tips go.
    void EndFile(int row, const FileState& file);
    // The batch is over: the window's title comes back and the last tip goes,
    // so no stale time is left on the list.
    void EndBatch();

    // The tip an ended file keeps; empty when it has nothing to say.
    static QString EndedText(const FileState& file);
    // The tip for a file at percent; a speed of 0 is not known yet.
    static QString TipText(int percent, double speed, double fileSecondsLeft,
                           double batchSecondsLeft);

private:
    QWidget& m_window;
    CXListCtrl& m_list;
    int m_row = -1;
    bool m_active = false;
    QString m_title;
};
