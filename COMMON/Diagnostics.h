#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "FormatHms.h"
#include "PowerSaveGuard.h"

// ---- Event log ------------------------------------------------------------

inline constexpr char kProductTitle[] = "Quorvel Video Converter";
inline constexpr char kProductVersion[] = "V3";

inline constexpr int EVENTLOG_ERROR_TYPE = 1;
inline constexpr int EVENTLOG_INFORMATION_TYPE = 4;
inline constexpr int kEventIdError = 1;
inline constexpr int kEventIdInformation = 3;

// Where event-log entries go. The program uses the systemd journal; tests put
// a recorder in its place.
class IEventLogSink {
public:
    virtual ~IEventLogSink() = default;
    // text may be null: an entry without text. Answers false when the log
    // could not take the entry.
    virtual bool Report(int eventType, int eventId, const char* text) = 0;
};

// Makes sink receive every entry from now on; null goes back to the journal.
// Answers the sink that was in place (null for the journal).
IEventLogSink* SetEventLogSink(IEventLogSink* sink);

// Answers 1 when the entry was handed to the log, 0 when the log could not be
// reached. The entry is dropped silently in that case.
int ReportToEventLog(int eventType, int eventId, const char* text);
int ReportError(const std::string& text);       // type 1, number 1
int ReportInformation(const std::string& text); // type 4, number 3

// The texts of the log entries. Each is formatted into a fixed buffer, so a
// longer result is cut to fit (never inside a UTF-8 character).
inline constexpr std::size_t kEventTextCapacity = 256;
inline constexpr std::size_t kPendingOutputCapacity = 1024;
// Module numbers that stand in the texts of the engine and the batch loop.
inline constexpr unsigned kEngineModuleId = 0xffff01;
inline constexpr unsigned kBatchModuleId = 0xff0001;

std::string FormatEventText(std::size_t capacity, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

namespace EventText {
std::string StartMark();
std::string StopMark();
std::string UnableToGetInterface(const char* module, int line);
std::string PointerIsNull(const char* module, int line);
std::string DoConvertException(const char* module, int line);
std::string EncoderOutputError(const char* outputLine);
std::string PendingOutputError(const char* pendingOutput);
std::string MediaContentException();
std::string CannotFindFile(const char* path);
std::string CannotConvertFileAtStart(const char* path);
std::string CannotConvertFile(const char* path);
} // namespace EventText

// ---- Trace file -------------------------------------------------------------

inline constexpr char kTraceFileName[] = "trace";

// A text file written unchanged and flushed at every write, safe to use from
// several threads. Its first opening truncates it; later openings (after a
// Close) append, so nothing written in this run is lost.
class TraceFile {
public:
    explicit TraceFile(std::string path);
    ~TraceFile();
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    // Answers whether the file is open afterwards.
    bool Open();
    // Opens the file when needed; a write that cannot be made is dropped.
    void Write(std::string_view text);
    void Close();
    const std::string& Path() const { return m_path; }

private:
    bool OpenLocked();

    std::mutex m_mutex;
    std::string m_path;
    std::FILE* m_file = nullptr;
    bool m_openedBefore = false;
};

// The program's trace file, "trace" in the program folder.
TraceFile& ProgramTrace();
void TraceOpen();
void TraceWrite(const char* text);
void TraceClose();
