#pragma once

#include "ConvertJob.h"

// One file of the media list: its job and whether it has been converted.
struct MediaEntry {
    ConvertJob job;
    int bConverted;
};

// The list holds at most this many files.
inline constexpr int kMaxMediaEntries = 30;
