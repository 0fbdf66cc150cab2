/*
 * Chooses the output folder's default, loads the saved folder with that default as fallback, and
 * writes the folder back. Each folder handed out ends with '/'.
 */
#include "OutputFolder.h"

#include "Settings.h"
#include "platform/UserFiles.h"

#include <QDir>
#include <QStandardPaths>

namespace {

QString DefaultOutputFolder() {
    if (platform::ThisUserFileFolders().besideProgram)
        return QString::fromStdString(GetProgramFolder());
    QString folder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    // A location that is empty or cannot be made falls back to the home folder.
    if (folder.isEmpty() || !QDir().mkpath(folder))
        folder = QDir::homePath();
    return AsOutputFolder(folder);
}

} // namespace

QString AsOutputFolder(QString folder) {
    if (!folder.endsWith('/'))
        folder += '/';
    return folder;
}

QString LoadOutputFolder() {
    const QString fallback = DefaultOutputFolder();
    // The settings must be loaded, with the fallback handed over, before SavedOutputFolder is
    // read.
    LoadSettingsFrom(SettingsFileToRead(), fallback.toStdString());
    const std::string folder = SavedOutputFolder();
    // An empty saved value means the default is used.
    return folder.empty() ? fallback : QString::fromStdString(folder);
}

void SaveOutputFolderSetting(const QString& folder) {
    // Whole: a folder cut short would be another folder at the next start.
    SaveOutputFolder(folder.toUtf8().constData());
}
