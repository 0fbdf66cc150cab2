/*
 * Helpers for running the ave tool under test. It finds ave in the build's program folder, runs a
 * program with a pipe for stdin and stdout and stderr merged, reading until it exits, and checks
 * that output holds nothing but progress lines.
 */
#include "AveTestSupport.h"

#include <cstdio>
#include <sstream>

#ifndef QVC_PROGRAM_FOLDER
#error "QVC_PROGRAM_FOLDER must name the folder that holds ave"
#endif

namespace avetest {

// The folder macro is joined to the name with no separator, so it must end with one.
std::string AvePath() {
    return std::string(QVC_PROGRAM_FOLDER) + "ave";
}

RunResult RunProgram(const std::vector<std::string>& argv, const std::string& input) {
    platform::SpawnOptions options;
    options.argv = argv;
    options.input = platform::ChildStream::Pipe;
    options.output = platform::ChildStream::Pipe;
    options.error = platform::ChildStream::ToStdout;
    options.dieWithParent = true;
    platform::Process process;
    RunResult result;
    // A failed start is reported as the shell's exit code 127, with the error's text as the
    // output.
    if (const std::error_code ec = process.Start(options)) {
        result.status.code = 127;
        result.output = ec.message();
        return result;
    }
    if (!input.empty())
        process.WriteInput(input);
    // Input is closed even when none was given, so the child sees end of file instead of waiting
    // for more.
    process.CloseInput();
    char buffer[4096];
    ssize_t n;
    while ((n = process.ReadOutput(buffer)) > 0)
        result.output.append(buffer, static_cast<std::size_t>(n));
    result.status = process.Wait();
    return result;
}

bool AllProgressLines(const std::string& output, std::vector<int>* times) {
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        int seconds = -1;
        // Eight whitespace-separated fields are skipped, and the ninth must be "time=" and a whole
        // number; any other line fails at once.
        if (std::sscanf(line.c_str(), "%*s %*s %*s %*s %*s %*s %*s %*s time=%d", &seconds) != 1)
            return false;
        times->push_back(seconds);
    }
    // Empty output passes; otherwise the last line must end with a newline.
    return output.empty() || output.back() == '\n';
}

} // namespace avetest
