#pragma once

#include <QObject>

class CConverterDlg;
class QSocketNotifier;

// Ends the converter the way EXIT does when the desktop or the system asks it
// to go: a log-out (SIGTERM, or the session manager's quit), `kill`, Ctrl+C,
// a closed terminal. A running batch is stopped so its file is finished, the
// settings are saved and the stop line is written, instead of the process
// vanishing mid-file.
class SessionEndWatcher : public QObject {
    Q_OBJECT
public:
    // The window must outlive the watcher.
    explicit SessionEndWatcher(CConverterDlg& dialog);
    ~SessionEndWatcher() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CConverterDlg& m_dialog;
    QSocketNotifier* m_notifier = nullptr;
};
