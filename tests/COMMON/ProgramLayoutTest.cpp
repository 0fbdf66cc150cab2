/*
 * Tests how the program's folders are derived from where it lies, using temporary trees and
 * environment variables set per case. A bin folder counts as installed only when its sibling share
 * folder holds quorvel-video-converter; the data then comes from share and the tools from libexec,
 * and otherwise everything sits beside the program. User files stay beside a writable, uninstalled
 * program and otherwise go to XDG config and state folders, falling back under HOME. Run scripts
 * go to a 0700 folder under XDG_RUNTIME_DIR, or to a fresh temporary folder under TMPDIR when that
 * folder is unusable.
 */
#include "TempDir.h"
#include "platform/ProgramFolder.h"
#include "platform/UserFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

namespace fs = std::filesystem;

namespace {

// Sets or removes an environment variable for one scope.
class ScopedEnv {
public:
    // The old value is read before anything changes, so the destructor can put back exactly what
    // was there; a nullopt value unsets the variable for the scope.
    ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name) {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    // Each case therefore leaves the environment as it found it, even when an assertion returns
    // early from the loop body.
    ~ScopedEnv() {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }
    // A copy would restore the old value a second time when it was destroyed.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; every caller here passes a
    // string literal.
    const char* m_name;
    // nullopt records that the variable was unset before, so it is unset again rather than set to
    // an empty string.
    std::optional<std::string> m_old;
};

// lstat reports on a link itself, not its target, and masking with 07777 drops the file-type bits
// so the result compares directly with 0700; a failed lstat yields 0.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

} // namespace

TEST(ProgramLayout, DataAndToolFoldersFollowWhereTheProgramLies) {
    TempDir root;
    fs::create_directories(root.Path() / "build/bin");
    fs::create_directories(root.Path() / "usr/bin");
    fs::create_directories(root.Path() / "usr/share/quorvel-video-converter");
    fs::create_directories(root.Path() / "portable");
    // A bin/ folder whose share/ lacks the package's folder is no installation.
    fs::create_directories(root.Path() / "other/bin");
    fs::create_directories(root.Path() / "other/share/something-else");

    struct Case {
        const char* programFolder;
        bool installed;
        const char* dataFolder;
        const char* toolFolder;
    };
    // Only usr/bin is installed, because usr/share holds the package folder; its libexec tool
    // folder is expected even though the test never creates it.
    const Case cases[] = {
        {"build/bin/", false, "build/bin/", "build/bin/"},
        {"portable/", false, "portable/", "portable/"},
        {"other/bin/", false, "other/bin/", "other/bin/"},
        {"usr/bin/", true, "usr/share/quorvel-video-converter/",
         "usr/libexec/quorvel-video-converter/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.programFolder);
        // root.Folder() is joined straight to relative paths with trailing slashes, and each
        // expected folder keeps that trailing slash.
        const platform::ProgramLayout layout = platform::LayoutFor(root.Folder() + c.programFolder);
        EXPECT_EQ(layout.installed, c.installed);
        EXPECT_EQ(layout.programFolder, root.Folder() + c.programFolder);
        EXPECT_EQ(layout.dataFolder, root.Folder() + c.dataFolder);
        EXPECT_EQ(layout.toolFolder, root.Folder() + c.toolFolder);
    }
}

// The test binary runs from the build tree, so every folder it resolves, including the scripts'
// folder, is its own folder.
TEST(ProgramLayout, ThisTestProgramIsABuildTree) {
    const platform::ProgramLayout layout = platform::ThisProgramLayout();
    EXPECT_FALSE(layout.installed);
    EXPECT_EQ(layout.dataFolder, platform::ProgramFolder());
    EXPECT_EQ(layout.toolFolder, platform::ProgramFolder());
    EXPECT_TRUE(platform::ThisUserFileFolders().besideProgram);
    EXPECT_EQ(platform::ScriptFolder(), platform::ProgramFolder());
}

TEST(UserFiles, BesideAWritableProgramElseInTheXdgFolders) {
    TempDir root;
    fs::create_directories(root.Path() / "usr/bin");
    fs::create_directories(root.Path() / "usr/share/quorvel-video-converter");
    fs::create_directories(root.Path() / "readonly");
    fs::permissions(root.Path() / "readonly", fs::perms::owner_read | fs::perms::owner_exec);
    // Root may write anywhere, so only others see the read-only copy as one.
    const bool readOnlyHolds = ::access((root.Folder() + "readonly").c_str(), W_OK) != 0;

    struct Case {
        const char* name;
        const char* programFolder;
        // nullopt leaves the variable unset for that case.
        std::optional<std::string> configHome, stateHome;
        bool beside;
        std::string config, state;
    };
    const std::string home = root.Folder() + "home";
    // A set XDG folder gets the package name appended without doubling a trailing slash. Relative
    // XDG values are ignored like unset ones and fall back under HOME, and the empty program
    // folder is the root, a writable build tree.
    const Case cases[] = {
        {"build tree", "", std::nullopt, std::nullopt, true, root.Folder(), root.Folder()},
        {"installed, XDG set", "usr/bin/", root.Folder() + "cfg", root.Folder() + "st/", false,
         root.Folder() + "cfg/quorvel-video-converter/",
         root.Folder() + "st/quorvel-video-converter/"},
        {"installed, XDG unset", "usr/bin/", std::nullopt, std::nullopt, false,
         home + "/.config/quorvel-video-converter/",
         home + "/.local/state/quorvel-video-converter/"},
        {"installed, XDG relative", "usr/bin/", "rel/cfg", "rel/st", false,
         home + "/.config/quorvel-video-converter/",
         home + "/.local/state/quorvel-video-converter/"},
        {"read-only copy", "readonly/", std::nullopt, std::nullopt, !readOnlyHolds,
         readOnlyHolds ? home + "/.config/quorvel-video-converter/" : root.Folder() + "readonly/",
         readOnlyHolds ? home + "/.local/state/quorvel-video-converter/"
                       : root.Folder() + "readonly/"},
    };
    // HOME is set once for all cases so the fallback folders land inside the temporary root.
    ScopedEnv homeEnv("HOME", home);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop so each case's XDG values are undone before the next case.
        ScopedEnv config("XDG_CONFIG_HOME", c.configHome);
        ScopedEnv state("XDG_STATE_HOME", c.stateHome);
        const platform::UserFileFolders folders =
            platform::UserFileFoldersFor(platform::LayoutFor(root.Folder() + c.programFolder));
        EXPECT_EQ(folders.besideProgram, c.beside);
        EXPECT_EQ(folders.configFolder, c.config);
        EXPECT_EQ(folders.stateFolder, c.state);
    }
    fs::permissions(root.Path() / "readonly", fs::perms::owner_all);
}

