#pragma once

#include "EngineSeams.h"

#include <QString>
#include <QStringList>

#include <optional>

class QSystemTrayIcon;
class QWidget;

// Everything the converter asks of the user or of the desktop: message
// boxes, the notices, the file and folder choosers, opening folders and
// files, and the power-off. The program uses the real ones; tests put a
// recorder in their place, so no test ever blocks on a modal box or switches
// a machine off.
class IAppPrompts {
public:
    virtual ~IAppPrompts() = default;
    virtual void ShowMessage(QWidget* owner, const QString& text, const QString& caption,
                             MessageIcon icon) = 0;
    virtual void ShowCodecNotice(QWidget* owner) = 0;
    virtual void ShowProblemReport(QWidget* owner) = 0;
    virtual void ShowAbout(QWidget* owner) = 0;
    // Files picked for adding; empty when the user cancelled.
    virtual QStringList ChooseFiles(QWidget* owner, const QString& filter) = 0;
    // The folder picked, or nothing when the user cancelled.
    virtual std::optional<QString> ChooseFolder(QWidget* owner, const QString& title,
                                                const QString& start) = 0;
    // Asks the system to power off; false when it refused.
    virtual bool PowerOff() = 0;
    // A desktop notification through the tray icon, which reaches the
    // desktop's notification service where there is one; nothing without a
    // shown tray icon.
    virtual void NotifyDesktop(QSystemTrayIcon* tray, const QString& title, const QString& text);
};

// The real dialogs and desktop services.
class QtAppPrompts : public IAppPrompts {
public:
    void ShowMessage(QWidget* owner, const QString& text, const QString& caption,
                     MessageIcon icon) override;
    void ShowCodecNotice(QWidget* owner) override;
    void ShowProblemReport(QWidget* owner) override;
    void ShowAbout(QWidget* owner) override;
    QStringList ChooseFiles(QWidget* owner, const QString& filter) override;
    std::optional<QString> ChooseFolder(QWidget* owner, const QString& title,
                                        const QString& start) override;
    bool PowerOff() override;
};

// Turns a "Description|patterns|..." filter, patterns separated by ';', into
// the file dialog's "Description (patterns);;..." form. "*.*" becomes "*":
// here a file name need not have a dot.
QString FileDialogFilter(const QString& barSeparated);
