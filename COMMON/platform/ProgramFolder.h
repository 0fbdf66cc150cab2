#pragma once

#include <string>

namespace platform {

// The folder of the running program file, ending with '/'; empty when the
// kernel does not say where the program lies.
std::string ProgramFolder();

// Where the program's own files lie. A build tree or a portable copy keeps
// everything in the program folder. An installed copy has its programs in
// <prefix>/bin/, its data in <prefix>/share/quorvel-video-converter/ and the
// encoder tool, which is no user command, in
// <prefix>/libexec/quorvel-video-converter/. Every folder ends with '/'.
struct ProgramLayout {
    std::string programFolder;
    std::string dataFolder; // skin, help page, version.ini
    std::string toolFolder; // the encoder tool
    bool installed = false;
};

inline constexpr char kPackageFolderName[] = "quorvel-video-converter";

// The layout around programFolder: installed when it is a bin/ folder with
// the package's share/ folder beside it.
ProgramLayout LayoutFor(const std::string& programFolder);
// The layout of the running program.
ProgramLayout ThisProgramLayout();

} // namespace platform
