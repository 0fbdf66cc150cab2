#pragma once

#include "MediaSupport.h"
#include "TempDir.h"
#include "platform/Process.h"

#include <string>
#include <vector>

namespace avetest {

std::string AvePath();

// Runs a program to its end; answers its exit status and everything it wrote
// to stdout and stderr (merged, as the converter reads them).
struct RunResult {
    platform::ExitStatus status;
    std::string output;
};
RunResult RunProgram(const std::vector<std::string>& argv, const std::string& input = {});

// Whether every line of the tool's output is a progress report the converter
// can parse; the times found are appended to *times.
bool AllProgressLines(const std::string& output, std::vector<int>* times);

} // namespace avetest
