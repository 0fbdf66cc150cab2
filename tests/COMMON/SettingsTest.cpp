#include "Settings.h"
#include "ProfileFile.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace {

std::string SavedFolder() {
    char buffer[kOutputFolderBufferSize];
    std::memset(buffer, 'Z', sizeof buffer);
    if (!GetSavedOutputFolder(buffer))
        return "<none>";
    return buffer;
}

} // namespace

TEST(ProfileFile, ReadsLikeProfileReaders) {
    TempDir dir;
    const std::string ini = dir.File("a.ini");
    WriteFile(ini, "; comment = not a key\r\n"
                   "[Other]\r\n"
                   "Output=/wrong\r\n"
                   "  [ config ]  \r\n"
                   "  OUTPUT =  /videos/out  \r\n"
                   "output=/second\r\n"
                   "Core= 2x\r\n"
                   "Empty=\r\n"
                   "[Config]\r\n"
                   "Late=yes");
    EXPECT_EQ(ProfileFile::ReadString(ini, "Config", "Output"), "/videos/out");
    EXPECT_EQ(ProfileFile::ReadString(ini, "CONFIG", "core"), "2x");
    EXPECT_EQ(ProfileFile::ReadString(ini, "Config", "Empty"), "");
    EXPECT_EQ(ProfileFile::ReadString(ini, "Config", "Late"), std::nullopt); // first section wins
    EXPECT_EQ(ProfileFile::ReadString(ini, "Other", "Output"), "/wrong");
    EXPECT_EQ(ProfileFile::ReadString(ini, "Config", "; comment"), std::nullopt);
    EXPECT_EQ(ProfileFile::ReadString(ini, "Missing", "Output"), std::nullopt);
    EXPECT_EQ(ProfileFile::ReadString(dir.File("none.ini"), "Config", "Output"), std::nullopt);

    struct Case {
        const char* value;
        int expected;
    };
    for (Case c : {Case{"1", 1}, Case{"0", 0}, Case{"2", 2}, Case{" 12 ", 12}, Case{"abc", 0},
                   Case{"3abc", 3}, Case{"-4", -4}, Case{"", 7}, Case{"99999999999", 2147483647}}) {
        WriteFile(ini, std::string("[Config]\nCore=") + c.value + "\n");
        EXPECT_EQ(ProfileFile::ReadInt(ini, "Config", "Core", 7), c.expected) << c.value;
    }
    EXPECT_EQ(ProfileFile::ReadInt(dir.File("none.ini"), "Config", "Core", 7), 7);
}

TEST(ProfileFile, AByteOrderMarkIsNoPartOfTheFirstSection) {
    TempDir dir;
    const std::string ini = dir.File("a.ini");
    WriteFile(ini, "\xEF\xBB\xBF[Config]\r\nOutput=/videos/out\r\n");
    EXPECT_EQ(ProfileFile::ReadString(ini, "Config", "Output"), "/videos/out");
    // Written back as it was found, mark and all, with the one change.
    ASSERT_TRUE(ProfileFile::WriteString(ini, "Config", "Output", "/new"));
    EXPECT_EQ(ReadFile(ini), "\xEF\xBB\xBF[Config]\r\nOutput=/new\r\n");
}

TEST(ProfileFile, WritingKeepsEverythingElse) {
    TempDir dir;
    const std::string ini = dir.File("a.ini");
    WriteFile(ini, "; my settings\r\n[Config]\r\nCore=0\r\nOutput=/old\r\n; keep me\r\n\r\n"
                   "[Other]\r\nOutput=/other\r\n");
    ASSERT_TRUE(ProfileFile::WriteString(ini, "config", "Output", "/new folder"));
    EXPECT_EQ(ReadFile(ini), "; my settings\r\n[Config]\r\nCore=0\r\nOutput=/new folder\r\n"
                             "; keep me\r\n\r\n[Other]\r\nOutput=/other\r\n");

    // A new key joins the end of its section, before the blank line.
    ASSERT_TRUE(ProfileFile::WriteString(ini, "Other", "Extra", "1"));
    ASSERT_TRUE(ProfileFile::WriteString(ini, "Config", "Added", "x"));
    EXPECT_EQ(ReadFile(ini), "; my settings\r\n[Config]\r\nCore=0\r\nOutput=/new folder\r\n"
                             "; keep me\r\nAdded=x\r\n\r\n[Other]\r\nOutput=/other\r\nExtra=1\r\n");

    // A new section is appended; an LF file stays LF, even without a final line end.
    WriteFile(ini, "[Other]\nA=1");
    ASSERT_TRUE(ProfileFile::WriteString(ini, "Config", "Output", "/x"));
    EXPECT_EQ(ReadFile(ini), "[Other]\nA=1\n\n[Config]\nOutput=/x\n");

    // No file at all.
    const std::string fresh = dir.File("fresh.ini");
    ASSERT_TRUE(ProfileFile::WriteString(fresh, "Config", "Output", "/y"));
    EXPECT_EQ(ReadFile(fresh), "[Config]\nOutput=/y\n");

    // A value that would add a line of its own is refused; the file stays.
    EXPECT_FALSE(ProfileFile::WriteString(fresh, "Config", "Output", "/y\n[Evil]"));
    EXPECT_EQ(ReadFile(fresh), "[Config]\nOutput=/y\n");
    EXPECT_FALSE(std::filesystem::exists(fresh + ".new"));

    // An unwritable folder fails without harm.
    EXPECT_FALSE(ProfileFile::WriteString(dir.File("no/such/dir.ini"), "Config", "Output", "/z"));
}

