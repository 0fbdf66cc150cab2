/*
 * Decides where the user's files and this run's scripts go, and makes those folders when needed.
 * UserFileFoldersFor keeps files beside the program when the copy is not installed and its folder
 * is writable, else builds the XDG config and state folders with BaseFolder from the environment
 * or the home folder. UserConfigFolder and UserStateFolder create a per-user folder privately
 * through MakePrivateFolder. ScriptFolder chooses its folder once per run under the mutex of the
 * shared RunFiles record. RemoveRunFiles deletes a mkdtemp folder and resets the record, so the
 * next ScriptFolder call chooses again.
 */
#include "UserFiles.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

namespace platform {

namespace {

namespace fs = std::filesystem;

// Empty stays empty, so a missing folder never turns into the root "/".
std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

// $HOME counts only when it is absolute; otherwise the password entry of the real user id is used,
// and /tmp as the last resort.
std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return home;
    // The reentrant form: the script's place may be looked up on a worker.
    passwd entry{};
    passwd* found = nullptr;
    // Room for the entry's strings; when getpwuid_r fails, for instance on a buffer too small, the
    // answer is /tmp with no retry.
    std::vector<char> buffer(16384);
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr)
        return found->pw_dir;
    return "/tmp";
}

// An XDG base folder: the variable when it holds an absolute path (relative
// ones are to be ignored), else its default under the home folder.
std::string BaseFolder(const char* variable, const char* underHome) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/')
        return WithSlash(value);
    // E.g. XDG_CONFIG_HOME unset and HOME=/home/u give /home/u/.config/.
    return WithSlash(HomeFolder()) + underHome;
}

// Makes folder and its missing parents; the last one private to the user.
void MakePrivateFolder(const std::string& folder) {
    std::error_code ignored;
    const fs::path path = fs::path(folder).lexically_normal();
    // A trailing slash leaves an empty file name after normalising, so the folder is then the
    // parent path: "/a/b/" gives "/a/b".
    const fs::path own = path.has_filename() ? path : path.parent_path();
    if (fs::is_directory(own, ignored))
        return;
    // Parents get the default permissions and only the last folder is made with 0700; every
    // failure is ignored, so callers still get their path back.
    fs::create_directories(own.parent_path(), ignored);
    ::mkdir(own.c_str(), 0700);
}

// The run's script folder, shared by ScriptFolder and RemoveRunFiles under mutex; made says the
// choice was taken, even when it came out empty.
struct RunFiles {
    std::mutex mutex;
    bool made = false;
    std::string scriptFolder;
    std::string temporaryFolder;
};

// A function-local static, built on first use with thread-safe initialisation.
RunFiles& TheRunFiles() {
    static RunFiles files;
    return files;
}

} // namespace

PrivateRunFolder MakePrivateRunFolder() {
    PrivateRunFolder made;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code error;
    if (runtime != nullptr && runtime[0] == '/' && fs::is_directory(runtime, error)) {
        const std::string folder = WithSlash(runtime) + kPackageFolderName;
        ::mkdir(folder.c_str(), 0700);
        // lstat rather than stat, so a symbolic link at that name is refused instead of followed.
        struct stat info {};
        // Only a folder of our own, closed to others, holds the scripts.
        if (::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
            info.st_uid == getuid() && (info.st_mode & 077) == 0) {
            made.folder = folder + "/";
            return made;
        }
    }
    const fs::path temporary = fs::temp_directory_path(error);
    // When no temporary folder is known, /tmp is used.
    std::string pattern =
        (error ? std::string("/tmp") : temporary.string()) + "/" + kPackageFolderName + "-XXXXXX";
    // mkdtemp replaces XXXXXX in place and makes the folder with mode 0700; on failure both fields
    // stay empty.
    if (::mkdtemp(pattern.data()) == nullptr)
        return made;
    made.temporaryFolder = pattern;
    made.folder = pattern + "/";
    return made;
}

UserFileFolders UserFileFoldersFor(const ProgramLayout& layout) {
    UserFileFolders folders;
    // An installed layout never keeps files beside the program, nor does a folder this user cannot
    // write.
    folders.besideProgram = !layout.installed && !layout.programFolder.empty() &&
                            ::access(layout.programFolder.c_str(), W_OK) == 0;
    if (folders.besideProgram) {
        folders.configFolder = layout.programFolder;
        folders.stateFolder = layout.programFolder;
        return folders;
    }
    folders.configFolder = BaseFolder("XDG_CONFIG_HOME", ".config/") + kPackageFolderName + "/";
    // E.g. XDG_STATE_HOME unset and HOME=/home/u give
    // /home/u/.local/state/quorvel-video-converter/.
    folders.stateFolder = BaseFolder("XDG_STATE_HOME", ".local/state/") + kPackageFolderName + "/";
    return folders;
}

UserFileFolders ThisUserFileFolders() {
    return UserFileFoldersFor(ThisProgramLayout());
}

std::string UserConfigFolder() {
    const UserFileFolders folders = ThisUserFileFolders();
    // Beside the program the folder is the program's own, so nothing is made.
    if (!folders.besideProgram)
        MakePrivateFolder(folders.configFolder);
    return folders.configFolder;
}

std::string UserStateFolder() {
    const UserFileFolders folders = ThisUserFileFolders();
    if (!folders.besideProgram)
        MakePrivateFolder(folders.stateFolder);
    return folders.stateFolder;
}

std::string ScriptFolder() {
    RunFiles& files = TheRunFiles();
    std::lock_guard lock(files.mutex);
    if (!files.made) {
        // Set before trying, so a failed attempt is not repeated: every later call answers the
        // same, possibly empty, folder until RemoveRunFiles.
        files.made = true;
        // Layout and environment are read again here, with the same test as the user files.
        if (ThisUserFileFolders().besideProgram) {
            files.scriptFolder = ProgramFolder();
        } else {
            const PrivateRunFolder made = MakePrivateRunFolder();
            files.scriptFolder = made.folder;
            files.temporaryFolder = made.temporaryFolder;
        }
    }
    return files.scriptFolder;
}

void RemoveRunFiles() {
    RunFiles& files = TheRunFiles();
    std::lock_guard lock(files.mutex);
    // Each conversion removes its own script; a folder made for this run alone
    // goes with whatever a killed conversion left in it.
    if (!files.temporaryFolder.empty()) {
        std::error_code ignored;
        fs::remove_all(files.temporaryFolder, ignored);
    }
    // Cleared so that a later ScriptFolder call chooses afresh.
    files.made = false;
    files.scriptFolder.clear();
    files.temporaryFolder.clear();
}

} // namespace platform
