/*
 * Turns a ResultReport into one fixed-format line and parses such a line back. The head tells the
 * kind. Each figure is written with three decimals by to_chars and read back by from_chars, and
 * neither depends on the locale. Parsing must match the whole line, so a line that only looks like
 * a report gives nothing.
 */
#include "ResultReport.h"

#include <charconv>

namespace {

constexpr std::string_view kFailedHead = "ave: the output failed its check: ";
constexpr std::string_view kEarlyHead = "ave: the input ended early: ";

// Example: 12.5 becomes "12.500".
std::string Seconds(double value) {
    char buffer[32];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
    return std::string(buffer, result.ptr);
}

// Reads "<number> s" at the start of text and moves past it.
bool TakeSeconds(std::string_view& text, double& value) {
    // from_chars reads the number, and the text after it must go on with " s". The prefix removed
    // is the number plus those two characters. from_chars accepts no leading '+' or blank.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || !std::string_view(end, text.data() + text.size()).starts_with(" s"))
        return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()) + 2);
    return true;
}

bool TakeWords(std::string_view& text, std::string_view words) {
    if (!text.starts_with(words))
        return false;
    text.remove_prefix(words.size());
    return true;
}

} // namespace

std::string ResultReportLine(const ResultReport& report) {
    if (report.kind == ResultReport::Kind::InputEndedEarly)
        return std::string(kEarlyHead) + "read " + Seconds(report.readSeconds) + " s of " +
               Seconds(report.declaredSeconds) + " s declared\n";
    // The cause comes last, so that no text of its own can be taken for a
    // figure.
    return std::string(kFailedHead) + "output " + Seconds(report.outputSeconds) + " s, read " +
           Seconds(report.readSeconds) + " s: " + report.what + "\n";
}

std::optional<ResultReport> ParseResultReportLine(std::string_view line) {
    // Trailing CR and LF are dropped, so a line parses the same whichever line end it was read
    // with.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    ResultReport report;
    if (TakeWords(line, kEarlyHead)) {
        report.kind = ResultReport::Kind::InputEndedEarly;
        // Example: "ave: the input ended early: read 12.500 s of 30.000 s declared" gives
        // readSeconds 12.5 and declaredSeconds 30. Any text after " declared" makes the parse
        // fail.
        if (TakeWords(line, "read ") && TakeSeconds(line, report.readSeconds) &&
            TakeWords(line, " of ") && TakeSeconds(line, report.declaredSeconds) &&
            line == " declared")
            return report;
        return std::nullopt;
    }
    if (TakeWords(line, kFailedHead) && TakeWords(line, "output ") &&
        TakeSeconds(line, report.outputSeconds) && TakeWords(line, ", read ") &&
        TakeSeconds(line, report.readSeconds) && TakeWords(line, ": ")) {
        // Whatever follows ": " is the cause, even when it is empty or holds colons.
        report.what = std::string(line);
        return report;
    }
    return std::nullopt;
}
