#pragma once

// Recorders that stand in for the interface and the event log in engine
// tests, and the engine itself at work in a temporary program folder.

#include "Diagnostics.h"
#include "EngineSeams.h"
#include "FfmpegEncoder.h"
#include "PelcorMediaCntl.h"
#include "TempDir.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct LogEntry {
    int type;
    int id;
    std::optional<std::string> text;
};

// Takes every event-log entry while it lives.
class RecordingSink : public IEventLogSink {
public:
    RecordingSink() : m_previous(SetEventLogSink(this)) {}
    ~RecordingSink() override { SetEventLogSink(m_previous); }
    bool Report(int type, int id, const char* text) override {
        std::lock_guard lock(m_mutex);
        m_entries.push_back({type, id, text ? std::optional<std::string>(text) : std::nullopt});
        return accept;
    }
    std::vector<LogEntry> Entries() {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }
    std::vector<std::string> Texts() {
        std::vector<std::string> texts;
        for (const LogEntry& e : Entries())
            texts.push_back(e.text.value_or("<none>"));
        return texts;
    }
    bool accept = true;

private:
    IEventLogSink* m_previous;
    std::mutex m_mutex;
    std::vector<LogEntry> m_entries;
};

class RecordingShell : public IShell {
public:
    void Report(const BatchReason& reason) override {
        std::lock_guard lock(m_mutex);
        m_reasons.push_back(reason);
    }
    std::vector<BatchReason> Reasons() {
        std::lock_guard lock(m_mutex);
        return m_reasons;
    }

private:
    std::mutex m_mutex;
    std::vector<BatchReason> m_reasons;
};

struct CellUpdate {
    int row, column, percent;
    bool operator==(const CellUpdate&) const = default;
};

class RecordingList : public IProgressList {
public:
    int SetCellProgress(int row, int column, int percent) override {
        {
            std::lock_guard lock(m_mutex);
            m_updates.push_back({row, column, percent});
        }
        if (onUpdate)
            onUpdate(percent);
        return 1;
    }
    void OnProgressRecord(int, const ProgressRecord& record) override {
        std::lock_guard lock(m_mutex);
        m_records.push_back(record);
    }
    std::vector<ProgressRecord> Records() {
        std::lock_guard lock(m_mutex);
        return m_records;
    }
    std::vector<CellUpdate> Updates() {
        std::lock_guard lock(m_mutex);
        return m_updates;
    }
    std::vector<int> Percents() {
        std::vector<int> percents;
        for (const CellUpdate& u : Updates())
            percents.push_back(u.percent);
        return percents;
    }
    // Called on the thread that reports progress, after recording.
    std::function<void(int)> onUpdate;

private:
    std::mutex m_mutex;
    std::vector<CellUpdate> m_updates;
    std::vector<ProgressRecord> m_records;
};

// The encoder tool the build made.
inline std::string BuiltTool() {
    return QVC_PROGRAM_FOLDER "ave";
}

// A program folder of its own under the temporary folder, so that tests
// running side by side never share an edit.avs, a settings file or a trace.
// Its "ave" is a link to tool (the built one, or a stand-in); with an empty
// tool it has none. within names a folder inside the temporary one, as an
// install prefix may have (blanks, quotes).
class TempProgramFolder {
public:
    explicit TempProgramFolder(const std::string& tool = BuiltTool(),
                               const std::string& within = "")
        : m_folder(m_dir.File(within)) {
        if (!m_folder.empty() && m_folder.back() != '/')
            m_folder += '/';
        std::filesystem::create_directories(m_folder);
        if (!tool.empty())
            std::filesystem::create_symlink(tool, m_folder + "ave");
    }
    TempProgramFolder(const TempProgramFolder&) = delete;
    TempProgramFolder& operator=(const TempProgramFolder&) = delete;

    // With a trailing '/', the way program folders are written.
    const std::string& Folder() const { return m_folder; }
    std::string File(const std::string& name) const { return m_folder + name; }
    std::filesystem::path Path() const { return std::filesystem::path(m_folder).parent_path(); }

private:
    TempDir m_dir;
    std::string m_folder;
};

// The controller with the real engine at work in a program folder of its
// own, its trace in a folder apart (the program folder may be read-only),
// what it shows and reports recorded.
class TestEngine {
public:
    explicit TestEngine(bool withTool = true) : program(withTool ? BuiltTool() : std::string()) {
        auto engine = std::make_unique<CFfmpegEncoder>(&shell, program.Folder());
        driver = engine.get();
        driver->SetTrace(&trace);
        controller.SetShell(&shell);
        controller.AdoptEngine(std::move(engine));
    }
    ~TestEngine() { trace.Close(); }
    TestEngine(const TestEngine&) = delete;
    TestEngine& operator=(const TestEngine&) = delete;

    int Convert(ConvertJob& job) { return controller.bDoConvert(&job, &list); }
    std::string Trace() { return ReadFile(traceDir.File("trace")); }

    TempProgramFolder program;
    TempDir traceDir;
    TraceFile trace{traceDir.File("trace")};
    RecordingShell shell;
    RecordingList list;
    CPelcorMediaCntl controller;
    CFfmpegEncoder* driver = nullptr;
};
