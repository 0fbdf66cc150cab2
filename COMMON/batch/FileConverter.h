#pragma once

#include "BatchReason.h"
#include "ConvertJob.h"
#include "ProgressRecord.h"

#include <functional>
#include <memory>
#include <string>

// Where a converter reports while it works; the runner records it.
class IConversionProgress {
public:
    virtual ~IConversionProgress() = default;
    // The percentage the engine shows for the file (it may pass 100).
    virtual void Percent(int percent) = 0;
    virtual void Record(const ProgressRecord& record) = 0;
    // Something the user must be told (a refused size, a failed stop).
    virtual void Notice(const BatchReason& reason) = 0;
};

struct ConvertOutcome {
    // The engine says the run went well; whether it made its file is the
    // runner's to check.
    bool ran = false;
    // Why not, when the engine knows (ConversionFailed with its cause).
    BatchReason reason;
    // The encoder's arguments as the event log shows them.
    std::string command;
    // Set when the file was made but its input ended early.
    InputEndedEarly inputEnded;
};

// Converts one file at a time for a batch runner: in this process through the
// engine, or in a child process. One converter serves one runner slot.
class IFileConverter {
public:
    virtual ~IFileConverter() = default;
    // Fills in what probing finds for job.szInputPath; false (reason set) when
    // the file is nothing the encoder reads.
    virtual bool Probe(ConvertJob& job, BatchReason& reason) = 0;
    // Runs the encoder for the frozen job and returns when it has ended. On
    // return job.szOutputPath names the file written.
    virtual ConvertOutcome Convert(ConvertJob& job, IConversionProgress& progress) = 0;
    // From any thread, at any time: the conversion under way ends early and
    // keeps what it wrote; one asked for before its encoder is up does not
    // start it. Returns at once.
    virtual void Stop() = 0;
};

using ConverterFactory = std::function<std::unique_ptr<IFileConverter>()>;
