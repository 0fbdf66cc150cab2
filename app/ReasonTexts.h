#pragma once

#include "EngineSeams.h"
#include "batch/BatchReason.h"

#include <QString>

// How the window tells the user about a reason the engine gives: a message
// box with its fixed text, the problem report, or nothing at all.
struct ReasonPrompt {
    enum Kind { Nothing, Message, ProblemReport } kind = Nothing;
    QString text;
    QString caption;
    MessageIcon icon = MessageIcon::Information;
};

ReasonPrompt PromptFor(const BatchReason& reason);
