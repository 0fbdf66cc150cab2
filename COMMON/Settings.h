#pragma once

#include <cstddef>
#include <string>

// The two settings that survive a restart, kept in config.ini (beside the
// program, or in the user's configuration folder when the program is
// installed or its folder is not writable): the output folder last in force and the switch that
// allows feeding inputs through the script front-end. Read once at start, written at exit.

inline constexpr char kSettingsFileName[] = "config.ini";
inline constexpr char kSettingsSection[] = "Config";
inline constexpr char kOutputKey[] = "Output";
inline constexpr char kCoreKey[] = "Core";
// The output folder is kept in a buffer of this size, terminator included.
inline constexpr std::size_t kOutputFolderBufferSize = 128;

// The running program's folder, ending with '/'.
std::string GetProgramFolder();
// Where the program's own files lie (skin, help page, version.ini): the
// program folder, or share/quorvel-video-converter/ of an installed copy.
std::string GetDataFolder();
// Where the encoder tool lies: the program folder, or
// libexec/quorvel-video-converter/ of an installed copy.
std::string GetToolFolder();
// Where the trace goes: the program folder, or the user's state folder.
std::string GetTraceFolder();
// Where config.ini is written: this user's file.
std::string SettingsFilePath();
// The file the settings are read from at start: this user's, or, while there
// is none yet, the one beside a program kept in a folder the user cannot
// write (a copy set up by someone else), so its output folder is not lost.
std::string SettingsFileToRead();
std::string SettingsFileToReadFor(bool besideProgram, const std::string& userFile,
                                  const std::string& programFolder);

// Reads both settings from config.ini, with the program folder as the
// output folder when none is stored; answers 1.
int LoadSettings();
// The same from any file, with the folder to use when Output is empty.
int LoadSettingsFrom(const std::string& iniPath, const std::string& programFolder);

// Copies the stored output folder into a buffer of kOutputFolderBufferSize
// bytes; answers 0 without copying when buffer is missing or nothing is stored.
// A longer folder comes out cut, so it names another folder.
int GetSavedOutputFolder(char* buffer);
// The stored output folder whole, however long; empty when none is stored.
std::string SavedOutputFolder();

// Writes folder as Output into config.ini; answers 0 without writing when the
// text is missing or empty, else 1 (whether the write itself worked is not
// reported: there is no one to tell at exit).
int SaveOutputFolder(const char* folder);
int SaveOutputFolderTo(const std::string& iniPath, const char* folder);

// True when the stored Core value is exactly 1. Safe from any thread.
bool IsCoreEnabled();
