#include "AppPrompts.h"

#include "Notices.h"
#include "Settings.h"
#include "platform/Shutdown.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPixmapCache>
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

namespace {

// Every dialog draws its icons into Qt's shared pixmap cache under names
// made from pixmaps no later dialog has, and Qt 6.4 never lets go of a name
// once stored, even after dropping its pixmap: a session of many dialogs
// grew by about 20 KiB per open-file dialog. A dialog's icons are drawn
// uncached instead (small and cheap); the main window's own cache entries
// are dropped with them and come back under the names they had.
class UncachedDialogIcons {
public:
    UncachedDialogIcons() : m_limit(QPixmapCache::cacheLimit()) { QPixmapCache::setCacheLimit(0); }
    UncachedDialogIcons(const UncachedDialogIcons&) = delete;
    UncachedDialogIcons& operator=(const UncachedDialogIcons&) = delete;
    ~UncachedDialogIcons() { QPixmapCache::setCacheLimit(m_limit); }

private:
    const int m_limit;
};

} // namespace

void QtAppPrompts::ShowMessage(QWidget* owner, const QString& text, const QString& caption,
                               MessageIcon icon) {
    const UncachedDialogIcons uncached;
    const QMessageBox::Icon shown = icon == MessageIcon::Error     ? QMessageBox::Critical
                                    : icon == MessageIcon::Warning ? QMessageBox::Warning
                                                                   : QMessageBox::Information;
    QMessageBox box(shown, caption, text, QMessageBox::Ok, owner);
    box.exec();
}

void QtAppPrompts::ShowCodecNotice(QWidget* owner) {
    const UncachedDialogIcons uncached;
    CCodecNoticeDlg notice(owner);
    notice.exec();
}

void QtAppPrompts::ShowProblemReport(QWidget* owner) {
    const UncachedDialogIcons uncached;
    CProblemReportDlg report(QString::fromStdString(GetTraceFolder()), owner);
    report.exec();
}

void QtAppPrompts::ShowAbout(QWidget* owner) {
    const UncachedDialogIcons uncached;
    CAboutDlg about(QString::fromStdString(GetDataFolder()), owner);
    about.exec();
}

QStringList QtAppPrompts::ChooseFiles(QWidget* owner, const QString& filter) {
    const UncachedDialogIcons uncached;
    return QFileDialog::getOpenFileNames(owner, QString(), QString(), FileDialogFilter(filter));
}

std::optional<QString> QtAppPrompts::ChooseFolder(QWidget* owner, const QString& title,
                                                  const QString& start) {
    const UncachedDialogIcons uncached;
    const QString folder = QFileDialog::getExistingDirectory(owner, title, start);
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

void IAppPrompts::NotifyDesktop(QSystemTrayIcon* tray, const QString& title, const QString& text) {
    if (tray != nullptr && tray->isVisible() && QSystemTrayIcon::isSystemTrayAvailable())
        tray->showMessage(title, text, QSystemTrayIcon::Information, 10000);
}

bool QtAppPrompts::PowerOff() {
    return platform::RequestPowerOff();
}
