#pragma once

#include "batch/FileConverter.h"

#include <string>
#include <string_view>

// The lines a --run-job child writes to its parent, one report a line: a
// kind, a tab and the fields, tab-separated. Texts (paths, causes, command
// lines) may hold tabs or line breaks of their own, so they travel escaped.
namespace joblines {

std::string PercentLine(int percent);
std::string RecordLine(const ProgressRecord& record);
std::string NoticeLine(const BatchReason& reason);
// How the conversion went, written once at its end: the file written, the
// encoder's command line, why it failed and whether it ran.
std::string OutcomeLines(const ConvertOutcome& outcome, std::string_view output);

// What the parent has learnt from the child's lines so far.
struct ChildReport {
    ConvertOutcome outcome;
    std::string output;
    // The child said how its run ended; a child that died first did not.
    bool ended = false;
};

// Reads one line (without its '\n'): progress goes to progress at once, the
// outcome into report. Answers false for a line that is none of the above.
bool ReadLine(std::string_view line, IConversionProgress& progress, ChildReport& report);

} // namespace joblines
