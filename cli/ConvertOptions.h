#pragma once

#include "batch/BatchRules.h"

#include <string>
#include <vector>

// What the command line asks for, once checked against the window's lists.
struct ConvertOptions {
    int family = 0;
    PanelSelection panel;
    std::string outputDir = ".";
    int jobs = 1;
    bool json = false;
    bool help = false;
    bool version = false;
    std::vector<std::string> files;
};

// Reads argv[1...]. The panel is the family's defaults, then the presets of
// the video codec when one is named, then what the options set, as the window
// would have it. On a bad option answers false with *error saying what was
// wrong and, for a value outside a list, which values there are.
bool ParseConvertOptions(int argc, const char* const* argv, ConvertOptions* options,
                         std::string* error);
