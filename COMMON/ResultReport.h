#pragma once

#include <optional>
#include <string>
#include <string_view>

// What the encoder tool learnt when it checked a finished output, as one line
// of its messages that the engine reads back. The line is readable as it
// stands in the event log and the trace, and its figures are read back
// exactly, whatever the locale.
struct ResultReport {
    enum class Kind {
        // The output is not what was asked for: missing streams, errors when
        // it is decoded, or shorter than what the encoder read. It is not kept.
        Failed,
        // The output is whole, but the input ended before the length it
        // declares (a cut or damaged file).
        InputEndedEarly,
    };
    Kind kind = Kind::Failed;
    // Failed: what the check found, in words.
    std::string what;
    // Seconds: the output's decoded length (Failed), what the encoder read of
    // the input, and the input's declared length (InputEndedEarly).
    double outputSeconds = 0;
    double readSeconds = 0;
    double declaredSeconds = 0;
};

// The line (with "\n") the tool writes for report.
std::string ResultReportLine(const ResultReport& report);
// The report a line holds; nothing for any other line.
std::optional<ResultReport> ParseResultReportLine(std::string_view line);
