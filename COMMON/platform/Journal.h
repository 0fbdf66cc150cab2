#pragma once

namespace platform {

// Sends one entry to the systemd journal under the given identifier, with the
// syslog priority and the event type and number as fields of their own.
// text may be null for an entry without message text. Answers false when the
// journal cannot be reached.
bool JournalSend(const char* identifier, int priority, int eventType, int eventId,
                 const char* text);

// True when a journal daemon listens on this machine.
bool JournalAvailable();

} // namespace platform
