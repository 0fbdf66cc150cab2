/*
 * Carries the two diagnostic outputs: event-log entries and the trace file. Entries go to the sink
 * set with SetEventLogSink when there is one, otherwise to the systemd journal under the product
 * title. The EventText texts all pass through FormatEventText, which cuts at a byte capacity. The
 * trace is one TraceFile reached through ProgramTrace, whose members all take its mutex. Its Write
 * opens the file when needed, and every opening after the first appends instead of starting
 * afresh.
 */
#include "Diagnostics.h"

#include "Settings.h"
#include "TextUtil.h"
#include "platform/Journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <vector>

// ---- Event log ------------------------------------------------------------

namespace {

// The pointer is atomic so a sink can be swapped while other threads report. The sink is never
// deleted here.
std::atomic<IEventLogSink*> g_sink{nullptr};

// Journal priorities: 3 is "err", 6 is "info".
int PriorityOf(int eventType) {
    return eventType == EVENTLOG_ERROR_TYPE ? 3 : 6;
}

} // namespace

IEventLogSink* SetEventLogSink(IEventLogSink* sink) {
    return g_sink.exchange(sink);
}

int ReportToEventLog(int eventType, int eventId, const char* text) {
    // A set sink replaces the journal entirely, and its bool answer becomes 1 or 0.
    if (IEventLogSink* sink = g_sink.load())
        return sink->Report(eventType, eventId, text) ? 1 : 0;
    return platform::JournalSend(kProductTitle, PriorityOf(eventType), eventType, eventId, text)
               ? 1
               : 0;
}

int ReportError(const std::string& text) {
    return ReportToEventLog(EVENTLOG_ERROR_TYPE, kEventIdError, text.c_str());
}

int ReportInformation(const std::string& text) {
    return ReportToEventLog(EVENTLOG_INFORMATION_TYPE, kEventIdInformation, text.c_str());
}

std::string FormatEventText(std::size_t capacity, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // A first pass with a null buffer measures the text. A va_list serves one pass only, so the
    // copy is used for measuring and args for writing.
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    // Zero or a negative answer (a format error) leaves the text empty.
    if (needed > 0) {
        std::vector<char> buffer(static_cast<std::size_t>(needed) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        text.assign(buffer.data(), static_cast<std::size_t>(needed));
    }
    va_end(args);
    // The capacity includes a terminator, so 256 allows 255 bytes, cut so that no UTF-8 character
    // is split.
    if (capacity > 0)
        text.resize(Utf8CutLength(text, capacity - 1));
    return text;
}

namespace EventText {

std::string StartMark() {
    return FormatEventText(kEventTextCapacity, "%s%s%s", kProductTitle, kProductVersion, " start");
}
std::string StopMark() {
    return FormatEventText(kEventTextCapacity, "%s%s%s", kProductTitle, kProductVersion, " stop");
}
std::string UnableToGetInterface(const char* module, int line) {
    return FormatEventText(kEventTextCapacity,
                           "Module:%s,Line:%d,Unable to get output video convert interface", module,
                           line);
}
std::string PointerIsNull(const char* module, int line) {
    return FormatEventText(kEventTextCapacity, "Module:%s,Line:%d,pointer is NULL ", module, line);
}
std::string DoConvertException(const char* module, int line) {
    return FormatEventText(kEventTextCapacity, "Module:%s,Line:%d,bDoConvert raise exception",
                           module, line);
}
std::string EncoderOutputError(const char* outputLine) {
    return FormatEventText(kEventTextCapacity, "Module:%x,Line:%s,Error Info :%s", kEngineModuleId,
                           "PostMessage", outputLine);
}
std::string PendingOutputError(const char* pendingOutput) {
    return FormatEventText(kPendingOutputCapacity, "Module:%s,Line:%s,Error Info :%s",
                           "CFFMPEGENCODER", "PostMessage", pendingOutput);
}
std::string MediaContentException() {
    return FormatEventText(kEventTextCapacity, "Module:%x,bGetMediaFileContent raise exception",
                           kEngineModuleId);
}
std::string CannotFindFile(const char* path) {
    return FormatEventText(kEventTextCapacity, "Module ID:%d Can not find file :%s",
                           static_cast<int>(kBatchModuleId), path);
}
std::string CannotConvertFileAtStart(const char* path) {
    return FormatEventText(kEventTextCapacity, "Module ID:%x 123Can not convert file :%s",
                           kBatchModuleId, path);
}
std::string CannotConvertFile(const char* path) {
    return FormatEventText(kEventTextCapacity, "Module ID:%x Can not convert file :%s ",
                           kBatchModuleId, path);
}

} // namespace EventText

// ---- Trace file -------------------------------------------------------------

TraceFile::TraceFile(std::string path) : m_path(std::move(path)) {}

TraceFile::~TraceFile() {
    Close();
}

namespace {

// A new, empty file of ours (mode 0600) put in place of whatever has the name,
// a link included, in one step: a link planted under the name is replaced,
// never followed, so no other file can be overwritten through it.
int ReplaceWithNewFile(const std::string& path) {
    std::string temporary = path + ".XXXXXX";
    // mkostemp replaces the XXXXXX, creates the file exclusively with mode 0600, and O_CLOEXEC
    // keeps the descriptor from child processes.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return -1;
    // rename swaps the new file in over the name in one step. If it fails, the temporary is closed
    // and removed so it is not left behind.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return -1;
    }
    return fd;
}

// The trace of this run, started afresh, or appended to after a Close.
int OpenTrace(const std::string& path, bool append) {
    if (append) {
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        // O_NOFOLLOW makes open fail with ELOOP when a link sits at the name. Success or any other
        // failure is answered as it is.
        if (fd >= 0 || errno != ELOOP)
            return fd;
        // A link appeared since: it gets a new file, not the rest of the trace.
    }
    const int fd = ReplaceWithNewFile(path);
    if (fd >= 0)
        return fd;
    // A folder that takes no new file may still hold a trace we may write.
    return ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

bool TraceFile::OpenLocked() {
    if (m_file != nullptr)
        return true;
    // m_openedBefore chooses append for every opening after the first, so a Write after Close
    // continues the trace.
    const int fd = OpenTrace(m_path, m_openedBefore);
    if (fd < 0)
        return false;
    // On success, the FILE owns fd. On failure, fd is still ours, so it is closed here.
    m_file = ::fdopen(fd, "ab");
    if (m_file == nullptr) {
        ::close(fd);
        return false;
    }
    m_openedBefore = true;
    return true;
}

bool TraceFile::Open() {
    std::lock_guard lock(m_mutex);
    return OpenLocked();
}

void TraceFile::Write(std::string_view text) {
    std::lock_guard lock(m_mutex);
    if (!OpenLocked())
        return;
    std::fwrite(text.data(), 1, text.size(), m_file);
    // The flush after each write means nothing written stays in the stdio buffer.
    std::fflush(m_file);
}

void TraceFile::Close() {
    std::lock_guard lock(m_mutex);
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

TraceFile& ProgramTrace() {
    // A function-local static, created on its first use and closed by its destructor at normal
    // exit.
    static TraceFile trace(GetTraceFolder() + kTraceFileName);
    return trace;
}

void TraceOpen() {
    ProgramTrace().Open();
}

void TraceWrite(const char* text) {
    if (text != nullptr)
        ProgramTrace().Write(text);
}

void TraceClose() {
    ProgramTrace().Close();
}
