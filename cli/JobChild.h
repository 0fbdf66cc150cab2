#pragma once

// The hidden --run-job mode: the child side of ChildConverter. Reads one
// frozen ConvertJob from standard input, converts it with the engine in this
// process and reports on standard output in the lines of JobLines.h. SIGTERM
// or SIGINT stops the conversion the way the window's Stop does: what was
// written stays. Answers the process's exit status.
int RunJobChild();
