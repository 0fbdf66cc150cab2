/*
 * Maps each engine reason code to how the window reports it: six codes get a message box with
 * fixed text and caption, nine ask for the problem report, and the remaining four give nothing.
 */
#include "ReasonTexts.h"

#include "Diagnostics.h"

ReasonPrompt PromptFor(const BatchReason& reason) {
    using K = ReasonPrompt::Kind;
    switch (reason.code) {
    case ReasonCode::OutputFolderMissing:
        return {K::Message, "Destination Folder not exist!!!", kProductTitle};
    case ReasonCode::NoFiles:
        return {K::Message, "Please add media file ....", "Info"};
    case ReasonCode::InputMissing:
        return {K::Message,
                " There is a internal error !Please restart the apllication to try again! ",
                "Info"};
    case ReasonCode::FrameSizeOdd:
        return {K::Message, " Destionation File Width/Height must be a multiple of 2 ! ", "Info"};
    case ReasonCode::StopRaised:
        return {K::Message, "aSDFSFasdfAS", kProductTitle};
    case ReasonCode::RunnerBroke:
        // Only this case sets an icon; every other message keeps the Information default from
        // ReasonPrompt.
        return {K::Message, "ERROR", kProductTitle, MessageIcon::Error};
    case ReasonCode::NameTooLong:
    case ReasonCode::OutputNotWritable:
    case ReasonCode::NameTooLongForDisk:
    case ReasonCode::NotMedia:
    case ReasonCode::SpecialFile:
    case ReasonCode::ConversionFailed:
    case ReasonCode::ResultCheckFailed:
    case ReasonCode::OutputMissing:
    case ReasonCode::Exception:
        // Text and caption stay empty; only the kind is used for these codes.
        return {K::ProblemReport, {}, {}};
    case ReasonCode::None:
    case ReasonCode::InvalidFamily:
    case ReasonCode::Stopped:
    // The row's output name says it; the trace has it too.
    case ReasonCode::OutputRenamed:
        break;
    }
    // A code value outside the cases listed also ends here, giving a default prompt of kind
    // Nothing.
    return {};
}
