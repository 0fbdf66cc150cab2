#include "OutputNames.h"

#include "CommandLine.h"
#include "platform/FileChecks.h"

#include <filesystem>
#include <set>
#include <system_error>

namespace {

// The same file, whichever way its name is written.
std::string FileKey(const std::string& path) {
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    return error ? path : canonical.string();
}

} // namespace

std::string OutputNameFor(const BatchRequest& request, std::size_t file, const std::string& stem) {
    ConvertJob job = request.files[file].job;
    FillJobFromPanel(request.family, request.panel, job);
    const std::string suffix = OutputNameSuffix(job);
    return suffix.empty() || stem.empty() ? std::string() : stem + suffix;
}

std::vector<std::string> OutputStemsFor(const BatchRequest& request,
                                        std::vector<OutputRenaming>& renamings) {
    // Names are told apart among the files this batch may convert; one
    // converted by an earlier batch keeps the name it has.
    std::vector<std::string> inputs;
    std::vector<std::size_t> places;
    for (std::size_t i = 0; i < request.files.size(); ++i) {
        if (!request.files[i].converted) {
            inputs.emplace_back(request.files[i].job.szInputPath);
            places.push_back(i);
        }
    }
    std::vector<std::size_t> renamed;
    const std::vector<std::string> unique =
        UniqueOutputStems(request.outputFolder, inputs, &renamed);
    std::vector<std::string> stems(request.files.size());
    for (std::size_t k = 0; k < places.size(); ++k)
        stems[places[k]] = unique[k];
    for (std::size_t k : renamed)
        renamings.push_back({places[k], kSharedStem});

    // An output named like another input of the batch would be written over
    // it before that input is read: such an output takes a name of its own.
    std::set<std::string> inputKeys;
    for (const BatchInput& input : request.files)
        inputKeys.insert(FileKey(input.job.szInputPath));
    std::set<std::string> taken(stems.begin(), stems.end());
    for (std::size_t i = 0; i < stems.size(); ++i) {
        const std::string output = OutputNameFor(request, i, stems[i]);
        if (output.empty() || !inputKeys.contains(FileKey(output)))
            continue;
        for (int n = 2;; ++n) {
            const std::string candidate = stems[i] + "-" + std::to_string(n);
            const std::string name = OutputNameFor(request, i, candidate);
            if (name.empty() || candidate.size() > kMaxJobPath) {
                stems[i].clear(); // no name fits: the file fails as too long
                break;
            }
            if (!taken.contains(candidate) && !inputKeys.contains(FileKey(name))) {
                stems[i] = candidate;
                taken.insert(candidate);
                renamings.push_back({i, kWouldReplaceAnInput});
                break;
            }
        }
    }
    return stems;
}

BatchReason OutputCannotBeMade(const std::string& folder, const std::string& output) {
    // Told before the encoder runs, in words, rather than found afterwards as
    // a file that is not there.
    if (const std::error_code error = platform::CanMakeFilesIn(folder))
        return {ReasonCode::OutputNotWritable, folder, {}, error.message()};
    const std::size_t longest = platform::LongestNameIn(folder);
    if (!output.empty() && std::filesystem::path(output).filename().string().size() > longest)
        return {ReasonCode::NameTooLongForDisk, output, {static_cast<int>(longest), 0}, {}};
    return {};
}

std::string OutputReasonTrace(const BatchReason& reason) {
    if (reason.code == ReasonCode::OutputNotWritable)
        return "Cannot write in " + reason.path + ": " + reason.detail;
    return "The output name is longer than the file system allows (" +
           std::to_string(reason.figures[0]) + " bytes): " + reason.path;
}
