#pragma once

#include "batch/BatchReason.h"

#include <string>

// How the command line words a reason: a short machine-friendly code for
// --json ("not_media") and a sentence for people. The engine's own cause,
// when it gave one, is part of the sentence.
std::string ReasonCodeName(ReasonCode code);
std::string ReasonSentence(const BatchReason& reason);
