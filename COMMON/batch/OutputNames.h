#pragma once

#include "BatchReason.h"
#include "BatchRequest.h"

#include <cstddef>
#include <string>
#include <vector>

// How a batch names its outputs: from the input's stem, told apart from one
// another and from every input of the batch, and checked against what the
// output folder takes, all before any file starts.

// An output that got another name than its input's own, and why.
struct OutputRenaming {
    std::size_t file;
    int why; // kSharedStem or kWouldReplaceAnInput
};
inline constexpr int kSharedStem = 1;
inline constexpr int kWouldReplaceAnInput = 2;

// The stem of each file's output, in the request's order; empty for a file an
// earlier batch converted (it keeps its name) and for one whose name cannot
// fit. Files that share a stem get "-2", "-3", ...; so does a file whose
// output would be another input of the batch, which would be written over
// before it is read.
std::vector<std::string> OutputStemsFor(const BatchRequest& request,
                                        std::vector<OutputRenaming>& renamings);

// The name the engine gives the file's output from the stem; empty when the
// stem is empty or the codecs are not the family's.
std::string OutputNameFor(const BatchRequest& request, std::size_t file, const std::string& stem);

// Why no output can be made in the folder under that name (the folder takes
// no files, or the name is longer than its file system takes); None when it
// can. And the reason as the trace says it.
BatchReason OutputCannotBeMade(const std::string& folder, const std::string& output);
std::string OutputReasonTrace(const BatchReason& reason);
