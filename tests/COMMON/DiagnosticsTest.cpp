/*
 * Checks the diagnostics layer from the outside. Reports go through a RecordingSink, which keeps
 * every entry even when it refuses one. Each EventText builder must give its exact text and be cut
 * to its buffer size. One entry must reach the systemd journal, with its identifier, type, id and
 * priority fields. TraceFile must truncate only on its first open, flush each write, stay usable
 * after close and keep concurrent writes whole. FormatHms and WholeSeconds must clamp and format
 * durations.
 */
#include "Diagnostics.h"
#include "EngineFakes.h"
#include "FormatHms.h"
#include "Settings.h"
#include "TempDir.h"
#include "platform/Journal.h"

#include <gtest/gtest.h>

#include <limits>
#include <systemd/sd-journal.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

TEST(EventLog, ReportsGoToTheSinkWithTypeAndNumber) {
    RecordingSink sink;
    EXPECT_EQ(ReportError("broken"), 1);
    EXPECT_EQ(ReportInformation("fine"), 1);
    EXPECT_EQ(ReportToEventLog(EVENTLOG_ERROR_TYPE, kEventIdError, nullptr), 1);
    // A refused report returns 0 but is still recorded, which is why four entries are expected
    // from four calls.
    sink.accept = false;
    EXPECT_EQ(ReportError("dropped"), 0);

    const auto entries = sink.Entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].type, 1);
    EXPECT_EQ(entries[0].id, 1);
    EXPECT_EQ(entries[0].text, "broken");
    EXPECT_EQ(entries[1].type, 4);
    EXPECT_EQ(entries[1].id, 3);
    // A null text pointer is recorded as no text at all, not as an empty string.
    EXPECT_EQ(entries[2].text, std::nullopt);
}

