#include "Journal.h"

#include <sys/stat.h>
#include <systemd/sd-journal.h>

namespace platform {

bool JournalSend(const char* identifier, int priority, int eventType, int eventId,
                 const char* text) {
    return sd_journal_send("MESSAGE=%s", text ? text : "", "PRIORITY=%i", priority,
                           "SYSLOG_IDENTIFIER=%s", identifier, "EVENT_TYPE=%i", eventType,
                           "EVENT_ID=%i", eventId, nullptr) >= 0;
}

bool JournalAvailable() {
    struct stat info {};
    return stat("/run/systemd/journal/socket", &info) == 0 && S_ISSOCK(info.st_mode);
}

} // namespace platform