TEST(UserFiles, TheRunScriptsGoToAFolderPrivateToTheUser) {
    TempDir runtime;
    TempDir temporary;
    ScopedEnv tmp("TMPDIR", temporary.Path().string());
    const std::string own = runtime.Folder() + "quorvel-video-converter";
    {
        // The usable case: folder is runtime/quorvel-video-converter/ with mode 0700 and no
        // temporary folder; it is removed so the fallbacks start without it.
        ScopedEnv env("XDG_RUNTIME_DIR", runtime.Path().string());
        const platform::PrivateRunFolder made = platform::MakePrivateRunFolder();
        EXPECT_EQ(made.folder, own + "/");
        EXPECT_TRUE(made.temporaryFolder.empty());
        EXPECT_EQ(ModeOf(own), 0700u);
        fs::remove_all(own);
    }
    struct Case {
        const char* name;
        std::optional<std::string> runtimeDir;
        // Runs before each case to plant the hostile state; cases run in order, so the link case
        // first removes the open folder left by the case before it.
        std::function<void()> plant;
    };
    const Case fallbacks[] = {
        {"no runtime folder", std::nullopt, [] {}},
        {"relative runtime folder", "run/user", [] {}},
        {"runtime folder missing", runtime.Folder() + "missing", [] {}},
        {"our folder open to others", runtime.Path().string(),
         [&] {
             fs::create_directory(own);
             // perms::all gives the folder mode 0777, open to group and others.
             fs::permissions(own, fs::perms::all);
         }},
        {"our folder a planted link", runtime.Path().string(),
         [&] {
             fs::remove_all(own);
             fs::create_directory(runtime.Path() / "elsewhere");
             fs::create_directory_symlink(runtime.Path() / "elsewhere", own);
         }},
    };
    for (const Case& c : fallbacks) {
        SCOPED_TRACE(c.name);
        c.plant();
        ScopedEnv env("XDG_RUNTIME_DIR", c.runtimeDir);
        const platform::PrivateRunFolder made = platform::MakePrivateRunFolder();
        // Each fallback makes a 0700 temporary folder directly inside TMPDIR and uses it with a
        // trailing slash.
        ASSERT_FALSE(made.temporaryFolder.empty());
        EXPECT_EQ(fs::path(made.temporaryFolder).parent_path(), temporary.Path());
        EXPECT_EQ(made.folder, made.temporaryFolder + "/");
        EXPECT_EQ(ModeOf(made.temporaryFolder), 0700u);
        // Nothing may have been created through the planted link.
        EXPECT_TRUE(!fs::exists(runtime.Path() / "elsewhere") ||
                    fs::is_empty(runtime.Path() / "elsewhere"));
    }
}