// Every builder's output is compared byte for byte, including the trailing spaces after "pointer
// is NULL" and after the converted path. The "100%" in a path must pass through unchanged, so it
// is never read as a format directive.
TEST(EventLog, EveryTextOfTheProgram) {
    RecordingSink sink;
    struct Case {
        std::string text, expected;
    };
    const std::vector<Case> cases = {
        {EventText::StartMark(), "Quorvel Video ConverterV3 start"},
        {EventText::StopMark(), "Quorvel Video ConverterV3 stop"},
        {EventText::UnableToGetInterface("COMMON/CFfmpegEncoder", 120),
         "Module:COMMON/CFfmpegEncoder,Line:120,Unable to get output video convert interface"},
        {EventText::PointerIsNull("COMMON/CPelcorMediaCntl", 33),
         "Module:COMMON/CPelcorMediaCntl,Line:33,pointer is NULL "},
        {EventText::DoConvertException("COMMON/CPelcorMediaCntl", 57),
         "Module:COMMON/CPelcorMediaCntl,Line:57,bDoConvert raise exception"},
        {EventText::EncoderOutputError("Error while opening encoder"),
         "Module:ffff01,Line:PostMessage,Error Info :Error while opening encoder"},
        {EventText::PendingOutputError("rest of output"),
         "Module:CFFMPEGENCODER,Line:PostMessage,Error Info :rest of output"},
        {EventText::MediaContentException(), "Module:ffff01,bGetMediaFileContent raise exception"},
        {EventText::CannotFindFile("/v/a 100%.avi"),
         "Module ID:16711681 Can not find file :/v/a 100%.avi"},
        {EventText::CannotConvertFileAtStart("/v/a.avi"),
         "Module ID:ff0001 123Can not convert file :/v/a.avi"},
        {EventText::CannotConvertFile("/v/a.avi"),
         "Module ID:ff0001 Can not convert file :/v/a.avi "},
    };
    for (const Case& c : cases)
        ReportError(c.text);
    const auto texts = sink.Texts();
    ASSERT_EQ(texts.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(texts[i], cases[i].expected);
}

TEST(EventLog, LongTextsAreCutToTheirBuffers) {
    const std::string path(600, 'p');
    const std::string cut = EventText::CannotConvertFile(path.c_str());
    // The path is 600 characters, so the text is cut to one less than the capacity, which leaves
    // room for the terminator, and the fixed prefix survives.
    EXPECT_EQ(cut.size(), kEventTextCapacity - 1);
    EXPECT_EQ(cut.rfind("Module ID:ff0001 Can not convert file :ppp", 0), 0u);

    const std::string pending(2000, 'q');
    // The pending-output builder has its own, larger capacity: 2000 characters are cut to
    // kPendingOutputCapacity - 1.
    EXPECT_EQ(EventText::PendingOutputError(pending.c_str()).size(), kPendingOutputCapacity - 1);

    // Never half a letter at the end.
    std::string letters;
    // Each "é" takes two bytes in UTF-8, so the loop builds 400 bytes, that is 200 letters.
    while (letters.size() < 400)
        letters += "é";
    const std::string text = EventText::CannotFindFile(letters.c_str());
    EXPECT_LE(text.size(), kEventTextCapacity - 1);
    // The text is cut only between whole two-byte letters, so its length has the same parity as
    // the prefix.
    EXPECT_EQ(text.size() % 2, std::string("Module ID:16711681 Can not find file :").size() % 2);
    // 0xC3 is the lead byte of "é" in UTF-8; a text ending in it would hold half a letter.
    EXPECT_NE(static_cast<unsigned char>(text.back()), 0xC3);
}

TEST(EventLog, AnEntryReachesTheJournal) {
    if (!platform::JournalAvailable())
        GTEST_SKIP() << "no systemd journal runs on this machine (no /run/systemd/journal/socket)";
    // A random marker lets the journal match pick out only this run's entry.
    std::mt19937_64 random(std::random_device{}());
    const std::string marker = "journal check " + std::to_string(random());
    ASSERT_EQ(ReportToEventLog(EVENTLOG_INFORMATION_TYPE, kEventIdInformation, marker.c_str()), 1);

    sd_journal* journal = nullptr;
    ASSERT_GE(sd_journal_open(&journal, SD_JOURNAL_LOCAL_ONLY), 0);
    const std::string match = "MESSAGE=" + marker;
    ASSERT_GE(sd_journal_add_match(journal, match.c_str(), 0), 0);
    bool found = false;
    std::string identifier, type, id, priority;
    // The entry may not be readable at once, so the head is sought again up to 50 times, 100 ms
    // apart, which gives at most about five seconds.
    for (int attempt = 0; attempt < 50 && !found; ++attempt) {
        sd_journal_seek_head(journal);
        if (sd_journal_next(journal) > 0) {
            found = true;
            auto field = [&](const char* name) {
                const void* data = nullptr;
                size_t length = 0;
                if (sd_journal_get_data(journal, name, &data, &length) < 0)
                    return std::string();
                std::string s(static_cast<const char*>(data), length);
                // Journal data comes back as "NAME=value"; only the part after the first '=' is
                // kept.
                return s.substr(s.find('=') + 1);
            };
            identifier = field("SYSLOG_IDENTIFIER");
            type = field("EVENT_TYPE");
            id = field("EVENT_ID");
            priority = field("PRIORITY");
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    sd_journal_close(journal);
    ASSERT_TRUE(found);
    // The test expects type 4 and id 3 for an information report, and journal priority 6, the
    // syslog informational level.
    EXPECT_EQ(identifier, "Quorvel Video Converter");
    EXPECT_EQ(type, "4");
    EXPECT_EQ(id, "3");
    EXPECT_EQ(priority, "6");
}

TEST(Trace, WritesTextUnchangedAndTruncatesOnlyOnFirstOpen) {
    TempDir dir;
    const std::string path = dir.File("trace");
    WriteFile(path, "previous run\n");
    {
        TraceFile trace(path);
        ASSERT_TRUE(trace.Open());
        // Opening truncates what the previous run left.
        EXPECT_EQ(ReadFile(path), "");
        trace.Write("100% done %s %d\r\n");
        // Flushed at once: readable before any close.
        EXPECT_EQ(ReadFile(path), "100% done %s %d\r\n");
        trace.Close();
        // A write after Close opens the file again and appends, so this run's earlier lines are
        // kept.
        trace.Write("after close"); // reopens without losing this run's lines
        EXPECT_EQ(ReadFile(path), "100% done %s %d\r\nafter close");
    }
    // A new TraceFile on the same path truncates at its first open, even when that open comes from
    // a Write without an explicit Open.
    TraceFile nextRun(path);
    nextRun.Write("next");
    EXPECT_EQ(ReadFile(path), "next");
}

TEST(Trace, UnwritableFileDropsWritesUntilItCanBeOpened) {
    TempDir dir;
    const std::string folder = dir.File("later");
    TraceFile trace(folder + "/trace");
    // The folder does not exist yet, so the open fails.
    EXPECT_FALSE(trace.Open());
    trace.Write("lost");
    std::filesystem::create_directory(folder);
    // Each write retries the open, so once the folder exists this write lands and the earlier one
    // stays lost.
    trace.Write("kept");
    EXPECT_EQ(ReadFile(folder + "/trace"), "kept");
}

TEST(Trace, TwoThreadsNeverInterleaveAWrite) {
    TempDir dir;
    const std::string path = dir.File("trace");
    TraceFile trace(path);
    constexpr int kLines = 2000;
    auto writer = [&](char letter) {
        // Each thread writes 2000 lines of 100 copies of one letter. Any mixing within a write
        // would show as a line of the wrong length or with two letters.
        const std::string line = std::string(100, letter) + "\n";
        for (int i = 0; i < kLines; ++i)
            trace.Write(line);
    };
    std::thread a(writer, 'a');
    std::thread b(writer, 'b');
    a.join();
    b.join();
    trace.Close();
    std::istringstream lines(ReadFile(path));
    std::string line;
    int counts[2] = {0, 0};
    while (std::getline(lines, line)) {
        ASSERT_EQ(line.size(), 100u);
        ASSERT_EQ(line.find_first_not_of(line[0]), std::string::npos) << line;
        ++counts[line[0] - 'a'];
    }
    EXPECT_EQ(counts[0], kLines);
    EXPECT_EQ(counts[1], kLines);
}

TEST(Trace, ProgramTraceLivesInTheProgramFolder) {
    const std::string path = GetProgramFolder() + kTraceFileName;
    TraceOpen();
    // A null text is accepted and writes nothing; the file holds only the stop mark.
    TraceWrite(nullptr);
    TraceWrite("\r\nQuorvel Video ConverterV3 stop\r\n");
    EXPECT_EQ(ReadFile(path), "\r\nQuorvel Video ConverterV3 stop\r\n");
    TraceClose();
    std::filesystem::remove(path);
}

TEST(FormatHms, Values) {
    struct Case {
        long long seconds;
        const char* text;
    };
    // Negative seconds print as zero. Hours are not wrapped, so 2147483647 gives 596523 hours with
    // 847 seconds left over, which is 14:07. One hour more than 2^31 gives 596524:14:08.
    for (Case c : {Case{601, "00:10:01"}, Case{3599, "00:59:59"}, Case{360000, "100:00:00"},
                   Case{0, "00:00:00"}, Case{59, "00:00:59"}, Case{3600, "01:00:00"},
                   Case{-5, "00:00:00"}, Case{2147483647, "596523:14:07"},
                   // Past 2^31 seconds the hours go on counting.
                   Case{2147483648LL + 3600, "596524:14:08"}}) {
        char buffer[kHmsBufferSize];
        ASSERT_EQ(FormatHms(c.seconds, buffer), 1);
        EXPECT_STREQ(buffer, c.text) << c.seconds;
    }
    // A null buffer is refused with 0.
    EXPECT_EQ(FormatHms(10, nullptr), 0);
    // A length as probing gives it: truncated, and never out of range.
    EXPECT_EQ(WholeSeconds(3725.9), 3725);
    // WholeSeconds truncates toward zero, so 3725.9 becomes 3725. Negatives become 0, huge values
    // are capped at 9e18, and NaN gives 0.
    EXPECT_EQ(WholeSeconds(3.0e9), 3000000000LL);
    EXPECT_EQ(WholeSeconds(-1), 0);
    EXPECT_EQ(WholeSeconds(1e300), 9000000000000000000LL);
    EXPECT_EQ(WholeSeconds(std::numeric_limits<double>::quiet_NaN()), 0);
}
