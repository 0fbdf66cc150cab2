#pragma once

#include "ProgressEstimate.h"

#include <QString>

#include <chrono>

class CXListCtrl;
class QWidget;

// What a running batch shows beyond its progress bars: the speed and the time
// left in the Status cell's tool tip ("37 % · 2.4× · 0:41 left · batch 3:10
// left") and the percentage in the window's title. Interface thread only.
class CProgressHints {
public:
    // Both must outlive the hints.
    CProgressHints(QWidget& window, CXListCtrl& list);

    // The file of row starts: its length and the summed length of the ticked
    // files still to go after it, in seconds.
    void StartFile(int row, double duration, double remainingAfter);
    // The encoder has reached percent of the file of row.
    void ShowProgress(int row, int percent);
    // The batch is over: the window's title comes back and the last tip goes,
    // so no stale time is left on the list.
    void EndBatch();

    // The tip for a file at percent with what the estimate knows.
    static QString TipText(int percent, const ProgressEstimate& estimate);

private:
    double Now() const;

    QWidget& m_window;
    CXListCtrl& m_list;
    ProgressEstimate m_estimate;
    const std::chrono::steady_clock::time_point m_epoch = std::chrono::steady_clock::now();
    int m_row = -1;
    double m_duration = 0;
    bool m_active = false;
    QString m_title;
};
