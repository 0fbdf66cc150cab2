#pragma once

#include "ProgramFolder.h"

#include <string>

namespace platform {

// Where this user's files go: config.ini, the trace and the script of a
// conversion. A build tree or a portable copy in a folder the user may write
// keeps them beside the program. An installed copy, or one in a folder the
// user cannot write, uses the XDG base folders instead:
// $XDG_CONFIG_HOME/quorvel-video-converter/ for config.ini,
// $XDG_STATE_HOME/quorvel-video-converter/ for the trace, and a private file
// of the run under $XDG_RUNTIME_DIR (or a private temporary folder) for the
// script. Folders end with '/'.
struct UserFileFolders {
    bool besideProgram = true;
    std::string configFolder;
    std::string stateFolder;
};

// The folders for a program laid out as layout, from the environment as it
// is now; nothing is created.
UserFileFolders UserFileFoldersFor(const ProgramLayout& layout);
// For the running program.
UserFileFolders ThisUserFileFolders();

// The folder of config.ini and of the trace, created (private to the user)
// when it is a per-user folder that does not exist yet.
std::string UserConfigFolder();
std::string UserStateFolder();

// The folder that takes the scripts of this run's conversions: the program's
// folder when user files live beside it, else a folder private to the user
// (see MakePrivateRunFolder). Safe from any thread; the same folder for the
// whole run. Empty when no private place could be made.
std::string ScriptFolder();
// Removes the private temporary folder made for this run, if any.
void RemoveRunFiles();

// A folder for this run's scripts: $XDG_RUNTIME_DIR/quorvel-video-converter/
// when that folder is the user's own and closed to others, else a new private
// temporary folder (then also in temporaryFolder, to be removed at exit).
struct PrivateRunFolder {
    std::string folder;          // ends with '/'; empty when nothing could be made
    std::string temporaryFolder; // the folder made for this run, if one was
};
PrivateRunFolder MakePrivateRunFolder();

} // namespace platform
