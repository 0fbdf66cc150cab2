#pragma once

#include <optional>
#include <string_view>

// One progress report of the encoder, read once from the encoder tool's line
// and carried as it is to whoever shows it.
struct ProgressRecord {
    int seconds = 0;        // output time written so far, whole seconds
    long long frame = -1;   // frames written; -1 when the encoder did not say
    double fps = -1;        // frames encoded per wall second; -1 unknown
    double speed = -1;      // output seconds per wall second; -1 unknown
    long long sizeKiB = -1; // output size so far; -1 unknown
};

// Reads a progress line of the encoder tool. Its ninth blank-separated word
// is "time=" and whole seconds (receivers have always found the time by that
// position); the other fields are found by their names ("frame=", "fps=",
// "size=", "speed=") and stay unknown when absent or "N/A". Nothing when the
// line is no progress line.
std::optional<ProgressRecord> ParseProgressLine(std::string_view line);
