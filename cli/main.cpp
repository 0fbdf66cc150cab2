// quorvel-convert: the converter's engine without its window, for scripts.
// The batch is the window's own (BatchRunner); each file converts in a child
// process of this program (--run-job), so that several can run at once while
// each uses the engine's one encoder runner as the window does.

#include "ChildConverter.h"
#include "ConvertOptions.h"
#include "EndRequestWatcher.h"
#include "JobChild.h"
#include "Reporting.h"
#include "Usage.h"

#include "CommandLine.h"
#include "MediaInspector.h"
#include "batch/BatchRules.h"
#include "batch/BatchRunner.h"
#include "platform/MachineShare.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

namespace {

// The engine reads inputs through a script in a folder of its own, so a
// relative name would be looked for there.
std::string Absolute(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::absolute(path, ignored).lexically_normal().string();
}

std::vector<BatchInput> Inputs(const std::vector<std::string>& paths) {
    std::vector<BatchInput> inputs;
    for (const std::string& path : paths) {
        BatchInput input;
        ResetJob(input.job);
        std::memcpy(input.job.szInputPath, path.data(), std::min(path.size(), kMaxJobPath));
        // The lengths give the batch's time left before each file is probed
        // for its conversion; a FIFO is not opened, not even for that.
        MediaFileInfo info;
        if (!IsSpecialFile(path) && CMediaInspector::Inspect(path, info) == kInspectOk)
            input.job.dDuration = info.duration;
        inputs.push_back(input);
    }
    return inputs;
}

// A file where the folder should be is refused before anything starts; a
// folder that is not there yet is made, parents and all, as a script that
// names a new folder expects. Answers why not, empty when the folder is
// ready; made says whether it was made now.
std::string PrepareOutputFolder(const std::string& folder, bool& made) {
    std::error_code error;
    const auto kind = std::filesystem::status(folder, error).type();
    if (kind == std::filesystem::file_type::directory)
        return {};
    if (kind != std::filesystem::file_type::not_found)
        return "the output folder " + folder + " is not a folder";
    made = std::filesystem::create_directories(folder, error);
    if (error)
        return "cannot make the output folder " + folder + ": " + error.message();
    return {};
}

int ExitStatus(const BatchState& state, int signal) {
    if (signal != 0)
        return 128 + signal;
    const bool allConverted =
        !state.reason && state.failed == 0 && state.stopped == 0 && state.NotStartedCount() == 0;
    return allConverted ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--run-job")
        return RunJobChild();
    ConvertOptions options;
    std::string error;
    if (!ParseConvertOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "quorvel-convert: %s\nTry 'quorvel-convert --help'.\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(kUsageText, stdout);
        return 0;
    }
    if (options.version) {
        std::printf("quorvel-convert %s\n", QVC_VERSION);
        return 0;
    }
    // A reader that goes away (`| head`) must not end the batch half-way.
    ::signal(SIGPIPE, SIG_IGN);

    std::vector<std::string> paths;
    for (const std::string& file : options.files)
        paths.push_back(Absolute(file));
    const std::string outputFolder = Absolute(options.outputDir);
    bool made = false;
    if (const std::string refusal = PrepareOutputFolder(outputFolder, made); !refusal.empty()) {
        std::fprintf(stderr, "quorvel-convert: %s\n", refusal.c_str());
        return 2;
    }
    Reporter reporter(options.files, options.json, ::isatty(STDOUT_FILENO) == 1);
    if (made)
        reporter.Notice("made the output folder " + outputFolder);

    BatchRequest request;
    request.files = Inputs(paths);
    request.outputFolder = outputFolder;
    request.panel = options.panel;
    request.family = options.family;
    request.policy = kCommandLinePolicy;
    request.filesAtOnce = options.jobs;

    // Whoever set the encoders by hand keeps their number.
    const int encoders = std::getenv(kEncodersVariable) != nullptr
                             ? 0
                             : EncodersPerFile(options.jobs, platform::UsableCores());
    BatchRunner runner([encoders] { return std::make_unique<ChildConverter>(encoders); });
    // Destroyed before the runner it stops.
    EndRequestWatcher watcher([&runner](int) { runner.Stop(); });
    runner.Start(std::move(request));
    // A signal that came before the batch was under way found nothing to stop.
    if (watcher.Signal() != 0)
        runner.Stop();

    std::uint64_t seen = 0;
    do {
        // The limit only bounds a wait the runner's last change ends anyway.
        const BatchState state = runner.WaitForChange(seen, std::chrono::seconds(1));
        seen = state.revision;
        reporter.Show(state);
    } while (runner.Running());
    runner.Join();
    const BatchState state = runner.Snapshot();
    reporter.Finish(state);
    return ExitStatus(state, watcher.Signal());
}
