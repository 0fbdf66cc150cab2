/*
 * Puts reasons into words. ReasonCodeName gives each ReasonCode a fixed snake_case name for
 * scripts, and ReasonSentence builds a sentence from the reason's path, detail and figures. Each
 * code reads its own fields, so a reason must carry the fields its code expects. A value outside
 * the enumerators falls through to "unknown" or "failed".
 */
#include "ReasonWords.h"

#include <charconv>

namespace {

std::string Seconds(double value) {
    char buffer[32];
    // Fixed notation with one decimal: 12.34 becomes "12.3", and the result is "12.3 s".
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    return std::string(buffer, result.ptr) + " s";
}

} // namespace

std::string ReasonCodeName(ReasonCode code) {
    switch (code) {
    case ReasonCode::None:
        return "none";
    case ReasonCode::OutputFolderMissing:
        return "output_folder_missing";
    case ReasonCode::NoFiles:
        return "no_files";
    case ReasonCode::InputMissing:
        return "input_missing";
    case ReasonCode::NameTooLong:
        return "name_too_long";
    case ReasonCode::InvalidFamily:
        return "invalid_family";
    case ReasonCode::NotMedia:
        return "not_media";
    case ReasonCode::SpecialFile:
        return "special_file";
    case ReasonCode::FrameSizeOdd:
        return "frame_size_odd";
    case ReasonCode::ConversionFailed:
        return "conversion_failed";
    case ReasonCode::OutputMissing:
        return "output_missing";
    case ReasonCode::Stopped:
        return "stopped";
    case ReasonCode::RunnerBroke:
        return "runner_broke";
    case ReasonCode::StopRaised:
        return "stop_raised";
    case ReasonCode::Exception:
        return "exception";
    case ReasonCode::OutputRenamed:
        return "output_renamed";
    case ReasonCode::OutputNotWritable:
        return "output_not_writable";
    // Scripts see this code as "output_name_too_long", not as a name derived from the enumerator.
    case ReasonCode::NameTooLongForDisk:
        return "output_name_too_long";
    case ReasonCode::ResultCheckFailed:
        return "result_check_failed";
    }
    // Reached only for a value that is none of the listed enumerators.
    return "unknown";
}

std::string ReasonSentence(const BatchReason& reason) {
    const std::string& detail = reason.detail;
    switch (reason.code) {
    case ReasonCode::None:
        return {};
    case ReasonCode::OutputFolderMissing:
        return "the output folder " + reason.path + " is not there";
    case ReasonCode::NoFiles:
        return "no input files";
    case ReasonCode::InputMissing:
        // The detail, when the checker gave one, replaces this stock message.
        return detail.empty() ? "No such file or directory" : detail;
    case ReasonCode::NameTooLong:
        return "the name is too long";
    case ReasonCode::InvalidFamily:
        // figures[0] holds the family number that was refused.
        return "unknown target family " + std::to_string(reason.figures[0]);
    case ReasonCode::NotMedia:
        // An unreadable file says why it could not be read.
        return detail.empty() ? "not a video or picture the encoder can read" : detail;
    case ReasonCode::SpecialFile:
        return "not a regular file (a folder, pipe or device)";
    case ReasonCode::FrameSizeOdd:
        // figures hold width and height, so a 721 by 480 frame reads "721x480 is refused".
        return "FLV needs an even frame size; " + std::to_string(reason.figures[0]) + "x" +
               std::to_string(reason.figures[1]) + " is refused";
    case ReasonCode::ConversionFailed:
        // The engine's own cause, when known, is appended after a colon.
        return detail.empty() ? "the encoder failed (the system journal may say more)"
                              : "the encoder failed: " + detail;
    case ReasonCode::OutputMissing:
        return "the encoder ended without making " + reason.path;
    case ReasonCode::Stopped:
        return "stopped";
    case ReasonCode::RunnerBroke:
        return "reading the encoder's output broke down";
    case ReasonCode::StopRaised:
        return "asking the encoder to stop failed";
    case ReasonCode::Exception:
        return detail.empty() ? "an unexpected error" : "an unexpected error: " + detail;
    case ReasonCode::OutputNotWritable:
        return "cannot write in " + reason.path + ": " + detail;
    case ReasonCode::NameTooLongForDisk:
        // figures[0] is the longest name the folder's file system takes, as OutputCannotBeMade
        // fills it; the wording matches OutputReasonTrace apart from the capital letter.
        return "the output name is longer than the file system allows (" +
               std::to_string(reason.figures[0]) + " bytes): " + reason.path;
    case ReasonCode::ResultCheckFailed:
        return "the output failed its check: " + detail;
    case ReasonCode::OutputRenamed:
        // figures[0] equal to 2 is kWouldReplaceAnInput, and any other value reads as a shared
        // stem; detail holds the output name the file was given.
        return (reason.figures[0] == 2 ? "its output would replace another input of the batch"
                                       : "has the same name as an earlier file") +
               std::string("; its output is ") + detail;
    }
    // Reached only for a value outside the enumerators.
    return "failed";
}

std::string InputEndedSentence(const InputEndedEarly& ended) {
    // Short enough for a list cell's tip.
    return "the input ended early: " + Seconds(ended.readSeconds) + " of its " +
           Seconds(ended.declaredSeconds) + " converted";
}
