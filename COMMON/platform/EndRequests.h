#pragma once

namespace platform {

// The requests to end the program that arrive as signals: SIGTERM (a log-out,
// `kill`), SIGINT (Ctrl+C in a terminal) and SIGHUP (the terminal or the
// session going away). A signal handler may do next to nothing, so each one
// becomes a byte on a pipe that the program's event loop watches; the program
// then ends the way its own exit does, with nothing lost.

// Installs the handlers and answers the pipe's read end (non-blocking,
// close-on-exec), or -1 when no pipe could be made (the signals then keep
// their default actions). Installing twice answers the same end.
int CatchEndRequests();
// Empties the pipe; answers the last signal that arrived, 0 when none did.
int TakeEndRequest();
// Restores the default actions and closes the pipe.
void ReleaseEndRequests();

} // namespace platform
