#pragma once

#include <string>

// Why a batch, a file or the engine stopped short, as a value: a code and
// the figures that go with it. Each front end words it in its own way; the
// engine never does.
enum class ReasonCode {
    None,
    OutputFolderMissing, // the output folder is not there (path)
    NoFiles,             // the list is empty
    InputMissing,        // the input file has gone (path; detail: the system's words)
    NameTooLong,         // the output name would not fit a job (path)
    OutputNotWritable,   // no file can be made in the output folder (path; detail: why)
    NameTooLongForDisk,  // the output's file name is longer than its file system takes
                         // (path: the output; figures[0]: the longest it takes)
    InvalidFamily,       // the target family is not one of the five (figures[0])
    NotMedia,            // probing found nothing the encoder reads (path)
    SpecialFile,         // a folder, pipe or device, not a regular file (path)
    FrameSizeOdd,        // an FLV input asked for an odd size (figures: width, height)
    ConversionFailed,    // the encoder failed (path: the output; detail: the cause)
    OutputMissing,       // the encoder ended but made no file (path: the output)
    Stopped,             // the user or a signal stopped it
    RunnerBroke,         // reading the encoder's output broke down
    StopRaised,          // asking the engine to stop raised an exception
    Exception,           // the batch itself raised an exception
    OutputRenamed,       // an output got another name (path: the input; detail: the
                         // output; figures[0]: 1 shared a stem, 2 would replace an input)
    ResultCheckFailed,   // the finished output is not what was asked for (path: the output;
                         // detail: what the check found; figures: its decoded length and the
                         // length the encoder read, in milliseconds)
};

// The last code, for readers of codes that came from elsewhere.
inline constexpr ReasonCode kLastReasonCode = ReasonCode::ResultCheckFailed;

struct BatchReason {
    ReasonCode code = ReasonCode::None;
    std::string path;
    int figures[2] = {0, 0};
    std::string detail;

    explicit operator bool() const { return code != ReasonCode::None; }
};

// A converted file whose input ended before the length it declares (cut or
// damaged): the output holds all there was, and the user is told so.
struct InputEndedEarly {
    double readSeconds = 0;
    double declaredSeconds = 0;

    explicit operator bool() const { return declaredSeconds > 0; }
};
