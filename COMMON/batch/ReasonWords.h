#pragma once

#include "BatchReason.h"

#include <string>

// A reason in words: a short machine-friendly code for scripts ("not_media")
// and a sentence for people, in a tip, a log or on a terminal. The engine's
// own cause, when it gave one, is part of the sentence. (The window's message
// boxes keep their own fixed texts.)
std::string ReasonCodeName(ReasonCode code);
std::string ReasonSentence(const BatchReason& reason);
// What a converted file whose input ended early says of it.
std::string InputEndedSentence(const InputEndedEarly& ended);
