#pragma once

#include <string>
#include <vector>

// What the converter's command line asks for: files to add (as the desktop's
// "Open With" passes them), or a question answered on the terminal.
struct StartArguments {
    bool help = false;
    bool version = false;
    std::vector<std::string> files;
    // Set when an argument was not understood; names it.
    std::string error;
};

// args without the program name. Everything after "--", and every argument
// not starting with '-', is a file.
StartArguments ParseStartArguments(const std::vector<std::string>& args);

// The texts for --help and --version, each ending with a line feed.
std::string StartHelpText(const std::string& programName);
std::string StartVersionText();
