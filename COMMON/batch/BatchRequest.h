#pragma once

#include "BatchRules.h"
#include "ConvertJob.h"

#include <string>
#include <vector>

// A batch as a front end hands it to the runner: its files, where the
// outputs go, the settings frozen for all of them, and the front end's policy.

// What a front end decides about its batches.
struct BatchPolicy {
    // The window ends the batch at the first failure; a script's tool goes on
    // with the next file and counts it.
    bool endAtFirstFailure = true;
    // A file stopped after its encoder wrote something counts as converted
    // (the window marks its row and does not convert it again) rather than
    // as stopped.
    bool stoppedFileCounts = true;
};
inline constexpr BatchPolicy kWindowPolicy{true, true};
inline constexpr BatchPolicy kCommandLinePolicy{false, false};

// One file as the front end lists it.
struct BatchInput {
    // The input path and, when probed already, what probing found.
    ConvertJob job{};
    bool probed = false;
    // Converted by an earlier batch: skipped.
    bool converted = false;
    bool ticked = true;
};

struct BatchRequest {
    std::vector<BatchInput> files;
    std::string outputFolder;
    PanelSelection panel;
    int family = 0;
    BatchPolicy policy;
    // Files converted at once, 1 or more.
    int filesAtOnce = 1;
};