TEST(Settings, MissingFileGivesTheDefaultsAndExitWritesTheFolder) {
    TempDir dir;
    const std::string ini = dir.File("config.ini");
    const std::string programFolder = dir.Folder();
    ASSERT_EQ(LoadSettingsFrom(ini, programFolder), 1);
    EXPECT_EQ(SavedFolder(), programFolder);
    EXPECT_TRUE(IsCoreEnabled());

    // What the main window does at exit.
    ASSERT_EQ(SaveOutputFolderTo(ini, SavedFolder().c_str()), 1);
    EXPECT_EQ(ProfileFile::ReadString(ini, "Config", "Output"), programFolder);
    ASSERT_EQ(LoadSettingsFrom(ini, "/elsewhere/"), 1);
    EXPECT_EQ(SavedFolder(), programFolder);
}

TEST(Settings, OutputValues) {
    TempDir dir;
    const std::string ini = dir.File("config.ini");
    struct Case {
        std::string value, expected;
    };
    const std::string long200 = "/" + std::string(199, 'o');
    // 126 ASCII bytes then a two-byte letter: cutting at 127 would split it.
    const std::string splitLetter = "/" + std::string(125, 'p') + "é";
    for (const Case& c :
         {Case{"/videos", "/videos"}, Case{"", "/prog/"}, Case{long200, long200.substr(0, 127)},
          Case{splitLetter, "/" + std::string(125, 'p')},
          // Relative folders belong to the program folder, not to wherever
          // the program was started.
          Case{"rel/dir", "/prog/rel/dir"}, Case{"./out/", "/prog/./out/"},
          Case{"../videos", "/prog/../videos"},
          Case{long200.substr(1), ("/prog/" + long200.substr(1)).substr(0, 127)}}) {
        WriteFile(ini, "[Config]\nOutput=" + c.value + "\n");
        LoadSettingsFrom(ini, "/prog/");
        EXPECT_EQ(SavedFolder(), c.expected) << c.value;
    }
    // Whole, as the window takes it: a cut folder would be another folder.
    WriteFile(ini, "[Config]\nOutput=" + long200 + "\n");
    LoadSettingsFrom(ini, "/prog/");
    EXPECT_EQ(SavedOutputFolder(), long200);
    SaveOutputFolderTo(ini, (long200 + "/more").c_str());
    LoadSettingsFrom(ini, "/prog/");
    EXPECT_EQ(SavedOutputFolder(), long200 + "/more");
    WriteFile(ini, "[Config]\nCore=1\n");
    LoadSettingsFrom(ini, "/prog/");
    EXPECT_EQ(SavedFolder(), "/prog/");
    EXPECT_EQ(GetSavedOutputFolder(nullptr), 0);
}

TEST(Settings, AReadOnlyCopysOwnFileStartsTheUsersSettings) {
    TempDir program;
    TempDir user;
    const std::string mine = user.File("config.ini");
    // Beside a program the user may write, the user's file is the one beside it.
    EXPECT_EQ(SettingsFileToReadFor(true, program.File("config.ini"), program.Folder()),
              program.File("config.ini"));
    // Elsewhere, until the user has a file of their own, the program's own
    // file gives the settings to start from; there is none here yet.
    EXPECT_EQ(SettingsFileToReadFor(false, mine, program.Folder()), mine);
    WriteFile(program.File("config.ini"), "[Config]\nOutput=/shared/videos/\n");
    EXPECT_EQ(SettingsFileToReadFor(false, mine, program.Folder()), program.File("config.ini"));
    LoadSettingsFrom(SettingsFileToReadFor(false, mine, program.Folder()), program.Folder());
    EXPECT_EQ(SavedOutputFolder(), "/shared/videos/");
    WriteFile(mine, "[Config]\nOutput=/mine/\n");
    EXPECT_EQ(SettingsFileToReadFor(false, mine, program.Folder()), mine);
}

TEST(Settings, CoreSwitch) {
    TempDir dir;
    const std::string ini = dir.File("config.ini");
    struct Case {
        const char* line;
        bool enabled;
    };
    for (Case c :
         {Case{"Core=1", true}, Case{"Core=0", false}, Case{"Core=2", false},
          Case{"Core=yes", false}, Case{"Core=", true}, Case{"", true}, Case{"core = 1 ", true}}) {
        WriteFile(ini, std::string("[Config]\n") + c.line + "\n");
        LoadSettingsFrom(ini, "/prog/");
        EXPECT_EQ(IsCoreEnabled(), c.enabled) << c.line;
    }
}

TEST(Settings, SaveRefusesEmptyText) {
    TempDir dir;
    const std::string ini = dir.File("config.ini");
    EXPECT_EQ(SaveOutputFolderTo(ini, nullptr), 0);
    EXPECT_EQ(SaveOutputFolderTo(ini, ""), 0);
    EXPECT_FALSE(std::filesystem::exists(ini));
    // Whether the write worked is not the caller's concern.
    EXPECT_EQ(SaveOutputFolderTo(dir.File("no/such/config.ini"), "/x"), 1);
}

TEST(Settings, ProgramFolderIsThisProgramsFolder) {
    const std::string folder = GetProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    EXPECT_EQ(std::filesystem::path(self).parent_path().string() + "/", folder);
    EXPECT_EQ(SettingsFilePath(), folder + "config.ini");
}
