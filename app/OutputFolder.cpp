#include "OutputFolder.h"

#include "Settings.h"
#include "platform/UserFiles.h"

#include <QDir>
#include <QStandardPaths>

#include <cstring>

namespace {

QString DefaultOutputFolder() {
    if (platform::ThisUserFileFolders().besideProgram)
        return QString::fromStdString(GetProgramFolder());
    QString folder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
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
    LoadSettingsFrom(SettingsFilePath(), fallback.toStdString());
    char folder[kOutputFolderBufferSize] = {};
    return GetSavedOutputFolder(folder) ? QString::fromUtf8(folder) : fallback;
}

void SaveOutputFolderSetting(const QString& folder) {
    const QByteArray text = folder.toUtf8().left(127);
    char buffer[kOutputFolderBufferSize] = {};
    std::memcpy(buffer, text.constData(), static_cast<std::size_t>(text.size()));
    SaveOutputFolder(buffer);
}
