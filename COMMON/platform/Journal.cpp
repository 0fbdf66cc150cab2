/*
 * Sends entries to the systemd journal through libsystemd, and finds out whether a journal daemon
 * is listening by trying a connection to its datagram socket. The two functions share no state and
 * may be called in any order.
 */
#include "Journal.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#include <cstring>

namespace platform {

namespace {
constexpr char kJournalSocket[] = "/run/systemd/journal/socket";
}

bool JournalSend(const char* identifier, int priority, int eventType, int eventId,
                 const char* text) {
    // A null text becomes an empty MESSAGE field; sd_journal_send answers a negative errno on
    // failure, so any result of 0 or more counts as sent.
    return sd_journal_send("MESSAGE=%s", text ? text : "", "PRIORITY=%i", priority,
                           "SYSLOG_IDENTIFIER=%s", identifier, "EVENT_TYPE=%i", eventType,
                           "EVENT_ID=%i", eventId, nullptr) >= 0;
}

bool JournalAvailable() {
    // A socket file can outlive its daemon; only a connection tells.
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // One byte is left free so the path stays terminated by the zero the cleared address already
    // holds.
    std::strncpy(address.sun_path, kJournalSocket, sizeof address.sun_path - 1);
    const bool connected =
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

} // namespace platform
