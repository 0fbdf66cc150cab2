#pragma once

// Recorders that stand in for the interface and the event log in engine tests.

#include "Diagnostics.h"
#include "EngineSeams.h"

#include <functional>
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
