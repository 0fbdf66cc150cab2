/*
 * Encodes a child's progress and outcome as tab-separated lines and decodes them on the parent's
 * side. Texts pass through Escaped, which turns backslash, tab and newline into two-character
 * sequences, so Fields can split a line on every tab; numbers go through to_chars and from_chars.
 * ReadLine picks the kind from the first field and checks each kind's field count; only a "ran"
 * line sets ended, and OutcomeLines writes it last.
 */
#include "JobLines.h"

#include <charconv>
#include <vector>

namespace joblines {
namespace {

std::string Escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        // The backslash is escaped too, so a path holding a backslash followed by t comes back as
        // those two characters rather than as a tab.
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string Unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A lone backslash at the very end, which Escaped never writes, is kept as it is; any
        // escaped character other than t or n stands for itself, so two backslashes give one.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        out += next == 't' ? '\t' : next == 'n' ? '\n' : next;
    }
    return out;
}

// Splits on every tab and keeps empty fields: "a\t\tb" gives three fields, and an empty line gives
// one empty field, so fields[0] always exists.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t from = 0;
    while (true) {
        const std::size_t tab = line.find('\t', from);
        fields.push_back(line.substr(from, tab == std::string_view::npos ? tab : tab - from));
        if (tab == std::string_view::npos)
            return fields;
        from = tab + 1;
    }
}

// Numbers are written and read without the locale, which the engine's
// libraries may have changed.
template <typename Number> std::string Text(Number value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

template <typename Number> bool Read(std::string_view text, Number& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole field must be the number: "12x" and an empty field fail, as does a value outside
    // the type's range.
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

std::string ReasonFields(const BatchReason& reason) {
    return Text(static_cast<int>(reason.code)) + '\t' + Text(reason.figures[0]) + '\t' +
           Text(reason.figures[1]) + '\t' + Escaped(reason.path) + '\t' + Escaped(reason.detail);
}

// The reason in fields[1...5]; false when they do not make one.
bool ReadReason(const std::vector<std::string_view>& fields, BatchReason& reason) {
    int code = 0;
    // A reason line is the kind plus five fields; a code outside 0..kLastReasonCode is refused, so
    // the cast below stays within that range.
    if (fields.size() != 6 || !Read(fields[1], code) || code < 0 ||
        code > static_cast<int>(kLastReasonCode) || !Read(fields[2], reason.figures[0]) ||
        !Read(fields[3], reason.figures[1]))
        return false;
    reason.code = static_cast<ReasonCode>(code);
    reason.path = Unescaped(fields[4]);
    reason.detail = Unescaped(fields[5]);
    return true;
}

} // namespace

std::string PercentLine(int percent) {
    return "percent\t" + Text(percent) + '\n';
}

std::string RecordLine(const ProgressRecord& record) {
    return "record\t" + Text(record.seconds) + '\t' + Text(record.frame) + '\t' + Text(record.fps) +
           '\t' + Text(record.speed) + '\t' + Text(record.sizeKiB) + '\n';
}

std::string NoticeLine(const BatchReason& reason) {
    return "notice\t" + ReasonFields(reason) + '\n';
}

std::string OutcomeLines(const ConvertOutcome& outcome, std::string_view output) {
    std::string lines = "output\t" + Escaped(output) + '\n';
    lines += "command\t" + Escaped(outcome.command) + '\n';
    lines += "reason\t" + ReasonFields(outcome.reason) + '\n';
    // The early line is written only when inputEnded tests true, so otherwise the parent's report
    // keeps its default there.
    if (outcome.inputEnded)
        lines += "early\t" + Text(outcome.inputEnded.readSeconds) + '\t' +
                 Text(outcome.inputEnded.declaredSeconds) + '\n';
    // ran comes last, so the parent's ended flag turns true only after the other outcome lines
    // have been read.
    lines += std::string("ran\t") + (outcome.ran ? "1" : "0") + '\n';
    return lines;
}

bool ReadLine(std::string_view line, IConversionProgress& progress, ChildReport& report) {
    const std::vector<std::string_view> fields = Fields(line);
    const std::string_view kind = fields[0];
    if (kind == "percent" && fields.size() == 2) {
        int percent = 0;
        if (!Read(fields[1], percent))
            return false;
        progress.Percent(percent);
        return true;
    }
    if (kind == "record" && fields.size() == 6) {
        ProgressRecord record;
        if (!Read(fields[1], record.seconds) || !Read(fields[2], record.frame) ||
            !Read(fields[3], record.fps) || !Read(fields[4], record.speed) ||
            !Read(fields[5], record.sizeKiB))
            return false;
        progress.Record(record);
        return true;
    }
    if (kind == "notice") {
        BatchReason reason;
        if (!ReadReason(fields, reason))
            return false;
        progress.Notice(reason);
        return true;
    }
    // Unlike notice, a reason line fills the report rather than going to progress.
    if (kind == "reason")
        return ReadReason(fields, report.outcome.reason);
    if (kind == "early" && fields.size() == 3) {
        InputEndedEarly& ended = report.outcome.inputEnded;
        return Read(fields[1], ended.readSeconds) && Read(fields[2], ended.declaredSeconds);
    }
    if (kind == "output" && fields.size() == 2) {
        report.output = Unescaped(fields[1]);
        return true;
    }
    if (kind == "command" && fields.size() == 2) {
        report.outcome.command = Unescaped(fields[1]);
        return true;
    }
    if (kind == "ran" && fields.size() == 2 && (fields[1] == "0" || fields[1] == "1")) {
        report.outcome.ran = fields[1] == "1";
        report.ended = true;
        return true;
    }
    return false;
}

} // namespace joblines
