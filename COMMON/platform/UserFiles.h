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

// The script file of this run: edit.avs beside the program, or a file of
// mode 0600 private to this run. Safe from any thread; the same path for the
// whole run. Empty when no private place could be made.
std::string ScriptFilePath();
// Removes the run's private script file and its temporary folder, if any.
void RemoveRunFiles();

// A new empty file of mode 0600 for this run's script, in
// $XDG_RUNTIME_DIR/quorvel-video-converter/ when that folder is the user's
// own and closed to others, else in a new private temporary folder.
struct PrivateRunFile {
    std::string path;            // empty when nothing could be made
    std::string temporaryFolder; // the folder made for it, if one was
};
PrivateRunFile MakePrivateRunScript();

} // namespace platform
