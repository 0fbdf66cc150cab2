/*
 * Finds the program's folders and the settings file to use, loads the saved output folder and the
 * core switch from it into globals, and saves a new output folder back. LoadSettings or
 * LoadSettingsFrom must run before GetSavedOutputFolder or SavedOutputFolder can report a folder.
 * g_outputFolderWhole holds the folder whole, and g_outputFolder holds a copy cut to a fixed
 * buffer for callers that take a C string.
 */
#include "Settings.h"

#include "ProfileFile.h"
#include "TextUtil.h"
#include "platform/ProgramFolder.h"
#include "platform/UserFiles.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// Filled on the interface thread before any conversion starts.
char g_outputFolder[kOutputFolderBufferSize] = {};
std::string g_outputFolderWhole;
// Read by the conversion worker.
std::atomic<int> g_core{1};

// Copies at most capacity - 1 bytes without splitting a UTF-8 character, so a
// cut folder name is still a valid name.
void CopyCut(char* destination, std::size_t capacity, const std::string& text) {
    const std::size_t length = Utf8CutLength(text, capacity - 1);
    std::memcpy(destination, text.data(), length);
    destination[length] = '\0';
}

} // namespace

std::string GetProgramFolder() {
    return platform::ProgramFolder();
}

std::string GetDataFolder() {
    return platform::ThisProgramLayout().dataFolder;
}

std::string GetToolFolder() {
    return platform::ThisProgramLayout().toolFolder;
}

std::string GetTraceFolder() {
    return platform::UserStateFolder();
}

std::string SettingsFilePath() {
    return platform::UserConfigFolder() + kSettingsFileName;
}

std::string SettingsFileToRead() {
    return SettingsFileToReadFor(platform::ThisUserFileFolders().besideProgram, SettingsFilePath(),
                                 GetProgramFolder());
}

std::string SettingsFileToReadFor(bool besideProgram, const std::string& userFile,
                                  const std::string& programFolder) {
    // Beside the program the user file is always used. Otherwise an existing user file of any kind
    // comes first, then a regular file shipped in the program folder, and failing both the user
    // file, which a later save creates. Filesystem errors count as the file being absent.
    if (besideProgram)
        return userFile;
    std::error_code error;
    if (std::filesystem::exists(userFile, error))
        return userFile;
    const std::string shipped = programFolder + kSettingsFileName;
    return std::filesystem::is_regular_file(shipped, error) ? shipped : userFile;
}

int LoadSettings() {
    return LoadSettingsFrom(SettingsFileToRead(), GetProgramFolder());
}

int LoadSettingsFrom(const std::string& iniPath, const std::string& programFolder) {
    std::string output =
        ProfileFile::ReadString(iniPath, kSettingsSection, kOutputKey).value_or(std::string{});
    // A relative folder would depend on wherever the program happened to be
    // started; like the program's other files it belongs to the program folder.
    if (!output.empty() && output.front() != '/')
        output = programFolder + output;
    // A relative value is appended to programFolder with no separator added, and an empty or
    // missing value gives the program folder itself.
    g_outputFolderWhole = output.empty() ? programFolder : output;
    CopyCut(g_outputFolder, sizeof g_outputFolder, g_outputFolderWhole);
    // A missing file or key gives 1. IsCoreEnabled is true only for exactly 1, so "2", or "yes"
    // (which reads as 0), turns it off.
    g_core.store(ProfileFile::ReadInt(iniPath, kSettingsSection, kCoreKey, 1));
    // Answers 1 in every case; a missing file just yields the defaults.
    return 1;
}

int GetSavedOutputFolder(char* buffer) {
    if (buffer == nullptr || g_outputFolder[0] == '\0')
        return 0;
    // The whole buffer is copied, so buffer must hold kOutputFolderBufferSize bytes.
    std::memcpy(buffer, g_outputFolder, kOutputFolderBufferSize);
    buffer[kOutputFolderBufferSize - 1] = '\0';
    return 1;
}

std::string SavedOutputFolder() {
    return g_outputFolderWhole;
}

int SaveOutputFolder(const char* folder) {
    return SaveOutputFolderTo(SettingsFilePath(), folder);
}

int SaveOutputFolderTo(const std::string& iniPath, const char* folder) {
    if (folder == nullptr || folder[0] == '\0')
        return 0;
    // A null or empty folder was refused with 0 above. The globals are not updated here, so
    // SavedOutputFolder keeps the old folder until settings are loaded again.
    ProfileFile::WriteString(iniPath, kSettingsSection, kOutputKey, folder);
    return 1;
}

bool IsCoreEnabled() {
    return g_core.load() == 1;
}
