#include "AppPrompts.h"

#include "Notices.h"
#include "Settings.h"
#include "platform/Shutdown.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSystemTrayIcon>

QString FileDialogFilter(const QString& barSeparated) {
    const QStringList parts = barSeparated.split('|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        if (description.isEmpty())
            break;
        // The description may already name its patterns; the dialog wants
        // them exactly once, from the pattern field.
        description.remove(QRegularExpression("\\s*\\([^)]*\\)\\s*$"));
        QStringList patterns;
        for (const QString& pattern : parts[i + 1].split(';', Qt::SkipEmptyParts))
            patterns << (pattern.trimmed() == "*.*" ? QString("*") : pattern.trimmed());
        filters << description + " (" + patterns.join(' ') + ")";
    }
    return filters.join(";;");
}

void QtAppPrompts::ShowMessage(QWidget* owner, const QString& text, const QString& caption,
                               MessageIcon icon) {
    const QMessageBox::Icon shown = icon == MessageIcon::Error     ? QMessageBox::Critical
                                    : icon == MessageIcon::Warning ? QMessageBox::Warning
                                                                   : QMessageBox::Information;
    QMessageBox box(shown, caption, text, QMessageBox::Ok, owner);
    box.exec();
}

void QtAppPrompts::ShowCodecNotice(QWidget* owner) {
    CCodecNoticeDlg notice(owner);
    notice.exec();
}

void QtAppPrompts::ShowProblemReport(QWidget* owner) {
    CProblemReportDlg report(QString::fromStdString(GetTraceFolder()), owner);
    report.exec();
}

void QtAppPrompts::ShowAbout(QWidget* owner) {
    CAboutDlg about(QString::fromStdString(GetDataFolder()), owner);
    about.exec();
}

QStringList QtAppPrompts::ChooseFiles(QWidget* owner, const QString& filter) {
    return QFileDialog::getOpenFileNames(owner, QString(), QString(), FileDialogFilter(filter));
}

std::optional<QString> QtAppPrompts::ChooseFolder(QWidget* owner, const QString& title,
                                                  const QString& start) {
    const QString folder = QFileDialog::getExistingDirectory(owner, title, start);
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

void IAppPrompts::NotifyDesktop(QSystemTrayIcon* tray, const QString& title, const QString& text) {
    if (tray != nullptr && tray->isVisible())
        tray->showMessage(title, text, QSystemTrayIcon::Information, 10000);
}

bool QtAppPrompts::PowerOff() {
    return platform::RequestPowerOff();
}
